// The display tree's events: tree changes, pointer routing, keys, dragging.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Context.h"
#include "platform/display/Container.h"
#include "platform/display/Shape.h"
#include "platform/display/Stage.h"

namespace {

using namespace platform;

// The name is what the tests compare and log, so give it some text: nameOf reports an object with
// an empty name as "stage".
std::shared_ptr<Container> makeContainer(const std::string& n) {
    auto c = std::make_shared<Container>();
    c->name = n;
    return c;
}

// The rectangle is drawn from local (0,0) and then moved by its position, so a pointer's local
// coordinates count from the box's own corner. A box placed at (30,40) and pressed at (50,60) in
// its parent sees (20,20).
std::shared_ptr<Shape> makeBox(const std::string& n, double x, double y, double w, double h) {
    auto s = std::make_shared<Shape>();
    s->name = n;
    s->graphics.beginFill(0xffffff);
    s->graphics.drawRect(0, 0, w, h);
    s->graphics.endFill();
    s->setPosition(x, y);
    return s;
}

class DisplayEvents : public ::testing::Test {
protected:
    // Declared before the context: its teardown still sends removal events.
    std::vector<std::string> log;
    std::unique_ptr<Context> ctx;

    void SetUp() override {
        // The pointer tests rely on a 400 by 300 stage: their "empty" point (300,250) has to be on
        // the stage yet clear of the boxes.
        Context::Options o;
        o.assetDir = "/nonexistent";
        o.width = 400;
        o.height = 300;
        ctx = std::make_unique<Context>(o);
    }
    // The routing test also calls this by hand between its cases, so it must leave the fixture
    // ready for another SetUp. The log outlives the context and can still take the events sent
    // here.
    void TearDown() override { ctx.reset(); }

public:
    // Public because the setup lambdas in the routing table reach the stage through a
    // PointerRouting reference. Protected access through that base type would not compile inside
    // the derived test class.
    Stage& stage() { return ctx->stage(); }

protected:

