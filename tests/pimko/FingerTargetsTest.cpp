// What a child taps or drags takes presses on about 1.5 cm at the device's
// density, measured from the hit areas the dump shows, on every screen.
#include <algorithm>
#include <functional>
#include <map>
#include <set>

#include "WholeApp.h"
#include "platform/display/Container.h"
#include "platform/driver/Dump.h"

namespace {

using platform::Rect;

// One object that takes presses, as targets() found it at that moment. hit and drawn are both
// boxes on the stage, so they can be compared side by side. object is a plain pointer that owns
// nothing: it identifies the target when compared with what hitTarget returns, and it must not
// outlive the app run it was taken from.
struct Target {
    std::string path;
    Rect hit, drawn;
    platform::DisplayObject* object = nullptr;
};

// The comparisons are strict, so boxes that merely share an edge do not overlap: x from 0 to 10
// and x from 10 to 20 gives false. Neighbouring hit areas may therefore meet at a common border.
bool overlap(const Rect& a, const Rect& b) {
    return a.x < b.right() && b.x < a.right() && a.y < b.bottom() && b.y < a.bottom();
}

class FingerTargets : public WholeApp {
protected:
    // Depends on dpi_ at the time of the call, so a test sets the density before it measures
    // anything. At 254 dpi one centimetre is 100 px.
    double fingerPx() const { return dpi_ / 2.54 * pimko::Config::FINGER_CM; }
    // The inverse conversion, used for failure messages; the checks themselves compare pixels.
    double cm(double px) const { return px / dpi_ * 2.54; }

    nlohmann::json dump() { return platform::dumpState(*ctx_, *app_); }
    // Throws with the path in the message when nothing is found, so a missing object names itself
    // instead of ending in a null dereference.
    platform::DisplayObject& at(const std::string& path) {
        auto o = main().find(path);
        if (!o) throw std::runtime_error("no " + path);
        return *o;
    }

    // Every object that takes presses now, with its hit area from the dump
    // and its drawing's box on the stage.
    std::map<std::string, Target> targets() {
        std::map<std::string, Target> out;
        // Goes down the dumped tree and builds dotted paths. The root is entered with an empty
        // path and its name is left out, so paths start at its children, as at() expects them:
        // "popup", then "popup.inner".
        std::function<void(const nlohmann::json&, const std::string&)> walk = [&](const nlohmann::json& n,
                                                                                 const std::string& path) {
            // An object with no hit entry, or a null one, is not a target, but its children are
            // still visited below, since they may take presses themselves.
            if (n.contains("hit") && !n["hit"].is_null()) {
                Target t;
                t.path = path;
                const auto& h = n["hit"];
                t.hit = {h["x"].get<double>(), h["y"].get<double>(), h["width"].get<double>(),
                         h["height"].get<double>()};
                t.object = &at(path);
                // Local bounds are in the object's own coordinates; the global matrix brings them
                // onto the stage, where the dump's hit area is measured.
                t.drawn = t.object->globalMatrix().apply(t.object->localBounds());
                out[path] = t;
            }
            for (const auto& c : n["children"]) {
                std::string name = c["name"].get<std::string>();
                walk(c, path.empty() ? name : path + "." + name);
            }
        };
        walk(dump()["tree"], "");
        return out;
    }

