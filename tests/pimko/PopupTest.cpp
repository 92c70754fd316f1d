/*
 * Runs one popup through its whole cycle on virtual time: the backdrop dims, the panel slides in,
 * rests, slides out, and the backdrop clears. The fixture builds a small stage by hand, with a
 * tap-counting shape beneath the popup, and bring() takes a request to a chosen phase for a test
 * to interfere with. Two things decide what a call does: the busy flag from getAnimating() and the
 * frame of the inner panel's timeline. Callbacks count in first_ and second_, and dump() shows
 * which request the popup regards as current. start() may be called again within a test for a
 * fresh popup.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>

#include "pimko/Config.h"
#include "pimko/PimkoMain.h"
#include "pimko/layout/FullBackground.h"
#include "pimko/layout/Popup.h"
#include "pimko/layout/popup/Inner.h"
#include "platform/Context.h"
#include "platform/display/Bitmap.h"
#include "platform/display/Shape.h"
#include "platform/display/TextField.h"

namespace fs = std::filesystem;
using pimko::Config;
using pimko::Inner;
using pimko::Popup;

namespace {

// A content panel as the callers make them: 600 x 320 from its top-left corner.
class Card : public platform::Container {
public:
    // The name differs in case from className(), and it is className() that the dump reports as
    // the content.
    Card() {
        name = "card";
        auto s = std::make_shared<platform::Shape>();
        s->graphics.beginFill(0x336699);
        s->graphics.drawRect(0, 0, 600, 320);
        s->graphics.endFill();
        addChild(s);
    }
    std::string className() const override { return "Card"; }
};

// In the order in which a request passes through them. The popup is busy in both dimming phases
// and in the slide-out, but not while the panel slides in.
enum class Phase { Closed, DimmingIn, SlidingIn, Open, SlidingOut, DimmingOut };
const char* phaseName(Phase p) {
    static const char* names[] = {"closed", "dimming in", "sliding in", "open", "sliding out", "dimming out"};
    // The enum value is the index, so the names must keep the order of the phases.
    return names[static_cast<int>(p)];
}

// The popup in a bare application object on its own stage, on virtual time,
// with plain stand-ins for the panel art.
class PopupTest : public testing::Test {
protected:
    void SetUp() override { start(1280, 720); }
    void TearDown() override { stop(); }

    // Usable in the middle of a test: it tears down what is there first, so each case begins with
    // a closed popup and zeroed counters.
    void start(int w, int h) {
        stop();
        // The process id and the test name keep parallel runs apart. A second start() in the same
        // test gets the same path, already emptied.
        dir_ = fs::temp_directory_path() /
               ("pimko-popup-" + std::to_string(getpid()) + "-" +
                testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "symbols");
        fs::create_directories(dir_ / "fonts");
        // The stream is a temporary and closes at the end of the statement, so the file is
        // complete before the context can read it.
        std::ofstream(dir_ / "symbols" / "popup_panel.svg")
            << R"(<svg xmlns="http://www.w3.org/2000/svg" width="760" height="500" viewBox="-380 -250 760 500">)"
               R"(<rect x="-380" y="-250" width="760" height="500" fill="#62BDE8"/></svg>)";
        std::ofstream(dir_ / "symbols" / "popup_close.svg")
            << R"(<svg xmlns="http://www.w3.org/2000/svg" width="110" height="110" viewBox="-55 -55 110 110">)"
               R"(<circle cx="0" cy="0" r="55" fill="#E85A3A"/></svg>)";
        // The real font, so that the text sizes measured in the tests are those of the actual
        // lettering.
        fs::copy_file(fs::path(PIMKO_ASSET_DIR) / "fonts" / "Comfortaa-Bold.ttf", dir_ / "fonts" / "Comfortaa-Bold.ttf");
        // The decorations are the real art, so their fit is the drawing's.
        for (const char* deco : {"popup_cheer.svg", "popup_head_stars.svg"})
            fs::copy_file(fs::path(PIMKO_ASSET_DIR) / "symbols" / deco, dir_ / "symbols" / deco);

        ctx_ = std::make_unique<platform::Context>(platform::Context::Options{dir_, dir_ / "data", w, h, 1});
        // The stage figures go into Config before the application and the popup are built, since
        // those may lay themselves out from them. The scale follows the width alone: 1024 / 1280 =
        // 0.8, whatever the height.
        Config::REAL_STAGE_WIDTH = w;
        Config::REAL_STAGE_HEIGHT = h;
        Config::SCALE_RATIO = w / 1280.0;
        main_ = std::make_shared<pimko::PimkoMain>();
        // Keeps the application's own timeline from running underneath the tests.
        main_->stop();
        ctx_->stage().addChild(main_);
        beneath_ = std::make_shared<platform::Shape>();
        beneath_->name = "beneath";
        beneath_->graphics.beginFill(0x00AA00);
        beneath_->graphics.drawRect(0, 0, w, h);
        beneath_->graphics.endFill();
        // Counts the taps that get past the popup.
        beneath_->addEventListener(platform::events::CLICK, [this](platform::Event&) { ++beneathTaps_; });
        main_->addChild(beneath_);
        popup_ = std::make_shared<Popup>();
        // Added after the shape, so the popup lies above it and is asked first for taps.
        main_->addChild(popup_);
        ctx_->stage().announceResize();
        // Cleared here as well as at the declaration, because a test can start several times.
        first_ = second_ = beneathTaps_ = 0;
    }
    // Display objects go before the context they live on, and Config last. On the very first call
    // the pointers are null and dir_ is empty, so nothing happens.
    void stop() {
        popup_.reset();
        beneath_.reset();
        main_.reset();
        ctx_.reset();
        Config::reset();
        if (!dir_.empty()) fs::remove_all(dir_);
    }

    Popup& popup() { return *popup_; }
    Inner& inner() { return *popup_->inner; }
    platform::Stage& stage() { return ctx_->stage(); }
    void wait(std::int64_t ms) { ctx_->scheduler().advance(ms); }
    void frames(int n) {
        for (int i = 0; i < n; ++i) ctx_->scheduler().advanceFrame();
    }
    // The condition is tested before each frame, so one that already holds costs no time. The
    // frame limit turns a popup that hangs into a failure rather than an endless loop.
    bool runUntil(const std::function<bool()>& done, int maxFrames = 300) {
        for (int i = 0; i < maxFrames && !done(); ++i) ctx_->scheduler().advanceFrame();
        return done();
    }
    // Hidden is not enough: the busy flag has to be clear too, or the next request would be
    // dropped.
    bool closed() { return !popup().visible() && !popup().getAnimating(); }
    // Both halves are needed: after a new request takes over an open popup, the old panel is still
    // in while the dimming has made the popup busy again.
    bool openIdle() { return inner().isIn() && !popup().getAnimating(); }
    nlohmann::json dump() {
        nlohmann::json j;
        popup().dumpPopup(j);
        return j;
    }

    // Works from the local bounds, so it does not matter whether a piece is drawn from its corner
    // or around its middle.
    platform::Point centreOf(const platform::DisplayObject& o) {
        platform::Rect r = o.localBounds();
        return o.localToGlobal({r.x + r.w / 2, r.y + r.h / 2});
    }
    // Press and release at the same point, which makes a click.
    void tapAt(platform::Point p) {
        stage().pointerDown(p.x, p.y);
        stage().pointerUp(p.x, p.y);
    }
    void tapClose() { tapAt(centreOf(*inner().close)); }

    // A text request whose callback counts in first_, brought to `p`.
    void bring(Phase p) {
        if (p == Phase::Closed) return;
        // One request for all the phases; the cases below only decide how far it runs.
        popup().show("Pierwszy", [this] { ++first_; });
        switch (p) {
            // A moment into the dimming the panel has not left frame 1.
            case Phase::DimmingIn:
                wait(100);
                EXPECT_EQ(inner().currentFrame(), 1);
                break;
            case Phase::SlidingIn:
                // A few frames past the start of the slide, so the panel is surely moving and the
                // busy flag already clear.
                EXPECT_TRUE(runUntil([&] { return inner().currentFrame() >= Inner::WJAZD_FRAME + 3; }));
                EXPECT_LT(inner().currentFrame(), Inner::ZJAZD_FRAME);
                break;
            case Phase::Open:
                EXPECT_TRUE(runUntil([&] { return openIdle(); }));
                break;
            // hide() works only on an open popup, so the panel first has to come to rest.
            case Phase::SlidingOut:
                EXPECT_TRUE(runUntil([&] { return openIdle(); }));
                popup().hide();
                frames(3);
                EXPECT_GT(inner().currentFrame(), Inner::ZJAZD_FRAME);
                break;
            case Phase::DimmingOut:
                EXPECT_TRUE(runUntil([&] { return openIdle(); }));
                popup().hide();
                // The panel is back on frame 1 while the popup is still visible: only the backdrop
                // is left to clear.
                EXPECT_TRUE(runUntil([&] { return inner().currentFrame() == 1; }));
                EXPECT_TRUE(popup().visible());
                break;
            case Phase::Closed:
                break;
        }
        EXPECT_TRUE(popup().visible()) << phaseName(p);
    }
    // Lets whatever request is up open, then closes it.
    void closeUp() {
        // hide() is dropped before the panel is in, so this waits for rest first. If the popup is
        // closed already, the hide below does nothing.
        ASSERT_TRUE(runUntil([&] { return closed() || openIdle(); }));
        popup().hide();
        ASSERT_TRUE(runUntil([&] { return closed(); }));
    }

    fs::path dir_;
    std::unique_ptr<platform::Context> ctx_;
    std::shared_ptr<pimko::PimkoMain> main_;
    std::shared_ptr<platform::Shape> beneath_;
    std::shared_ptr<Popup> popup_;
    int first_ = 0, second_ = 0, beneathTaps_ = 0;
};

// Such a request is turned away before it touches anything: the quality stays "low", the dump
// stays empty, and neither the callback nor the init action runs.
TEST_F(PopupTest, ARequestWithNeitherTextNorContentIsDropped) {
    int inits = 0;
    popup().show(std::nullopt, [this] { ++first_; });
    popup().show(std::nullopt, [this] { ++first_; }, nullptr, [&] { ++inits; });
    EXPECT_FALSE(popup().visible());
    EXPECT_FALSE(popup().getAnimating());
    EXPECT_EQ(stage().quality, "low");
    wait(3000);
    EXPECT_EQ(first_, 0);
    EXPECT_EQ(inits, 0);
    EXPECT_EQ(inner().currentFrame(), 1);
    EXPECT_EQ(dump(), (nlohmann::json{{"visible", false}, {"busy", false}, {"text", nullptr}, {"content", nullptr}}));
}

// What decides is the busy flag, not whether a panel is in view. It is clear while the panel
// slides in, so a request takes over there just as on an open popup.
TEST_F(PopupTest, ASecondRequestIsIgnoredWhileBusyAndTakesOverWhileTheBusyFlagIsClear) {
    struct Case {
        Phase phase;
        bool takesOver;
    };
    const Case cases[] = {{Phase::DimmingIn, false}, {Phase::SlidingIn, true},   {Phase::Open, true},
                          {Phase::SlidingOut, false}, {Phase::DimmingOut, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(phaseName(c.phase));
        start(1280, 720);
        bring(c.phase);
        // Noted before the second request, to show that asking does not move the old panel.
        const int frame = inner().currentFrame();
        const double y = inner().y();
        popup().show("Drugi", [this] { ++second_; });
        if (c.takesOver) {
            // The dimming starts over while the old panel stays where it is.
            EXPECT_EQ(popup().bg->alpha(), 0);
            EXPECT_TRUE(popup().getAnimating());
            EXPECT_EQ(inner().currentFrame(), frame);
            EXPECT_EQ(inner().y(), y);
            // The old text stays up at first; the new one appears only later in the new request's
            // course.
            EXPECT_EQ(dump()["text"], "Pierwszy");
            // Waits for the new text as well as for rest, so the old panel cannot satisfy it.
            ASSERT_TRUE(runUntil([&] { return openIdle() && dump()["text"] == "Drugi"; }));
        }
        closeUp();
        // Extra time in which a request that was wrongly kept would show itself.
        frames(60);
        // A request that is taken over never gets its callback, and one that is ignored never gets
        // its own either. Exactly one of the two counts.
        EXPECT_EQ(first_, c.takesOver ? 0 : 1);
        EXPECT_EQ(second_, c.takesOver ? 1 : 0);
        EXPECT_TRUE(closed());
    }
}

TEST_F(PopupTest, HideActsOnlyOnTheOpenPopupAndNeverLeavesItStuck) {
    struct Case {
        Phase phase;
        bool staysOpen;  // the hide is dropped and the panel comes to rest in view
    };
    const Case cases[] = {{Phase::Closed, false},    {Phase::DimmingIn, true},   {Phase::SlidingIn, true},
                          {Phase::Open, false},      {Phase::SlidingOut, false}, {Phase::DimmingOut, false}};
    // The final request in each round is the real check: a hide at the wrong moment must not leave
    // a flag or frame behind that blocks it.
    for (const Case& c : cases) {
        SCOPED_TRACE(phaseName(c.phase));
        start(1280, 720);
        bring(c.phase);
        popup().hide();
        if (c.phase == Phase::Closed) {
            EXPECT_TRUE(closed());
            EXPECT_EQ(inner().currentFrame(), 1);
        }
        ASSERT_TRUE(runUntil([&] { return closed() || openIdle(); }));
        // A dropped hide is not remembered: the panel is still open 90 frames later and needs a
        // hide of its own.
        if (c.staysOpen) {
            frames(90);
            EXPECT_TRUE(openIdle());
            EXPECT_EQ(first_, 0);
            popup().hide();
            ASSERT_TRUE(runUntil([&] { return closed(); }));
        }
        EXPECT_TRUE(closed());
        frames(30);
        // One callback for each request shown, also when hide() came a second time during the
        // closing. On the closed popup there was no request to call back.
        EXPECT_EQ(first_, c.phase == Phase::Closed ? 0 : 1);
        // The next request runs its whole course.
        popup().show("Dalej", [this] { ++second_; });
        ASSERT_TRUE(runUntil([&] { return openIdle(); }));
        EXPECT_EQ(dump()["text"], "Dalej");
        closeUp();
        EXPECT_EQ(second_, 1);
    }
}

TEST_F(PopupTest, TheCloseButtonClosesOnceAndOnlyWhileThePanelIsIn) {
    bring(Phase::SlidingIn);
    // The point is taken from the button's place at this moment, so the tap does meet it while it
    // moves.
    tapClose();
    ASSERT_TRUE(runUntil([&] { return openIdle(); }));
    frames(60);
    EXPECT_TRUE(openIdle());  // the tap before the panel was in did nothing

    // The hand cursor belongs to the button alone and not to the panel around it.
    platform::Point at = centreOf(*inner().close);
    stage().pointerMove(at.x, at.y);
    EXPECT_TRUE(stage().handCursor());
    platform::Point body = centreOf(*inner().panel);
    stage().pointerMove(body.x, body.y);
    EXPECT_FALSE(stage().handCursor());

    tapClose();
    // One frame later the panel is already on its way out, so the second tap must not close or
    // call back again.
    frames(1);
    tapClose();
    EXPECT_TRUE(popup().getAnimating());
    ASSERT_TRUE(runUntil([&] { return closed(); }));
    frames(90);
    EXPECT_EQ(first_, 1);
    EXPECT_EQ(inner().currentFrame(), 1);
    EXPECT_FALSE(inner().isPlaying());
}

TEST_F(PopupTest, HideCloseButtonLastsOneRequest) {
    Popup& chained = popup().hideCloseButton();
    // Returns the popup itself, so that show() can be chained to it.
    EXPECT_EQ(&chained, &popup());
    chained.show("Bez przycisku", [this] { ++first_; });
    ASSERT_TRUE(runUntil([&] { return openIdle(); }));
    EXPECT_FALSE(inner().close->visible());
    // A hidden button still has a place, but it takes no tap there.
    tapAt(centreOf(*inner().close));  // where the button would be
    frames(30);
    EXPECT_TRUE(openIdle());
    popup().hide();
    ASSERT_TRUE(runUntil([&] { return closed(); }));
    EXPECT_EQ(first_, 1);
    // The button returns when the popup closes, not when the next request comes.
    EXPECT_TRUE(inner().close->visible());

    popup().show("Z przyciskiem", [this] { ++second_; });
    ASSERT_TRUE(runUntil([&] { return openIdle(); }));
    EXPECT_TRUE(inner().close->visible());
    tapClose();
    ASSERT_TRUE(runUntil([&] { return closed(); }));
    EXPECT_EQ(second_, 1);
}

TEST_F(PopupTest, TheContentInitActionRunsOnceWhenThePanelHasStoppedIn) {
    // Copies the state at the moment the init action runs, because it will have moved on by the
    // time the test can look.
    struct Seen {
        int frame;
        bool playing, busy;
        double dim, y;
    };
    std::vector<Seen> seen;
    auto card = std::make_shared<Card>();
    popup().show(std::nullopt, [this] { ++first_; }, card, [&] {
        seen.push_back({inner().currentFrame(), inner().isPlaying(), popup().getAnimating(), popup().bg->alpha(),
                        inner().y()});
    });
    // The busy flag clears when the dimming is done, which is before the panel has slid in. The
    // init action must not run that early.
    ASSERT_TRUE(runUntil([&] { return !popup().getAnimating(); }));  // the fade-in is over
    EXPECT_TRUE(seen.empty());
    ASSERT_TRUE(runUntil([&] { return !seen.empty(); }));
    ASSERT_EQ(seen.size(), 1u);
    // The panel rests on the very frame from which the slide-out later starts, with its timeline
    // stopped.
    EXPECT_EQ(seen[0].frame, Inner::ZJAZD_FRAME);
    EXPECT_FALSE(seen[0].playing);
    EXPECT_FALSE(seen[0].busy);
    EXPECT_DOUBLE_EQ(seen[0].dim, Popup::DIM_ALPHA);
    // At scale 1 the resting place simply halves the height left over around the panel.
    EXPECT_DOUBLE_EQ(seen[0].y, (720 - Inner::PANEL_HEIGHT) / 2);  // at rest, centred
    EXPECT_EQ(card->parent(), inner().custom_content.get());
    EXPECT_EQ(card->x(), 0);  // content keeps its own coordinates
    frames(90);
    closeUp();
    EXPECT_EQ(seen.size(), 1u);
    // Closing takes the content out of the panel but does not end it: the test still holds the
    // card and could show it again.
    EXPECT_EQ(card->parent(), nullptr);
    EXPECT_EQ(inner().custom_content->numChildren(), 0);
}

TEST_F(PopupTest, TheContentCanCloseItsPopupFromItsInitAction) {
    // hide() is honoured here because the panel is in and the busy flag clear when the init action
    // runs. The popup then goes through its usual closing and calls back once.
    popup().show(std::nullopt, [this] { ++first_; }, std::make_shared<Card>(), [this] { popup().hide(); });
    ASSERT_TRUE(runUntil([&] { return closed(); }));
    frames(30);
    EXPECT_EQ(first_, 1);
    EXPECT_EQ(inner().custom_content->numChildren(), 0);
}

TEST_F(PopupTest, TheCallbackRunsWhenThePopupIsGoneAndCanOpenTheNextAtOnce) {
    bool checked = false;
    // The popup has put everything back before it calls: hidden, not busy, backdrop clear, panel
    // on frame 1, no text. That is what lets the callback open the next request at once, and
    // nothing may be reset after it returns.
    popup().show("Pierwszy", [&] {
        ++first_;
        EXPECT_FALSE(popup().visible());
        EXPECT_FALSE(popup().getAnimating());
        EXPECT_EQ(popup().bg->alpha(), 0);
        EXPECT_EQ(inner().currentFrame(), 1);
        EXPECT_EQ(dump()["text"], nullptr);
        popup().show("Drugi", [this] { ++second_; });
        EXPECT_TRUE(popup().visible());
        EXPECT_TRUE(popup().getAnimating());
        // Set last, so the test knows that the whole callback has run and not only its beginning.
        checked = true;
    });
    ASSERT_TRUE(runUntil([&] { return openIdle(); }));
    popup().hide();
    ASSERT_TRUE(runUntil([&] { return checked; }));
    ASSERT_TRUE(runUntil([&] { return openIdle(); }));
    EXPECT_EQ(dump()["text"], "Drugi");
    closeUp();
    EXPECT_EQ(first_, 1);
    EXPECT_EQ(second_, 1);
}

TEST_F(PopupTest, ATwoLineTextIsCentredOnTheHeadArea) {
    popup().show(Config::GAME_FINISHED_TEXT);
    ASSERT_TRUE(runUntil([&] { return openIdle(); }));
    auto& field = *inner().field;
    ASSERT_EQ(field.name, "field");
    EXPECT_EQ(field.text(), Config::GAME_FINISHED_TEXT);
    EXPECT_TRUE(inner().txt->visible());
    EXPECT_FALSE(inner().custom_content->visible());

    platform::TextField oneLine;
    // Takes over the size the field ended up with, so its height is that of a single line in the
    // same lettering. Twice that proves two lines and no extra wrapping.
    oneLine.setFormat(field.font(), field.size(), field.color(), field.align());
    oneLine.setText("BRAWO, GRA ZAKOŃCZONA!");
    ASSERT_GT(oneLine.textHeight(), 0);
    EXPECT_DOUBLE_EQ(field.textHeight(), 2 * oneLine.textHeight());
    // The box is 5 higher than the text it holds.
    EXPECT_DOUBLE_EQ(field.height(), field.textHeight() + 5);
    EXPECT_GE(field.boxWidth(), field.textWidth());  // the longer line fits the panel

    // Both middles are in the panel's coordinates: the field lies inside txt, so the y of txt is
    // added to its own.
    const double headMiddle = inner().top->y() + inner().top->height() / 2;
    const double fieldMiddle = inner().txt->y() + field.y() + field.height() / 2;
    EXPECT_NEAR(fieldMiddle, headMiddle, 0.5);
    // The panel keeps the centred y in new_container_y as well.
    EXPECT_EQ(field.y(), inner().new_container_y);
    EXPECT_EQ(dump()["text"], Config::GAME_FINISHED_TEXT);
    EXPECT_EQ(dump()["content"], nullptr);
}

// The texts go through one popup in turn, so each has to be fitted afresh from the full size. All
// limits are in the panel's own units, so they are the same on both stages although the panel is
// scaled.
TEST_F(PopupTest, ATextFitsTheHeadBannerAtTheLargestSizeThatFits) {
    struct Case {
        const char* what;
        std::string text;
        bool shrinks;
    };
    // A long text first, so a size left over from it would show on the short ones.
    const Case cases[] = {
            {"the end-of-game text", Config::GAME_FINISHED_TEXT, true},
            {"a short line after a long one", "Brawo!", false},
            {"two long lines", "ŚWIETNIE, UDAŁO CI SIĘ ZŁAPAĆ WSZYSTKIE SKŁADNIKI!\nZAGRAJ JESZCZE RAZ ALBO WYBIERZ INNĄ GRĘ!", true},
            {"two short lines", "Brawo!\nJeszcze raz?", false},
            {"many lines", "Raz\nDwa\nTrzy\nCztery\nPięć", true},
    };
    for (auto [w, h] : {std::pair{1280, 720}, std::pair{800, 480}}) {
        start(w, h);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + " at " + std::to_string(w) + "x" + std::to_string(h));
            popup().show(c.text, [] {});
            ASSERT_TRUE(runUntil([&] { return openIdle(); }));
            auto& field = *inner().field;
            ASSERT_EQ(field.text(), c.text);
            if (c.shrinks) {
                // A long text ends below the full size; the field one step larger, measured below,
                // shows that it was not shrunk more than needed.
                EXPECT_LT(field.size(), Inner::FIELD_SIZE);
                // One size larger would not fit: the text is no smaller than it must be.
                platform::TextField larger;
                larger.setFormat(field.font(), field.size() + 1, field.color(), field.align());
                larger.setText(c.text);
                // Too wide or too high is enough. The height limit applies to the box, hence the 5
                // on top of the text.
                EXPECT_TRUE(larger.textWidth() > Inner::FIELD_WIDTH ||
                            larger.textHeight() + 5 > Inner::FIELD_MAX_HEIGHT);
            } else {
                EXPECT_EQ(field.size(), Inner::FIELD_SIZE);
            }
            // The laid-out text and the field's box stay inside the banner.
            EXPECT_LE(field.textWidth(), field.boxWidth());
            const double left = inner().txt->x() + field.x();
            const double top = inner().txt->y() + field.y();
            EXPECT_GE(left, Inner::BANNER_LEFT);
            EXPECT_LE(left + field.boxWidth(), Inner::BANNER_RIGHT);
            EXPECT_GE(top, Inner::BANNER_TOP);
            EXPECT_LE(top + field.height(), Inner::BANNER_BOTTOM);
            EXPECT_LE(field.textHeight() + 5, field.height() + 0.5);
            // Closes each text before the next, or the next would take over an open popup.
            closeUp();
        }
    }
}

TEST_F(PopupTest, DecorationsFollowTheRequestAndTakeNoTaps) {
    int cheerTaps = 0, starTaps = 0, cardTaps = 0;
    inner().cheer->addEventListener(platform::events::CLICK, [&](platform::Event&) { ++cheerTaps; });
    inner().head_deco->addEventListener(platform::events::CLICK, [&](platform::Event&) { ++starTaps; });
    // The part of the panel beneath the banner, in the panel's own coordinates.
    const platform::Rect body{80, 140, 600, 300};
    const platform::Rect banner{Inner::BANNER_LEFT, Inner::BANNER_TOP, Inner::BANNER_RIGHT - Inner::BANNER_LEFT,
                                Inner::BANNER_BOTTOM - Inner::BANNER_TOP};
    // An empty box is refused first, since a picture that failed to load would otherwise pass as
    // lying inside.
    auto inside = [](const platform::Rect& box, const platform::Rect& r) {
        return r.w > 0 && r.h > 0 && r.x >= box.x && r.y >= box.y && r.right() <= box.right() &&
               r.bottom() <= box.bottom();
    };

    // A text: the cheering picture fills the body; tapping it does nothing, the close button still closes.
    popup().show(Config::GAME_FINISHED_TEXT, [this] { ++first_; });
    ASSERT_TRUE(runUntil([&] { return openIdle(); }));
    EXPECT_TRUE(inner().cheer->visible());
    EXPECT_FALSE(inner().head_deco->visible());
    EXPECT_TRUE(inside(body, inner().cheer->boundsInParent()));
    tapAt(centreOf(*inner().cheer));
    // Time for a tap on the picture to have an effect, if it had one.
    frames(30);
    EXPECT_EQ(cheerTaps, 0);
    EXPECT_TRUE(openIdle());
    EXPECT_EQ(dump()["text"], Config::GAME_FINISHED_TEXT);
    EXPECT_EQ(dump()["content"], nullptr);
    tapClose();
    ASSERT_TRUE(runUntil([&] { return closed(); }));
    EXPECT_EQ(first_, 1);

    // A piece of content: the stars sit centred in the banner and the content gets its taps.
    auto card = std::make_shared<Card>();
    card->addEventListener(platform::events::CLICK, [&](platform::Event&) { ++cardTaps; });
    popup().show(std::nullopt, [this] { ++second_; }, card);
    ASSERT_TRUE(runUntil([&] { return openIdle(); }));
    EXPECT_FALSE(inner().cheer->visible());
    EXPECT_TRUE(inner().head_deco->visible());
    // The bounds are in the panel's coordinates, the same as the banner's limits.
    platform::Rect stars = inner().head_deco->boundsInParent();
    EXPECT_TRUE(inside(banner, stars));
    EXPECT_NEAR(stars.x + stars.w / 2, Inner::PANEL_WIDTH / 2, 1);
    EXPECT_NEAR(stars.y + stars.h / 2, (Inner::BANNER_TOP + Inner::BANNER_BOTTOM) / 2, 1);
    // Neither tap closes the popup. The one on the stars is lost, while the card hears its own
    // through the shape inside it.
    tapAt(centreOf(*inner().head_deco));
    tapAt(centreOf(*card));
    EXPECT_EQ(starTaps, 0);
    EXPECT_EQ(cardTaps, 1);
    EXPECT_EQ(dump()["text"], nullptr);
    EXPECT_EQ(dump()["content"], "Card");
    closeUp();
    EXPECT_EQ(second_, 1);
}

TEST_F(PopupTest, TextAndContentTogetherShowTheContent) {
    // When both are given the content wins: the text is neither shown nor dumped, and there is no
    // sign that it was asked for.
    popup().show("Tekst", [this] { ++first_; }, std::make_shared<Card>());
    ASSERT_TRUE(runUntil([&] { return openIdle(); }));
    EXPECT_FALSE(inner().txt->visible());
    EXPECT_TRUE(inner().custom_content->visible());
    EXPECT_EQ(inner().custom_content->numChildren(), 1);
    EXPECT_EQ(dump(), (nlohmann::json{{"visible", true}, {"busy", false}, {"text", nullptr}, {"content", "Card"}}));
    closeUp();
    EXPECT_EQ(dump(), (nlohmann::json{{"visible", false}, {"busy", false}, {"text", nullptr}, {"content", nullptr}}));
}

TEST_F(PopupTest, QualityDropsForARequestAndComesBackOnlyWithACallback) {
    struct Case {
        bool withCallback;
        const char* after;
    };
    for (const Case& c : {Case{true, "low"}, Case{false, "medium"}}) {
        SCOPED_TRACE(c.withCallback);
        start(1280, 720);
        EXPECT_EQ(stage().quality, "low");
        // A null callback is allowed. The first branch names the type so that both sides of the
        // choice become a Callback.
        popup().show("Jakość", c.withCallback ? Popup::Callback([this] { ++first_; }) : nullptr);
        EXPECT_EQ(stage().quality, "medium");
        closeUp();
        // Going back to "low" belongs to the same step as the callback, so without one the stage
        // stays at "medium" after closing.
        EXPECT_EQ(stage().quality, c.after);
        EXPECT_EQ(first_, c.withCallback ? 1 : 0);
    }
}

TEST_F(PopupTest, TheBackdropTakesEveryTapWhileShownAndTheHiddenPopupNone) {
    const platform::Point corner{5, 5}, middle{640, 360};
    tapAt(corner);
    EXPECT_EQ(beneathTaps_, 1);
    // While hidden the popup is no target at all, although it lies on top of the shape.
    EXPECT_EQ(stage().hitTarget(middle.x, middle.y), beneath_.get());

    // The backdrop must catch taps from the start, however faint it still is; opacity plays no
    // part in it.
    bring(Phase::DimmingIn);  // the backdrop is still almost clear
    for (platform::Point p : {corner, middle}) {
        tapAt(p);
        // The target may be the backdrop or something in the panel, so the test asks only whether
        // it belongs to the popup.
        EXPECT_TRUE(popup().contains(stage().hitTarget(p.x, p.y)));
    }
    ASSERT_TRUE(runUntil([&] { return openIdle(); }));
    for (platform::Point p : {corner, middle, platform::Point{1275, 715}}) {
        tapAt(p);
        EXPECT_TRUE(popup().contains(stage().hitTarget(p.x, p.y)));
    }
    EXPECT_EQ(beneathTaps_, 1);
    EXPECT_TRUE(openIdle());  // taps on the backdrop or the panel do not close it

    closeUp();
    // After closing the shape gets its taps again: the second one counted in all.
    tapAt(middle);
    EXPECT_EQ(beneathTaps_, 2);
}

TEST_F(PopupTest, DumpFollowsTheRequest) {
    auto entry = [](bool visible, bool busy, nlohmann::json text, nlohmann::json content) {
        return nlohmann::json{{"visible", visible}, {"busy", busy}, {"text", text}, {"content", content}};
    };
    EXPECT_EQ(dump(), entry(false, false, nullptr, nullptr));
    popup().show("Cześć");
    // The text is reported only once the panel carries it: not yet during the dimming, still there
    // during the slide-out, gone when the popup is closed.
    EXPECT_EQ(dump(), entry(true, true, nullptr, nullptr));
    ASSERT_TRUE(runUntil([&] { return openIdle(); }));
    EXPECT_EQ(dump(), entry(true, false, "Cześć", nullptr));
    popup().hide();
    EXPECT_EQ(dump(), entry(true, true, "Cześć", nullptr));
    ASSERT_TRUE(runUntil([&] { return closed(); }));
    EXPECT_EQ(dump(), entry(false, false, nullptr, nullptr));
}

TEST_F(PopupTest, ThePanelSlidesOnItsTimeline) {
    // The first box is in the panel clip's coordinates and its matrix carries it to the popup's,
    // which here match the stage.
    auto panelOnStage = [&] { return inner().localMatrix().apply(inner().panel->boundsInParent()); };
    auto inView = [&] {
        platform::Rect r = panelOnStage();
        return r.y >= 0 && r.bottom() <= 720;
    };
    auto outOfView = [&] {
        platform::Rect r = panelOnStage();
        // Wholly above or wholly below the stage both count as out.
        return r.bottom() <= 0 || r.y >= 720;
    };
    EXPECT_TRUE(outOfView());
    popup().show("Tekst");
    ASSERT_TRUE(runUntil([&] { return inner().currentFrame() == Inner::WJAZD_FRAME; }));
    // Begins with the first frame of the slide, so the comparison below also covers the first
    // step.
    std::vector<double> ys{inner().y()};
    while (inner().currentFrame() != Inner::ZJAZD_FRAME) {
        frames(1);
        ys.push_back(inner().y());
    }
    EXPECT_TRUE(inView());
    EXPECT_FALSE(inner().isPlaying());
    // An ease-out with a little overshoot: past the resting place, then back.
    double lowest = *std::max_element(ys.begin(), ys.end());
    // y grows downwards, so the largest value is the lowest place. The panel has to go past its
    // resting y, but by less than 40.
    EXPECT_GT(lowest, ys.back());
    EXPECT_LT(lowest, ys.back() + 40);
    // The panel moves on every single frame, with no pause between two neighbours.
    for (std::size_t i = 1; i < ys.size(); ++i) EXPECT_NE(ys[i], ys[i - 1]) << i;

    // Frames inside the slide-out put the text back where it belongs.
    const double fieldY = inner().field->y();
    popup().hide();
    std::vector<int> restoredAt;
    int last = inner().currentFrame();
    double lastY = inner().y();
    while (inner().currentFrame() != 1) {
        // Pushes the field out of place before each frame. If it is back afterwards, that frame
        // has restored it and its number is noted.
        inner().field->setY(999);
        frames(1);
        int f = inner().currentFrame();
        // Ends the loop should the timeline stop somewhere other than frame 1.
        if (f == last) break;
        last = f;
        if (f > Inner::ZJAZD_FRAME) {
            EXPECT_NE(inner().y(), lastY) << f;
        }
        lastY = inner().y();
        if (inner().field->y() == fieldY) restoredAt.push_back(f);
        if (f == Inner::LAST_FRAME) {
            EXPECT_TRUE(outOfView());
        }
    }
    // Only these two frames restore the text. Frame 1 passes through the loop too and is not among
    // them.
    EXPECT_EQ(restoredAt, (std::vector<int>{31, 42}));
    EXPECT_TRUE(outOfView());
    EXPECT_FALSE(inner().isPlaying());
}

TEST_F(PopupTest, ThePanelIsCentredAndScaledWithTheStage) {
    struct Case {
        int w, h;
        double scale;
    };
    // 1024 x 768 is the telling case: the width gives 0.8 and the height would give about 1.07, so
    // this row shows that the width sets the scale while the panel stays centred in the height.
    for (const Case& c : {Case{1280, 720, 1}, Case{1920, 1080, 1.5}, Case{1024, 768, 0.8}}) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        start(c.w, c.h);
        popup().show(std::nullopt, nullptr, std::make_shared<Card>());
        ASSERT_TRUE(runUntil([&] { return openIdle(); }));
        EXPECT_DOUBLE_EQ(inner().scaleX(), c.scale);
        platform::Point centre = centreOf(*inner().panel);
        EXPECT_NEAR(centre.x, c.w / 2.0, 1);
        EXPECT_NEAR(centre.y, c.h / 2.0, 1);
        platform::Rect closeBox = inner().close->boundsInParent();
        // Both boxes are in the panel clip's coordinates, so they compare directly at any scale.
        // One unit comes off the far edges so that a button flush with the panel's edge still
        // counts.
        platform::Rect panelBox = inner().panel->boundsInParent();
        EXPECT_TRUE(panelBox.contains(closeBox.x, closeBox.y) &&
                    panelBox.contains(closeBox.right() - 1, closeBox.bottom() - 1));
        // The backdrop is as large as the stage itself and does not take the panel's scale.
        EXPECT_DOUBLE_EQ(popup().bg->width(), c.w);
        EXPECT_DOUBLE_EQ(popup().bg->height(), c.h);
    }
}

TEST_F(PopupTest, FullBackgroundCoversTheStageThroughEveryResize) {
    auto cream = std::make_shared<pimko::FullBackground>(0xFFF8E7);
    auto covers = [&](double w, double h) {
        platform::Rect r = cream->globalMatrix().apply(cream->localBounds());
        return r.x <= 0 && r.y <= 0 && r.right() >= w && r.bottom() >= h;
    };
    // It has no parent yet, so its size has to come from the stage's figures and not from being
    // added.
    EXPECT_TRUE(covers(1280, 720));  // from construction
    ASSERT_EQ(cream->fill->graphics.fills().size(), 1u);
    EXPECT_EQ(cream->fill->graphics.fills()[0].color, 0xFFF8E7u);
    EXPECT_EQ(pimko::FullBackground().color(), 0x000000u);

    auto holder = std::make_shared<platform::Container>();
    // Away from the stage's corner, the background has to reach back by 100 and 50 to go on
    // covering it.
    holder->setPosition(100, 50);
    main_->addChild(holder);
    holder->addChild(cream);
    EXPECT_TRUE(covers(1280, 720));
    // Each size is applied to the same object: larger, then narrower but taller, then larger
    // again. That shows it answers each resize and not just the first.
    for (auto [w, h] : {std::pair{1600, 900}, std::pair{800, 1280}, std::pair{2560, 1440}}) {
        stage().resize(w, h);
        EXPECT_TRUE(covers(w, h)) << w << "x" << h;
        EXPECT_TRUE(popup().bg->width() >= w && popup().bg->height() >= h) << w << "x" << h;
        wait(1000);  // long past the time a self-scaling piece stops listening
    }
}

}  // namespace