    // Logs "tag:type" for the tree events, marked "(off)" when the object is
    // off the stage at delivery.
    void watchTree(DisplayObject& o, const std::string& tag) {
        // The tag is copied into the listener, but the log is reached through the fixture, so a
        // watched object must not send events after the fixture's log is gone.
        for (const char* t : {events::ADDED, events::ADDED_TO_STAGE, events::REMOVED, events::REMOVED_FROM_STAGE})
            o.addEventListener(t, [this, tag](Event& e) {
                // The stage check runs during delivery, so the log shows whether an event came
                // before or after the tree changed. Adding a to a detached container gives
                // "a:added(off)", while removing it from one on the stage gives plain "a:removed",
                // sent before it is detached.
                log.push_back(tag + ":" + e.type + (e.currentTarget->onStage() ? "" : "(off)"));
            });
    }
};

// --- Tree events -----------------------------------------------------------

// Two containers on the stage, two off it, and a subtree a > b > c.
struct Tree {
    // These two are put on the stage by the constructor. The tests tell moves within the stage
    // from moves across its edge by choosing between them and the off pair.
    std::shared_ptr<Container> on1 = makeContainer("on1"), on2 = makeContainer("on2");
    std::shared_ptr<Container> off1 = makeContainer("off1"), off2 = makeContainer("off2");
    std::shared_ptr<Container> a = makeContainer("a"), b = makeContainer("b");
    std::shared_ptr<Shape> c = makeBox("c", 0, 0, 10, 10);
    // The subtree is joined while still detached and before watchTree is called on it, so building
    // it logs nothing.
    explicit Tree(Stage& s) {
        s.addChild(on1);
        s.addChild(on2);
        a->addChild(b);
        b->addChild(c);
    }
};

// One row of the tree test. The functions take the Tree as an argument because a fresh one is
// built for each row, long after the table itself.
struct TreeCase {
    const char* name;
    std::function<void(Tree&)> before;  // not logged
    std::function<void(Tree&)> act;
    std::vector<std::string> expected;
    // The expected parent of a once act has run, or null when it was removed. A plain function
    // pointer is enough since the lambdas in the table capture nothing.
    Container* (*parentAfter)(Tree&);
};

// Only the object that is moved gets added or removed, while the stage events go to its whole
// subtree, parent before child. A move counts as a full removal followed by a full addition, even
// between two containers that are both on the stage.
TEST_F(DisplayEvents, TreeEventsArriveInOrderAndOnlyOnTheStage) {
    const std::vector<std::string> toStage = {"a:addedToStage", "b:addedToStage", "c:addedToStage"};
    const std::vector<std::string> fromStage = {"a:removedFromStage", "b:removedFromStage", "c:removedFromStage"};
    // Joins the pieces in order, so a move within the stage expects 1 + 3 + 1 + 3 = 8 lines:
    // removed, three leaving the stage, added, three joining it.
    auto cat = [](std::vector<std::vector<std::string>> parts) {
        std::vector<std::string> out;
        for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
        return out;
    };
    // In the two holder rows a keeps its parent, so no added or removed is expected for it, only
    // the three stage events of its subtree.
    const TreeCase cases[] = {
        {"add to a container on the stage", [](Tree&) {}, [](Tree& t) { t.on1->addChild(t.a); },
         cat({{"a:added"}, toStage}), [](Tree& t) { return t.on1.get(); }},
        {"add to a container off the stage", [](Tree&) {}, [](Tree& t) { t.off1->addChild(t.a); }, {"a:added(off)"},
         [](Tree& t) { return t.off1.get(); }},
        {"remove from a container on the stage", [](Tree& t) { t.on1->addChild(t.a); },
         [](Tree& t) { t.on1->removeChild(t.a); }, cat({{"a:removed"}, fromStage}),
         [](Tree&) -> Container* { return nullptr; }},
        {"remove from a container off the stage", [](Tree& t) { t.off1->addChild(t.a); },
         [](Tree& t) { t.off1->removeChild(t.a); }, {"a:removed(off)"}, [](Tree&) -> Container* { return nullptr; }},
        {"move between containers on the stage", [](Tree& t) { t.on1->addChild(t.a); },
         [](Tree& t) { t.on2->addChild(t.a); }, cat({{"a:removed"}, fromStage, {"a:added"}, toStage}),
         [](Tree& t) { return t.on2.get(); }},
        {"move from the stage to a container off it", [](Tree& t) { t.on1->addChild(t.a); },
         [](Tree& t) { t.off1->addChild(t.a); }, cat({{"a:removed"}, fromStage, {"a:added(off)"}}),
         [](Tree& t) { return t.off1.get(); }},
        {"move onto the stage", [](Tree& t) { t.off1->addChild(t.a); }, [](Tree& t) { t.on1->addChildAt(t.a, 0); },
         cat({{"a:removed(off)", "a:added"}, toStage}), [](Tree& t) { return t.on1.get(); }},
        {"move between containers off the stage", [](Tree& t) { t.off1->addChild(t.a); },
         [](Tree& t) { t.off2->addChild(t.a); }, {"a:removed(off)", "a:added(off)"}, [](Tree& t) { return t.off2.get(); }},
        {"its holder joins the stage", [](Tree& t) { t.off1->addChild(t.a); },
         [](Tree& t) { t.on2->addChild(t.off1); }, toStage, [](Tree& t) { return t.off1.get(); }},
        {"its holder leaves the stage", [](Tree& t) { t.on1->addChild(t.a); },
         [](Tree& t) { t.on1->parent()->removeChild(t.on1); }, fromStage, [](Tree& t) { return t.on1.get(); }},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        // Objects left here by the previous row still carry their listeners, so emptying the stage
        // can write to the log. The clear further down discards those lines.
        stage().removeChildren();
        Tree t(stage());
        watchTree(*t.a, "a");
        watchTree(*t.b, "b");
        watchTree(*t.c, "c");
        tc.before(t);
        // Must stay between before and act: it drops the events of the preparation and of the
        // previous row's cleanup, leaving only what act causes.
        log.clear();
        tc.act(t);
        EXPECT_EQ(log, tc.expected);
        EXPECT_EQ(t.a->parent(), tc.parentAfter(t));
        // The subtree has to travel whole: whatever happens to a, the links below it stay as they
        // were.
        EXPECT_EQ(t.c->parent(), t.b.get());
    }
}

TEST_F(DisplayEvents, AddingTheSameChildAgainOnlyReordersIt) {
    auto box = makeContainer("box");
    stage().addChild(box);
    auto first = makeBox("first", 0, 0, 1, 1), second = makeBox("second", 0, 0, 1, 1);
    box->addChild(first);
    box->addChild(second);
    // Watching starts only after both children are in, so an entry in the log could come only from
    // the second addChild of first.
    watchTree(*first, "first");
    box->addChild(first);
    EXPECT_TRUE(log.empty());
    // Adding moves the child to the end of the list: first, second becomes second, first. The
    // count stays at 2 because no second entry is made.
    EXPECT_EQ(box->getChildIndex(first.get()), 1);
    EXPECT_EQ(box->numChildren(), 2);
}

TEST_F(DisplayEvents, AContainerCannotHoldItsOwnAncestor) {
    auto outer = makeContainer("outer"), inner = makeContainer("inner");
    outer->addChild(inner);
    // This would close a loop, outer inside inner inside outer. The call is expected to leave the
    // tree untouched, as is adding a container to itself on the next line.
    inner->addChild(outer);
    inner->addChild(inner);
    EXPECT_EQ(outer->parent(), nullptr);
    EXPECT_EQ(inner->parent(), outer.get());
    EXPECT_EQ(inner->numChildren(), 0);
}

// A listener takes the object (or an ancestor) away while it is being added.
TEST_F(DisplayEvents, RemovalFromInsideAnAddEventLeavesAConsistentTree) {
    struct Case {
        const char* name;
        const char* listenOn;  // "a" or "b"
        const char* type;
    };
    const Case cases[] = {
        {"a removes itself on added", "a", events::ADDED},
        {"a removes itself on addedToStage", "a", events::ADDED_TO_STAGE},
        {"b removes its parent on addedToStage", "b", events::ADDED_TO_STAGE},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        stage().removeChildren();
        // The previous case ends with its subtree back on the stage, so emptying the stage logs
        // its removal. Clearing here keeps those lines out of the counts below.
        log.clear();
        auto holder = makeContainer("holder");
        stage().addChild(holder);
        auto a = makeContainer("a"), b = makeContainer("b");
        auto c = makeBox("c", 0, 0, 5, 5);
        a->addChild(b);
        b->addChild(c);
        // The watchers go on before the listener that removes a. Listeners run in the order they
        // were added, so an event is logged before the removal it triggers.
        watchTree(*a, "a");
        watchTree(*b, "b");
        watchTree(*c, "c");
        DisplayObject* listener = std::string(tc.listenOn) == "a" ? static_cast<DisplayObject*>(a.get()) : b.get();
        // Raw pointer: a captured shared_ptr would keep `a` alive through its own listener.
        Container* victim = a.get();
        // The id is kept so that just this listener can be taken off later, leaving the watchers
        // in place.
        auto id = listener->addEventListener(tc.type, [victim](Event&) {
            if (victim->parent()) victim->parent()->removeChild(victim);
        });
        holder->addChild(a);
        EXPECT_EQ(a->parent(), nullptr);
        EXPECT_EQ(holder->numChildren(), 0);
        EXPECT_FALSE(c->onStage());
        // Once a listener has taken the subtree off, the rest of the walk must not tell objects
        // further down that they joined the stage.
        for (auto& line : log) EXPECT_EQ(line.find("addedToStage(off)"), std::string::npos) << line;
        // Whatever was announced to the stage was also taken off it.
        for (const char* tag : {"a", "b", "c"}) {
            int on = 0, off = 0;
            for (auto& line : log) {
                // Compares the whole line, so an entry marked "(off)" counts towards neither
                // total.
                on += line == std::string(tag) + ":addedToStage";
                off += line == std::string(tag) + ":removedFromStage";
            }
            // Not an equality, because an object can be told it left without having been told it
            // joined: when a removes itself on added, the joining events have not gone out yet.
            EXPECT_LE(on, off) << tag;
        }
        // The tree still works afterwards.
        listener->removeEventListener(tc.type, id);
        // The removing listener is gone, so this time the addition stands and has to reach c, two
        // levels down.
        holder->addChild(a);
        EXPECT_TRUE(c->onStage());
    }
}

// The first listener removes the second before its turn in the same delivery, so the second must
// never run, even though it was registered when the dispatch began.
TEST_F(DisplayEvents, ListenersRemovedDuringDeliveryAreNotCalled) {
    auto box = makeContainer("box");
    // Captured by reference because the id is known only after the second listener is added, which
    // happens after the first one is written.
    EventDispatcher::ListenerId second = 0;
    int firstCalls = 0, secondCalls = 0;
    box->addEventListener("ping", [&](Event&) {
        ++firstCalls;
        box->removeEventListener("ping", second);
    });
    second = box->addEventListener("ping", [&](Event&) { ++secondCalls; });
    box->dispatchSimple("ping");
    // On this round the id has already been removed, so removing it again must do nothing. The
    // first listener still runs, giving 2 calls against 0.
    box->dispatchSimple("ping");
    EXPECT_EQ(firstCalls, 2);
    EXPECT_EQ(secondCalls, 0);
    EXPECT_FALSE(box->hasEventListener("pong"));
    box->removeEventListeners("ping");
    EXPECT_FALSE(box->hasEventListener("ping"));
}

// Reached by the listener below without captures: its own captures are what
// the test watches.
std::weak_ptr<int> selfRemovalGuard;
// Written by the listener after it has removed itself, so it cannot live among the captures whose
// lifetime is being tested.
bool selfRemovalCapturesAlive = false;
Container* selfRemovalTarget = nullptr;
EventDispatcher::ListenerId selfRemovalId = 0;

// The listener holds a shared token and a weak pointer watches it. If removal destroyed the
// running listener at once, the token would die with it and the weak pointer would have expired
// before the listener returned.
TEST_F(DisplayEvents, AListenerThatRemovesItselfKeepsItsCapturesUntilItReturns) {
    for (bool all : {false, true}) {
        SCOPED_TRACE(all ? "removeEventListeners" : "removeEventListener");
        auto box = makeContainer("box");
        selfRemovalTarget = box.get();
        auto token = std::make_shared<int>(7);
        selfRemovalGuard = token;
        selfRemovalCapturesAlive = false;
        int calls = 0;
        // The count is captured as a pointer and used before the removal. After the removal the
        // listener touches only globals, so the test itself does not depend on its captures still
        // being there.
        selfRemovalId = box->addEventListener("ping", [token, all, calls = &calls](Event&) {
            ++*calls;
            if (all)
                selfRemovalTarget->removeEventListeners("ping");
            else
                selfRemovalTarget->removeEventListener("ping", selfRemovalId);
            selfRemovalCapturesAlive = !selfRemovalGuard.expired();
        });
        // Drops the test's own reference, so from here on the token lives only through the
        // listener. Without this the weak pointer could not expire and the test would prove
        // nothing.
        token.reset();
        box->dispatchSimple("ping");
        EXPECT_TRUE(selfRemovalCapturesAlive);
        box->dispatchSimple("ping");
        // Two dispatches but one call: the removal took effect for the second even though the
        // captures were kept during the first.
        EXPECT_EQ(calls, 1);
        // Released once the delivery is over.
        EXPECT_TRUE(selfRemovalGuard.expired());
        EXPECT_FALSE(box->hasEventListener("ping"));
    }
}

// --- Pointer routing ----------------------------------------------------------

// layer (at 20,10) holds back (0,0 200x200) and front (30,40 100x100) above it.
class PointerRouting : public DisplayEvents {
public:
    std::shared_ptr<Container> layer = makeContainer("layer");
    std::shared_ptr<Shape> back = makeBox("back", 0, 0, 200, 200);
    std::shared_ptr<Shape> front = makeBox("front", 30, 40, 100, 100);