    // The screens a child plays, each with the targets it needs there.
    void playThrough(const std::function<void(const std::string&, const std::vector<std::string>&)>& check) {
        start(ctx_w_, ctx_h_, "2026-12-23T12:00:00");
        waitUntil(10500);  // the credits are gone
        check("home by day", {"home_screen.btn_settings", "home_screen.centered_buttons.btn_catcher",
                              "home_screen.centered_buttons.btn_tickler", "home_screen.centered_buttons.btn_jumper"});
        tap(at("home_screen.btn_settings"));
        wait(1500);
        const std::string panel = "popup.inner.custom_content.popup_settings";
        check("settings", {"popup.inner.close", panel + ".bg", panel + ".game", panel + ".exit"});
        tap(at(panel + ".exit"));
        wait(300);
        check("exit confirmation", {"popup.inner.close", panel + ".confirm.yes", panel + ".confirm.no"});
        tap(at("popup.inner.close"));
        wait(2000);
        tap(at("home_screen.centered_buttons.btn_tickler"));
        wait(1500);
        check("tickle game", {"home_screen.tickler.feather", "home_screen.btn_prev", "home_screen.btn_settings"});
        tap(at("home_screen.btn_prev"));
        wait(1000);
        tap(at("home_screen.centered_buttons.btn_catcher"));
        wait(6000);
        check("catcher", {"catcher_screen.bowl", "catcher_screen.btn_prev"});
        tap(at("catcher_screen.btn_prev"));
        wait(2000);
        tap(at("home_screen.centered_buttons.btn_jumper"));
        wait(12000);
        check("jumper", {"jumper_screen.b2d.pimko", "jumper_screen.btn_prev"});

        start(ctx_w_, ctx_h_, "2026-12-23T20:00:00");
        waitUntil(10500);
        check("home by night", {"home_screen.pimko_night.btn_memory", "home_screen.centered_buttons.btn_memory"});
        tap(at("home_screen.centered_buttons.btn_memory"));
        wait(6000);
        std::vector<std::string> cards = {"memory_screen.btn_prev"};
        for (int i = 1; i <= 16; ++i) cards.push_back("memory_screen.holder.card_" + std::to_string(i));
        check("memory", cards);
    }

    // No press meant for one target lands on another: 1 px inside each side
    // of a drawing, the press goes to that target or to something drawn
    // over it, never to a neighbour.
    void expectNoStealing(const std::map<std::string, Target>& all) {
        for (const auto& [path, t] : all) {
            const Rect& d = t.drawn;
            const platform::Point edges[] = {{d.x + 1, d.y + d.h / 2}, {d.right() - 1, d.y + d.h / 2},
                                             {d.x + d.w / 2, d.y + 1}, {d.x + d.w / 2, d.bottom() - 1}};
            for (const auto& p : edges) {
                platform::DisplayObject* got = ctx_->stage().hitTarget(p.x, p.y);
                // Targets whose drawings overlap are left out, because there the press may rightly
                // go to the one on top. A press that reaches no listed target matches nothing here
                // and passes.
                for (const auto& [other, o] : all)
                    if (other != path && got == o.object && !overlap(o.drawn, t.drawn))
                        ADD_FAILURE() << other << " takes a press at " << p.x << "," << p.y << " on " << path;
            }
        }
    }

