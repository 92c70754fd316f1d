// Every screen in play, drawn frame by frame only where it changed onto a
// picture kept from frame to frame, as the software window draws it: at
// every few frames that picture must be, pixel for pixel, the stage drawn
// whole. Two stage sizes, with the screens' own animations and some play.
#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "WholeApp.h"
#include "pimko/layout/Background.h"
#include "pimko/layout/Popup.h"
#include "pimko/screens/JumperScreen.h"
#include "pimko/screens/jumper/B2DContainer.h"
#include "pimko/screens/jumper/BitmapLetter.h"
#include "pimko/screens/HomeScreen.h"
#include "pimko/screens/home_screen/CenteredButtons.h"
#include "pimko/screens/home_screen/Pimko.h"
#include "pimko/screens/home_screen/PlanetRocket.h"
#include "pimko/screens/home_screen/Sky.h"
#include "pimko/screens/home_screen/Tickler.h"
#include "pimko/screens/home_screen/tickler/Feather.h"
#include "platform/display/DamageDrawer.h"
#include "platform/display/TextField.h"
#include "platform/driver/Canvas.h"

namespace {

using platform::Point;

struct Size {
    int w, h;
};

class DamageScreens : public WholeApp, public testing::WithParamInterface<Size> {
protected:
    static constexpr const char* kDay = "2026-12-23T12:00:00";
    static constexpr const char* kNight = "2026-12-23T22:00:00";

    void begin(const char* clock) {
        const Size s = GetParam();
        start(s.w, s.h, clock);
        kept_ = std::make_unique<platform::Canvas>(s.w, s.h);
        whole_ = std::make_unique<platform::Canvas>(s.w, s.h);
        drawer_.setEnabled(true);
        drawer_.setOutline(false);
    }
    void TearDown() override {
        // The pictures go before the renderers that hold their textures.
        stop();
        kept_.reset();
        whole_.reset();
    }
    pimko::HomeScreen& home() { return *std::static_pointer_cast<pimko::HomeScreen>(main().screen("home_screen")); }

    // `frames` frames, each drawn where it changed; `act` runs before frame
    // i; every `every` frames the picture is held against a whole redraw.
    void play(const std::string& what, int frames, const std::function<void(int)>& act = nullptr, int every = 5) {
        const Size s = GetParam();
        for (int i = 0; i < frames; ++i) {
            if (act) act(i);
            ctx_->scheduler().advanceFrame();
            drawer_.draw(ctx_->stage(), kept_->renderer());
            partial_ += drawer_.lastArea() < static_cast<long long>(s.w) * s.h;
            cleared_.push_back(drawer_.lastCleared());
            if (i % every != every - 1) continue;
            platform::renderStage(ctx_->stage(), whole_->renderer());
            long diff = differing(s.w, s.h);
            if (diff) {
                auto base = std::filesystem::temp_directory_path() /
                            ("pimko-damage-" + what + "-" + std::to_string(s.w) + "-" + std::to_string(i));
                kept_->savePng(base.string() + "-kept.png", s.w, s.h, nullptr);
                whole_->savePng(base.string() + "-whole.png", s.w, s.h, nullptr);
            }
            ASSERT_EQ(diff, 0) << what << " at " << s.w << "x" << s.h << ", frame " << i
                               << ": pixels differ from a whole redraw (pictures in /tmp/pimko-damage-" << what << "-*)";
        }
    }
    long differing(int w, int h) {
        SDL_RenderFlush(kept_->renderer().sdl());
        SDL_RenderFlush(whole_->renderer().sdl());
        const SDL_Surface* a = kept_->surface();
        const SDL_Surface* b = whole_->surface();
        long n = 0;
        for (int y = 0; y < h; ++y) {
            auto* ra = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(a->pixels) + y * a->pitch);
            auto* rb = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(b->pixels) + y * b->pitch);
            for (int x = 0; x < w; ++x) n += (ra[x] | 0xff000000u) != (rb[x] | 0xff000000u);
        }
        return n;
    }
    // A press, a few moves and a release, at points spread over the stage.
    std::function<void(int)> scribbles(int period) {
        return [this, period](int i) {
            const Size s = GetParam();
            auto& st = ctx_->stage();
            int k = i / period, phase = i % period;
            double x = s.w * (0.15 + 0.7 * ((k * 37) % 100) / 100.0), y = s.h * (0.2 + 0.6 * ((k * 61) % 100) / 100.0);
            if (phase == 0) st.pointerDown(x, y);
            else if (phase < 4) st.pointerMove(x + phase * s.w * 0.02, y);
            else if (phase == 4) st.pointerUp(x + phase * s.w * 0.02, y);
        };
    }

    std::unique_ptr<platform::Canvas> kept_, whole_;
    platform::DamageDrawer drawer_;
    int partial_ = 0;  // frames drawn in part
    std::vector<long long> cleared_;  // pixels cleared at each frame
};