    // The base SetUp comes first because it creates the context that stage() reads. On the stage,
    // back then covers (20,10) to (220,210) and front covers (50,50) to (150,150).
    void SetUp() override {
        DisplayEvents::SetUp();
        layer->setPosition(20, 10);
        layer->addChild(back);
        layer->addChild(front);
        stage().addChild(layer);
    }
    // The stage is never given a name here, so an empty name stands for it, and null reads as
    // "none".
    static std::string nameOf(const DisplayObject* o) { return o ? (o->name.empty() ? "stage" : o->name) : "none"; }
};

TEST_F(PointerRouting, TheTopmostObjectThatTakesTapsIsTheTarget) {
    struct Case {
        const char* name;
        std::function<void(PointerRouting&)> setup;
        double x, y;
        const char* target;
    };
    // The point (100,100) lies in both front and back, (30,20) only in back, and (300,250) in
    // neither. Turning off mouseEnabled on layer rules out layer itself but not its children,
    // whereas turning off mouseChildren makes layer the target wherever a child would have been
    // hit.
    const Case cases[] = {
        {"front covers back", [](PointerRouting&) {}, 100, 100, "front"},
        {"only back there", [](PointerRouting&) {}, 30, 20, "back"},
        {"nothing there", [](PointerRouting&) {}, 300, 250, "stage"},
        {"front ignores the pointer", [](PointerRouting& p) { p.front->mouseEnabled = false; }, 100, 100, "back"},
        {"front is hidden", [](PointerRouting& p) { p.front->setVisible(false); }, 100, 100, "back"},
        {"layer keeps its children's taps", [](PointerRouting& p) { p.layer->mouseChildren = false; }, 100, 100,
         "layer"},
        {"layer keeps taps but not on empty space", [](PointerRouting& p) { p.layer->mouseChildren = false; }, 300,
         250, "stage"},
        {"a disabled container still passes taps to children",
         [](PointerRouting& p) { p.layer->mouseEnabled = false; }, 100, 100, "front"},
        {"front brought below back", [](PointerRouting& p) { p.layer->setChildIndex(p.front, 0); }, 100, 100,
         "back"},
        {"a newer sibling of layer on top", [](PointerRouting& p) { p.stage().addChild(makeBox("top", 90, 90, 20, 20)); },
         100, 100, "top"},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        // Rebuilds everything so that one row's flags and order do not leak into the next. The
        // three members must be replaced before SetUp, which places them on the new stage.
        TearDown();
        layer = makeContainer("layer");
        back = makeBox("back", 0, 0, 200, 200);
        front = makeBox("front", 30, 40, 100, 100);
        SetUp();
        tc.setup(*this);
        std::string downTarget;
        // Listens on the stage, which the press reaches by bubbling, and reads the target rather
        // than the current object. This checks that real delivery agrees with hitTarget.
        stage().addEventListener(events::MOUSE_DOWN, [&](Event& e) { downTarget = nameOf(e.target); });
        EXPECT_EQ(nameOf(stage().hitTarget(tc.x, tc.y)), tc.target);
        stage().pointerDown(tc.x, tc.y);
        stage().pointerUp(tc.x, tc.y);
        EXPECT_EQ(downTarget, tc.target);
        // The listener refers to a variable of this loop pass, so it must go before that variable
        // does.
        stage().removeEventListeners(events::MOUSE_DOWN);
    }
}

// The press at stage (70,70) is (50,60) in layer, which sits at (20,10), and (20,20) in front,
// which sits at (30,40) inside it. The target stays front at each level while the local
// coordinates change.
TEST_F(PointerRouting, PointerEventsBubbleWithLocalCoordinatesUntilStopped) {
    struct Case {
        const char* name;
        const char* stopAt;  // "" for none
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"to the stage", "", {"front 20,20", "front again", "layer 50,60", "stage 70,70"}},
        {"stopped at front", "front", {"front 20,20", "front again"}},
        {"stopped at layer", "layer", {"front 20,20", "front again", "layer 50,60"}},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        std::vector<std::string> seen;
        auto record = [&](DisplayObject& o, const std::string& n) {
            // The name is copied because the helper's parameter is gone by the time the event
            // arrives. The list and the case are referenced, which holds only until the end of
            // this loop pass.
            o.addEventListener(events::MOUSE_DOWN, [&seen, &tc, n](Event& e) {
                EXPECT_EQ(e.target->name, "front");
                seen.push_back(n + " " + std::to_string(static_cast<int>(std::lround(e.localX))) + "," +
                               std::to_string(static_cast<int>(std::lround(e.localY))));
                // Runs after the entry is written, so the object that stops the event still
                // appears in the list. The empty string matches none of the recorded names and so
                // lets the event reach the stage.
                if (n == tc.stopAt) e.stopPropagation();
            });
        };
        record(*front, "front");
        // A second listener on the same object still runs after stopPropagation.
        front->addEventListener(events::MOUSE_DOWN, [&seen](Event&) { seen.push_back("front again"); });
        record(*layer, "layer");
        record(stage(), "stage");
        stage().pointerDown(70, 70);
        stage().pointerUp(70, 70);
        EXPECT_EQ(seen, tc.expected);
        for (DisplayObject* o : {static_cast<DisplayObject*>(front.get()), static_cast<DisplayObject*>(layer.get()),
                                 static_cast<DisplayObject*>(&stage())})
            o->removeEventListeners(events::MOUSE_DOWN);
    }
}