    int ctx_w_ = 1280, ctx_h_ = 720;
};

TEST_F(FingerTargets, EveryTargetTakesPressesOnAFingerAtPhoneDensities) {
    struct Phone {
        int w, h;
        double dpi;
    };
    // 800x480 at 233 dpi is a 4-inch phone, 1280x720 at 294 dpi a 5-inch one,
    // 2400x1080 at 405 dpi a 6.5-inch one.
    for (const Phone phone : {Phone{800, 480, 233}, Phone{1280, 720, 294}, Phone{2400, 1080, 405}}) {
        SCOPED_TRACE(std::to_string(phone.w) + "x" + std::to_string(phone.h));
        ctx_w_ = phone.w, ctx_h_ = phone.h, dpi_ = phone.dpi;
        playThrough([&](const std::string& state, const std::vector<std::string>& needed) {
            SCOPED_TRACE(state);
            auto all = targets();
            // The hundredth of a pixel taken off here, and the same margin in the comparisons
            // below, absorbs floating-point rounding.
            const double finger = fingerPx() - 0.01;
            for (const auto& path : needed) {
                auto it = all.find(path);
                // Inside a lambda this ends only the check of the current state; playThrough then
                // carries on to the next one.
                ASSERT_NE(it, all.end()) << path << " takes no presses";
                const Target& t = it->second;
                EXPECT_TRUE(t.hit.x <= t.drawn.x + 0.01 && t.hit.right() >= t.drawn.right() - 0.01 &&
                            t.hit.y <= t.drawn.y + 0.01 && t.hit.bottom() >= t.drawn.bottom() - 0.01)
                    << path << ": the hit area leaves out part of the drawing";
                // Width and height are judged separately, so a target may be long enough one way
                // and hemmed in the other.
                for (bool across : {true, false}) {
                    double len = across ? t.hit.w : t.hit.h;
                    if (len >= finger) continue;
                    // Short of a finger only where neighbours stand closer
                    // than that: on each side the area grew its full share,
                    // or reaches a neighbour's area or the stage's edge.
                    double lo = across ? t.hit.x : t.hit.y, hi = across ? t.hit.right() : t.hit.bottom();
                    double dlo = across ? t.drawn.x : t.drawn.y, dhi = across ? t.drawn.right() : t.drawn.bottom();
                    // What each side must gain if growth is split evenly. With a finger of 140 px
                    // and a drawing from 200 to 300, the share is 20 px less the margin, so the
                    // area should start at about 180 or lower and end at about 320 or higher.
                    double share = (finger - (dhi - dlo)) / 2 - 0.01;
                    double edge = across ? phone.w : phone.h;
                    bool low = lo <= 0.01 || dlo - lo >= share;
                    bool high = hi >= edge - 0.01 || hi - dhi >= share;
                    // One neighbour touching a side is enough to excuse it: if another area ends
                    // at 190 and this one starts at 190, the low side had nowhere further to go.
                    for (const auto& [other, o] : all) {
                        if (other == path) continue;
                        double olo = across ? o.hit.x : o.hit.y, ohi = across ? o.hit.right() : o.hit.bottom();
                        low |= std::abs(ohi - lo) < 0.01;
                        high |= std::abs(olo - hi) < 0.01;
                    }
                    EXPECT_TRUE(low && high) << path << " is " << cm(len) << " cm " << (across ? "wide" : "high")
                                             << " with room to spare";
                    // The 5-inch phone and larger have room for every finger.
                    EXPECT_EQ(phone.w, 800) << path << " is " << cm(len) << " cm " << (across ? "wide" : "high");
                }
            }
            // Starting b after a visits each pair once. Pairs with overlapping drawings are
            // skipped, since areas that contain their drawings must overlap too.
            for (auto a = all.begin(); a != all.end(); ++a)
                for (auto b = std::next(a); b != all.end(); ++b)
                    if (!overlap(a->second.drawn, b->second.drawn)) {
                        EXPECT_FALSE(overlap(a->second.hit, b->second.hit)) << a->first << " and " << b->first;
                    }
            expectNoStealing(all);
        });
    }
}

TEST_F(FingerTargets, APressJustOutsideADrawingWorksOnTheFivePhone) {
    dpi_ = 294;
    start(1280, 720, "2026-12-23T12:00:00");
    waitUntil(10500);
    // A point halfway between the drawing's left edge and the area's.
    auto beside = [&](const std::string& path) {
        // A copy, not a reference: the map returned by targets() is gone at the end of this
        // statement. It is measured anew at each call because the screen changes between presses.
        const Target t = targets().at(path);
        // More than 4 px of growth puts the midpoint over 2 px outside the drawing. With the area
        // at 80 and the drawing at 100, the press lands at 90.
        EXPECT_LT(t.hit.x, t.drawn.x - 4) << path << " has not grown";
        return platform::Point{(t.hit.x + t.drawn.x) / 2, t.drawn.y + t.drawn.h / 2};
    };
    auto tapAt = [&](platform::Point p) {
        ctx_->stage().pointerDown(p.x, p.y);
        wait(50);
        ctx_->stage().pointerUp(p.x, p.y);
    };
    auto popupVisible = [&] { return dump()["popup"]["visible"].get<bool>(); };

    tapAt(beside("home_screen.btn_settings"));
    wait(1500);
    ASSERT_TRUE(popupVisible()) << "the gear did not open the settings";
    const std::string panel = "popup.inner.custom_content.popup_settings";
    tap(at(panel + ".exit"));
    wait(300);
    ASSERT_TRUE(at(panel + ".confirm").visible());
    tapAt(beside(panel + ".confirm.no"));
    wait(100);
    EXPECT_FALSE(at(panel + ".confirm").visible()) << "no did not hide the confirmation";
    tapAt(beside("popup.inner.close"));
    wait(2000);
    EXPECT_FALSE(popupVisible()) << "the close button did not close the popup";

    // The feather, grabbed above its drawing, follows the finger.
    tap(at("home_screen.centered_buttons.btn_tickler"));
    wait(1500);
    auto& feather = at("home_screen.tickler.feather");
    const Target f = targets().at("home_screen.tickler.feather");
    ASSERT_LT(f.hit.y, f.drawn.y - 4);
    const double x0 = feather.x();
    const platform::Point grab{f.drawn.x + f.drawn.w / 2, (f.hit.y + f.drawn.y) / 2};
    ctx_->stage().pointerDown(grab.x, grab.y);
    ctx_->stage().pointerMove(grab.x - 60, grab.y);
    ctx_->stage().pointerUp(grab.x - 60, grab.y);
    // The finger goes 60 px to the left on the stage; a move of more than 30 in the feather's own
    // x is enough to show that it followed.
    EXPECT_LT(feather.x(), x0 - 30) << "the feather was not dragged";
    tap(at("home_screen.btn_prev"));
    wait(1000);

    // A card turns on a press in the gap beside it, and the card on the other
    // side of the gap does not.
    start(1280, 720, "2026-12-23T20:00:00");
    waitUntil(10500);
    tap(at("home_screen.centered_buttons.btn_memory"));
    wait(6000);
    const Target c1 = targets().at("memory_screen.holder.card_1");
    const Target c2 = targets().at("memory_screen.holder.card_2");
    // With a gap wider than 8 px, a press 3 px from one card is more than 5 px from the other, so
    // it is clear which card should turn.
    ASSERT_GT(c2.drawn.x - c1.drawn.right(), 8);
    tapAt({c1.drawn.right() + 3, c1.drawn.y + c1.drawn.h / 2});
    wait(100);
    // The dump is a snapshot, so it is taken again after the second press. The children count from
    // 0 while the names count from 1: cards[0] is card_1.
    auto cards = platform::dumpTree(at("memory_screen.holder"))["children"];
    EXPECT_TRUE(cards[0]["clicked"].get<bool>()) << "card_1 did not turn";
    EXPECT_FALSE(cards[1]["clicked"].get<bool>()) << "card_2 took card_1's press";
    tapAt({c2.drawn.x - 3, c2.drawn.y + c2.drawn.h / 2});
    wait(100);
    cards = platform::dumpTree(at("memory_screen.holder"))["children"];
    EXPECT_TRUE(cards[1]["clicked"].get<bool>()) << "card_2 did not turn";
}

TEST_F(FingerTargets, TabletTargetsKeepTheirDrawingsAsHitAreas) {
    // 2048x1536 at 264 dpi: a 9.7-inch tablet.
    ctx_w_ = 2048, ctx_h_ = 1536, dpi_ = 264;
    // Collects targets drawn smaller than a finger in either direction, chosen by the drawing's
    // size and not by measured growth. Being a set, it lists a target once even if several states
    // show it.
    std::set<std::string> grown;
    playThrough([&](const std::string& state, const std::vector<std::string>&) {
        SCOPED_TRACE(state);
        for (const auto& [path, t] : targets()) {
            if (t.drawn.w >= fingerPx() && t.drawn.h >= fingerPx()) {
                EXPECT_NEAR(t.hit.x, t.drawn.x, 0.01) << path;
                EXPECT_NEAR(t.hit.y, t.drawn.y, 0.01) << path;
                EXPECT_NEAR(t.hit.w, t.drawn.w, 0.01) << path;
                EXPECT_NEAR(t.hit.h, t.drawn.h, 0.01) << path;
            } else {
                grown.insert(path);
            }
        }
    });
    // Only the feather (drawn 1.4 cm high there) is smaller than a finger.
    EXPECT_EQ(grown, std::set<std::string>{"home_screen.tickler.feather"});
    // Just outside the gear's drawing is not the gear.
    start(2048, 1536, "2026-12-23T12:00:00");
    waitUntil(10500);
    const Target gear = targets().at("home_screen.btn_settings");
    // Asks only that the gear does not get the press; nothing at all, or another object, is
    // accepted.
    EXPECT_NE(ctx_->stage().hitTarget(gear.drawn.x - 3, gear.drawn.y + gear.drawn.h / 2), gear.object);
}

}  // namespace
