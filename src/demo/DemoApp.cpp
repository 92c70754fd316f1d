/*
 * Puts up one scene laid out in a 1280 by 720 design space, where tapping a character raises a
 * count that is stored at once. DemoApp::start opens the store first, because the scene's
 * constructor reads the saved count from it, then adds the scene to the stage and starts it. From
 * there the scene runs on events: clicks, a drag, stage resizes and tweens. The pictures, sound
 * and font it uses are named again in the required lists below.
 */
#include "demo/DemoApp.h"

#include <nlohmann/json.hpp>

#include "platform/Context.h"
#include "platform/display/Bitmap.h"
#include "platform/display/Clip.h"
#include "platform/display/TextField.h"
#include "platform/sound/SoundLibrary.h"
#include "platform/store/KeyValueStore.h"

namespace demo {

using namespace platform;

namespace {

// Pimko's idle loop: two seconds of breathing with a blink at the end,
// drawn by four frames of art.
class IdlePimko : public Clip {
public:
    IdlePimko() : Clip("demo_pimko") {
        name = "pimko";
        setTotalFrames(60);
        addLabel("idle", 1);
        addLabel("breathe", 21);
        addLabel("blink", 57);
        buttonMode = true;
        mouseChildren = false;
    }
    std::string className() const override { return "IdlePimko"; }

protected:
    // The picture changes at frames 21, 41 and 57. The labels "breathe" and "blink" mark the first
    // and last of these, so shift them together.
    void frameEntered(int f) override { art()->setFrame(f <= 20 ? 1 : f <= 40 ? 2 : f <= 56 ? 3 : 4); }
};

class Star : public Clip {
public:
    Star() : Clip("demo_star") {
        name = "star";
        setTotalFrames(24);
        mouseEnabled = false;
    }
    std::string className() const override { return "Star"; }

protected:
    // Integer division gives each of the four pictures six frames: frame 6 gives 5 / 6 + 1 = 1,
    // frame 7 gives 2 and frame 24 gives 4.
    void frameEntered(int f) override { art()->setFrame((f - 1) / 6 + 1); }
};

}  // namespace

class DemoScene : public Clip {
public:
    explicit DemoScene(KeyValueStore* store) : store_(store) {
        name = "demo";
        stop();
        backdrop_ = Bitmap::fromSymbol("demo_backdrop");
        backdrop_->name = "backdrop";
        backdrop_->mouseEnabled = false;
        addChild(backdrop_);

        title_ = std::make_shared<TextField>();
        title_->name = "title";
        title_->setFormat("Comfortaa-Bold", 64, 0x2E5E8C, "center");
        title_->setBox(1280, 90);
        title_->setText("Pimko");
        title_->setY(24);
        addChild(title_);

        counter_ = std::make_shared<TextField>();
        counter_->name = "counter";
        counter_->setFormat("Comfortaa-Bold", 36, 0x3D3B8E, "center");
        counter_->setBox(1280, 50);
        counter_->setY(110);
        addChild(counter_);

        star_ = std::make_shared<Star>();
        star_->setPosition(120, 200);
        addChild(star_);

        pimko_ = std::make_shared<IdlePimko>();
        pimko_->setPosition(480, 330);
        addChild(pimko_);
        pimko_->addEventListener(events::CLICK, [this](Event&) { tapped(); });

        ball_ = Bitmap::fromSymbol("demo_ball");
        ball_->name = "ball";
        ball_->buttonMode = true;
        ball_->setPosition(900, 520);
        addChild(ball_);
        // The drag keeps x in 0 to 1140 and y in 440 to 580, which leaves 140 units clear at the
        // right and bottom edges.
        ball_->addEventListener(events::MOUSE_DOWN, [this](Event&) {
            // Anywhere on the lower meadow.
            ball_->startDrag(false, Rect{0, 440, 1280 - 140, 720 - 140 - 440});
        });

        auto& stage = Context::current().stage();
        // Heard on the stage, not the ball, so a release ends the drag wherever the pointer is.
        stage.addEventListener(events::MOUSE_UP, [this](Event&) { ball_->stopDrag(); });
        stage.addEventListener(events::RESIZE, [this](Event&) { layout(); });

        if (SoundLibrary* s = Context::current().sound()) s->group("demo").registerSound("pop", "demo_pop");
        const auto& rec = store_->data();
        // A missing or non-integer value leaves the count at 0. The checks come first because
        // get<int>() throws on a string.
        if (rec.contains("taps") && rec["taps"].is_number_integer()) taps_ = rec["taps"].get<int>();
        showCount();
    }

    std::string className() const override { return "DemoScene"; }
    int taps() const { return taps_; }

    void start() {
        layout();
        floatStar(true);
    }

private:
    // The width sets the scale, and the backdrop grows to fill any height left over. A 1024 by 768
    // stage gives k = 0.8 and cover = 768 / 576 = 1.33, so x = -213 keeps the wider backdrop
    // centred.
    void layout() {
        auto& stage = Context::current().stage();
        double k = stage.stageWidth() / 1280.0;
        setScale(k);
        // Cover the stage whatever its shape.
        double cover = std::max(1.0, stage.stageHeight() / (720.0 * k));
        backdrop_->setScale(cover);
        backdrop_->setX((1280 - 1280 * cover) / 2);
    }

    // The completion callback of one leg starts the next the other way, so the drift has no end of
    // its own.
    void floatStar(bool right) {
        tweenTo(*star_, {{"x", right ? 1040.0 : 120.0}, {"y", right ? 170.0 : 220.0}}, 4.0, "",
                [this, right] { floatStar(!right); });
    }

    void tapped() {
        ++taps_;
        showCount();
        store_->data()["taps"] = taps_;
        store_->flush();
        if (SoundLibrary* s = Context::current().sound())
            if (Sound* pop = s->group("demo").sound("pop")) pop->play(0.7);
        // A little squash, springing back.
        pimko_->setScaleY(0.88);
        // Moves the top down by what the squash takes off, 38.4 units, so the bottom edge stays at
        // 368.4 + 320 * 0.88 = 650. The tween returns both values together.
        pimko_->setY(330 + 320 * 0.12);
        tweenTo(*pimko_, {{"scaleY", 1.0}, {"y", 330.0}}, 0.5, "easeOutQuart");
        pimko_->gotoAndPlay("blink");
    }

    void showCount() { counter_->setText("Dotknięcia: " + std::to_string(taps_)); }

    KeyValueStore* store_;
    int taps_ = 0;
    std::shared_ptr<Bitmap> backdrop_, ball_;
    std::shared_ptr<TextField> title_, counter_;
    std::shared_ptr<Clip> star_, pimko_;
};

DemoApp::DemoApp() = default;
DemoApp::~DemoApp() = default;

std::vector<std::string> DemoApp::requiredSymbols() const {
    return {"demo_backdrop", "demo_pimko", "demo_star", "demo_ball"};
}
std::vector<std::string> DemoApp::requiredSounds() const { return {"demo_pop"}; }
std::vector<std::string> DemoApp::requiredFonts() const { return {"Comfortaa-Bold"}; }

void DemoApp::start(Context& ctx) {
    std::vector<std::string> warnings;
    store_ = KeyValueStore::open(ctx.dataDir(), storeName(), &warnings);
    scene_ = std::make_shared<DemoScene>(store_.get());
    ctx.stage().addChild(scene_);
    scene_->start();
}

// Before start() there is no scene, and j is left as it is.
void DemoApp::dump(nlohmann::json& j) const {
    if (scene_) j["demo"] = {{"taps", scene_->taps()}};
}

}  // namespace demo