TEST_P(DamageScreens, HomeByDayAndByNight) {
    for (const char* clock : {kDay, kNight}) {
        begin(clock);
        // The credits, the home screen's arrival and its animations.
        play(clock == kDay ? "home-day" : "home-night", 12 * 30, nullptr, 6);
        if (HasFatalFailure()) return;
        // The home screen draws over its opaque sky: nothing is cleared first.
        long long cleared = 0;
        for (std::size_t i = cleared_.size() - 30; i < cleared_.size(); ++i) cleared += cleared_[i];
        EXPECT_EQ(cleared, 0) << clock << ": pixels cleared in the last second";
    }
    EXPECT_GT(partial_, 200) << "most frames are drawn in part";
}

// By night the sky's stars glint one by one: with the character and the
// rocket held out of the way, a frame redraws only a small part of the
// stage.
TEST_P(DamageScreens, NightSkyRedrawsLittle) {
    const Size s = GetParam();
    begin(kNight);
    play("home-night-settle", 12 * 30, nullptr, 30);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(home().stars->visible());
    home().pimko_night->setVisible(false);
    home().planet_rocket->setVisible(false);
    play("home-night-still", 2, nullptr, 1);
    if (HasFatalFailure()) return;
    const double stage = static_cast<double>(s.w) * s.h;
    double sum = 0, most = 0;
    constexpr int kFrames = 20 * 30;
    int idle = 0;
    for (int i = 0; i < kFrames; ++i) {
        ctx_->scheduler().advanceFrame();
        const auto& rects = drawer_.draw(ctx_->stage(), kept_->renderer());
        idle += rects.empty();
        sum += drawer_.lastArea() / stage;
        most = std::max(most, drawer_.lastArea() / stage);
    }
    EXPECT_LT(idle, kFrames / 10) << "the stars go on glinting";
    EXPECT_LT(sum / kFrames, 0.05) << "mean share of the stage redrawn by night";
    EXPECT_LT(most, 0.12) << "largest share of the stage redrawn in one frame by night";
}

TEST_P(DamageScreens, Tickle) {
    begin(kDay);
    waitUntil(kHomeShown + 3000);
    tap(*home().centered_buttons->btn_tickler);
    play("tickle-start", 40);
    if (HasFatalFailure()) return;
    // The feather stroked over the belly, left and right.
    auto& feather = *home().tickler->feather;
    Point grip = feather.localToGlobal({60, 40});
    ctx_->stage().pointerDown(grip.x, grip.y);
    play("tickle", 150, [&](int i) {
        double dx = (i % 20 < 10 ? -1 : 1) * GetParam().w * 0.012;
        grip.x += dx;
        ctx_->stage().pointerMove(grip.x, grip.y);
    });
    ctx_->stage().pointerUp(grip.x, grip.y);
    EXPECT_GT(partial_, 100);
}

TEST_P(DamageScreens, GameScreens) {
    for (const char* game : {"catcher", "memory", "jumper"}) {
        begin(kDay);
        waitUntil(kHomeShown + 1000);
        main().navigate(game);
        // The way in, the intro and the count, then play.
        play(std::string(game) + "-intro", 8 * 30, nullptr, 8);
        if (HasFatalFailure()) return;
        play(game, 6 * 30, scribbles(9), 4);
        if (HasFatalFailure()) return;
    }
    EXPECT_GT(partial_, 300);
}