// The click goes to the nearest object that contains both ends. A press on front released on back
// lands on layer, their shared parent, and one released on empty space lands on the stage.
TEST_F(PointerRouting, ClickGoesToWhatHoldsBothThePressAndTheRelease) {
    struct Case {
        const char* name;
        double downX, downY, upX, upY;
        bool removeFrontOnDown;
        const char* clicked;  // "none" when no click
    };
    const Case cases[] = {
        {"down and up on front", 100, 100, 110, 120, false, "front"},
        {"down on front, up on back", 100, 100, 30, 20, false, "layer"},
        {"down on back, up on front", 30, 20, 100, 100, false, "layer"},
        {"down on front, up on empty stage", 100, 100, 300, 250, false, "stage"},
        {"front left the stage while pressed", 100, 100, 100, 100, true, "none"},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        // A row that takes front out leaves it detached, so it is put back first. This keeps the
        // rows independent of their order.
        if (!front->parent()) layer->addChild(front);
        std::vector<std::string> clicks;
        stage().addEventListener(events::CLICK, [&](Event& e) { clicks.push_back(nameOf(e.target)); });
        int frontClicks = 0;
        front->addEventListener(events::CLICK, [&](Event&) { ++frontClicks; });
        if (tc.removeFrontOnDown)
            front->addEventListener(events::MOUSE_DOWN, [this](Event&) { layer->removeChild(front); });
        stage().pointerDown(tc.downX, tc.downY);
        // Holds even when a listener has just removed the pressed object: the button state follows
        // the pointer, not the target.
        EXPECT_TRUE(stage().pointerIsDown());
        stage().pointerUp(tc.upX, tc.upY);
        EXPECT_FALSE(stage().pointerIsDown());
        std::vector<std::string> expected;
        if (std::string(tc.clicked) != "none") expected.push_back(tc.clicked);
        EXPECT_EQ(clicks, expected);
        // A click whose target is layer or the stage must not be passed down to front, even if the
        // press or the release was on it.
        EXPECT_EQ(frontClicks, std::string(tc.clicked) == "front" ? 1 : 0);
        stage().removeEventListeners(events::CLICK);
        front->removeEventListeners(events::CLICK);
        front->removeEventListeners(events::MOUSE_DOWN);
    }
}