// Behind a game whose backdrop covers the stage the app-wide background is
// not drawn; the stage looks the same as with it, and it is back, drawn
// where it changed, on the way home and across a change of daytime.
TEST_P(DamageScreens, GamesCoverTheBackgroundAndGoHome) {
    const Size s = GetParam();
    for (const char* game : {"catcher", "memory", "jumper"}) {
        for (const char* later : {kDay, kNight}) {
            begin(kDay);
            waitUntil(kHomeShown + 1000);
            main().navigate(game);
            const std::string what = std::string(game) + (later == kDay ? "-day" : "-night");
            play(what + "-in", 8 * 30, scribbles(9), 4);
            if (HasFatalFailure()) return;
            ASSERT_FALSE(main().bg->visible()) << what << ": covered by the game";
            platform::renderStage(ctx_->stage(), kept_->renderer());
            main().bg->setVisible(true);
            platform::renderStage(ctx_->stage(), whole_->renderer());
            EXPECT_EQ(differing(s.w, s.h), 0) << what << ": the game covers the whole stage";
            drawer_.draw(ctx_->stage(), kept_->renderer());
            play(what + "-covered", 2, nullptr, 1);
            if (HasFatalFailure()) return;
            ASSERT_FALSE(main().bg->visible());
            if (later == kNight) {
                ctx_->clock().setLocalIso(kNight);
                play(what + "-dusk", 4 * 30, nullptr, 3);
                if (HasFatalFailure()) return;
            }
            main().navigate("home");
            EXPECT_TRUE(main().bg->visible()) << what << ": shown as the game begins to fade";
            play(what + "-home", 5 * 30, nullptr, 1);
            if (HasFatalFailure()) return;
            EXPECT_TRUE(main().bg->visible());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, DamageScreens, testing::Values(Size{1280, 720}, Size{800, 480}),
                         [](const testing::TestParamInfo<Size>& i) {
                             return std::to_string(i.param.w) + "x" + std::to_string(i.param.h);
                         });

}  // namespace

namespace {

// With no room for pictures nothing shows, a hidden screen (and the credits,
// once over) keeps none of its own; shown again, it draws them anew.
class HiddenScreens : public WholeApp {
protected:
    bool holds(const std::string& symbol) {
        for (auto& [name, bytes] : ctx_->symbols().largest(100000))
            if (name.rfind(symbol + "-", 0) == 0) return true;
        return false;
    }
    void frames(platform::Canvas& c, int n) {
        for (int i = 0; i < n; ++i) {
            ctx_->scheduler().advanceFrame();
            drawer_.draw(ctx_->stage(), c.renderer());
        }
    }
    platform::DamageDrawer drawer_;
};

TEST_F(HiddenScreens, LetGoOfTheirPicturesAndDrawThemAgainWhenShown) {
    start(1280, 720, "2026-12-23T12:00:00");
    {
        platform::Canvas canvas(1280, 720);
        frames(canvas, 60);
        ASSERT_TRUE(holds("intro_qal_logo")) << "the credits show their logo";
        frames(canvas, 11 * 30);
        ctx_->symbols().setBudget(0);
        ASSERT_TRUE(holds("logo_home")) << "the home screen shows its title";
        EXPECT_FALSE(holds("intro_qal_logo")) << "the credits are over";
        main().navigate("catcher");
        frames(canvas, 4 * 30);
        EXPECT_TRUE(holds("catcher_background"));
        EXPECT_FALSE(holds("logo_home")) << "the hidden home screen's title";
        main().navigate("home");
        frames(canvas, 4 * 30);
        EXPECT_TRUE(holds("logo_home")) << "drawn again on the way back";
        EXPECT_FALSE(holds("catcher_background")) << "the hidden catcher screen's";
        // The pictures go before the renderer that holds their textures.
        stop();
    }
}

TEST_F(HiddenScreens, TheClosedPopupLetsGoOfItsPanelAndShowsItAgainWithTheNextMessage) {
    start(1280, 720, "2026-12-23T12:00:00");
    {
        platform::Canvas canvas(1280, 720);
        frames(canvas, 12 * 30);
        ctx_->symbols().setBudget(0);
        main().navigate("catcher");
        frames(canvas, 2 * 30);
        ASSERT_TRUE(main().popup->visible()) << "the count before the game";
        EXPECT_TRUE(holds("popup_panel"));
        frames(canvas, 6 * 30);
        ASSERT_FALSE(main().popup->visible()) << "the game runs";
        EXPECT_FALSE(holds("popup_panel")) << "behind the running game";
        // The exit button's question brings the panel back.
        main().popup->show("Pytanie", nullptr);
        frames(canvas, 2 * 30);
        EXPECT_TRUE(holds("popup_panel")) << "drawn again for the next message";
        stop();
    }
}

TEST_F(HiddenScreens, JumperLettersKeepOnlyTheirOnePictureAndDrawAlikeWhenItIsMadeAgain) {
    start(1280, 720, "2026-12-23T12:00:00");
    {
        platform::Canvas canvas(1280, 720), again(1280, 720);
        frames(canvas, 12 * 30);
        main().navigate("jumper");
        frames(canvas, 10 * 30);
        auto jumper = std::dynamic_pointer_cast<pimko::JumperScreen>(main().screen("jumper_screen"));
        ASSERT_TRUE(jumper && jumper->b2d);
        const auto& letters = jumper->b2d->letters;
        ASSERT_EQ(letters.size(), 32u);
        int texts = 0;
        for (auto& l : letters)
            for (auto& c : l->children())
                if (auto t = std::dynamic_pointer_cast<platform::TextField>(c)) {
                    ++texts;
                    EXPECT_FALSE(t->rasterised()) << l->letter << ": only the letter's one picture stays";
                }
        EXPECT_EQ(texts, 32 * 9) << "the letter and its outline";
        // Made again from the texts (as a lost device or a new size makes
        // it), every letter draws as before.
        platform::renderStage(ctx_->stage(), canvas.renderer());
        for (auto& l : letters) l->releasePictures();
        platform::renderStage(ctx_->stage(), again.renderer());
        const SDL_Surface *a = canvas.surface(), *b = again.surface();
        int differ = 0;
        for (int y = 0; y < a->h; ++y)
            differ += std::memcmp(static_cast<const Uint8*>(a->pixels) + y * a->pitch,
                                  static_cast<const Uint8*>(b->pixels) + y * b->pitch, a->w * 4) != 0;
        EXPECT_EQ(differ, 0) << "rows that differ";
        for (auto& l : letters)
            for (auto& c : l->children())
                if (auto t = std::dynamic_pointer_cast<platform::TextField>(c)) {
                    EXPECT_FALSE(t->rasterised());
                }
        stop();
    }
}

TEST_F(HiddenScreens, TheBackgroundLetsGoOfItsPictureBehindAGame) {
    start(1280, 720, "2026-12-23T12:00:00");
    {
        platform::Canvas canvas(1280, 720);
        frames(canvas, 12 * 30);
        ctx_->symbols().setBudget(0);
        ASSERT_TRUE(holds("background_day")) << "the home screen shows the sky";
        main().navigate("jumper");
        frames(canvas, 4 * 30);
        EXPECT_TRUE(holds("jumper_trees_left")) << "the jumper game shows its trees";
        EXPECT_FALSE(holds("background_day")) << "behind the jumper game";
        main().navigate("home");
        frames(canvas, 1);
        EXPECT_TRUE(holds("background_day")) << "drawn again as the game fades out";
        frames(canvas, 4 * 30);
        main().navigate("catcher");
        frames(canvas, 4 * 30);
        EXPECT_FALSE(holds("background_day")) << "behind the catcher game";
        stop();
    }
}

}  // namespace