// Only layer is in button mode and the pointer is over front, so the hand has to come from an
// ancestor of what was hit. Moving to empty space must clear it again.
TEST_F(PointerRouting, HandCursorShowsOverButtonsAndTheirChildren) {
    layer->buttonMode = true;
    stage().pointerMove(100, 100);
    EXPECT_TRUE(stage().handCursor());
    stage().pointerMove(300, 250);
    EXPECT_FALSE(stage().handCursor());
}

TEST_F(DisplayEvents, KeyDownReportsWhetherAListenerPreventedTheDefault) {
    std::vector<std::string> keys;
    stage().addEventListener(events::KEY_DOWN, [&](Event& e) {
        // Recorded before the default is prevented, so the list shows that both keys arrived and
        // the return value alone tells them apart.
        keys.push_back(e.key);
        if (e.key == "back") e.preventDefault();
    });
    stage().addEventListener(events::KEY_UP, [&](Event& e) { keys.push_back("up " + e.key); });
    EXPECT_TRUE(stage().keyDown("back"));
    EXPECT_FALSE(stage().keyDown("a"));
    stage().keyUp("a");
    EXPECT_EQ(keys, (std::vector<std::string>{"back", "a", "up a"}));
}

// --- Dragging ----------------------------------------------------------------

TEST_F(DisplayEvents, DragFollowsThePointerInTheParentsCoordinates) {
    // Positions follow from (stage - 100) / 2 minus the grab offset. The pointer at (170,150) is
    // (35,25) in the parent, which puts the knob at (30,20), or at (35,25) when the centre is
    // locked and no offset is kept.
    struct Move {
        double x, y;        // pointer on the stage
        double ox, oy;      // the dragged object's position in its parent
    };
    struct Case {
        const char* name;
        bool lockCenter;
        // Limits the object's position in its parent, not its edges. With 0 to 50 across and 0 to
        // 20 down, the pointer at (400,400) asks for (145,145) and gets (50,20). Negative sizes
        // describe the same area from the opposite corner.
        std::optional<Rect> bounds;
        std::vector<Move> moves;
    };
    // Parent at (100,100) scaled 2; the knob at (10,10), pressed at stage (130,130),
    // which is (15,15) in the parent: a grab offset of (5,5).
    const Case cases[] = {
        {"keeps the grab offset", false, std::nullopt, {{130, 130, 10, 10}, {170, 150, 30, 20}, {90, 80, -10, -15}}},
        {"locks the centre", true, std::nullopt, {{130, 130, 15, 15}, {170, 150, 35, 25}}},
        {"stays inside the bounds",
         false,
         Rect{0, 0, 50, 20},
         {{170, 150, 30, 20}, {400, 400, 50, 20}, {0, 0, 0, 0}, {150, 120, 20, 5}}},
        {"bounds given right to left", false, Rect{50, 20, -50, -20}, {{400, 400, 50, 20}, {0, 0, 0, 0}}},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        stage().removeChildren();
        auto parent = makeContainer("parent");
        parent->setPosition(100, 100);
        parent->setScale(2);
        auto knob = makeBox("knob", 10, 10, 20, 20);
        parent->addChild(knob);
        stage().addChild(parent);
        // Starting the drag inside the press handler lets it take the grab offset from that press.
        // At (130,130) the pointer is over the knob, which covers (120,120) to (160,160) on the
        // stage.
        knob->addEventListener(events::MOUSE_DOWN, [&](Event&) { knob->startDrag(tc.lockCenter, tc.bounds); });
        knob->addEventListener(events::MOUSE_UP, [&](Event&) { knob->stopDrag(); });
        stage().pointerDown(130, 130);
        // Stops here if no drag began, since the position checks below would then only repeat the
        // same failure.
        ASSERT_EQ(stage().dragTarget(), knob.get());
        for (const auto& m : tc.moves) {
            stage().pointerMove(m.x, m.y);
            EXPECT_DOUBLE_EQ(knob->x(), m.ox) << "pointer " << m.x << "," << m.y;
            EXPECT_DOUBLE_EQ(knob->y(), m.oy) << "pointer " << m.x << "," << m.y;
        }
        // Released over the knob: the drag ends and further moves leave it be.
        Point over = knob->localToGlobal({10, 10});
        // The drag is ended by a listener on the knob, so the release must land on it. A clamped
        // knob may be far from the last pointer position, so the point comes from its middle: at
        // (20,5) in the parent that is (160,130) on the stage.
        stage().pointerUp(over.x, over.y);
        EXPECT_EQ(stage().dragTarget(), nullptr);
        double x = knob->x(), y = knob->y();
        stage().pointerMove(over.x + 37, over.y + 41);
        // Compared exactly, because a knob that is no longer dragged should not have been
        // recalculated at all.
        EXPECT_EQ(knob->x(), x);
        EXPECT_EQ(knob->y(), y);
        // These listeners refer to the local knob and case by reference, while the stage keeps the
        // knob until the next pass empties it. They must be gone before those names are.
        knob->removeEventListeners(events::MOUSE_DOWN);
        knob->removeEventListeners(events::MOUSE_UP);
    }
}

}  // namespace
