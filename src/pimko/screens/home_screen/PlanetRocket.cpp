#include "pimko/screens/home_screen/PlanetRocket.h"

#include <cmath>

#include "pimko/PimkoMain.h"

namespace pimko {

namespace {
constexpr double kPi = 3.14159265358979;

// The planet turns once every 24 s.
class PlanetClip : public platform::Clip {
public:
    static constexpr int FRAMES = 720;
    std::shared_ptr<platform::Bitmap> flv;
    PlanetClip() {
        name = "planet";
        flv = platform::Bitmap::fromSymbol("planet");
        flv->name = "flv";
        addChild(flv);
        // The shade stays put while the planet turns under it.
        addChild(platform::Bitmap::fromSymbol("planet_shade"));
        setTotalFrames(FRAMES);
    }
    std::string className() const override { return "Clip"; }

protected:
    void frameEntered(int frame) override { flv->setRotation(360.0 * (frame - 1) / FRAMES); }
};

// The rocket with its flame flickering under it.
class RocketClip : public platform::Clip {
public:
    std::shared_ptr<platform::Bitmap> vid, flame;
    RocketClip() {
        name = "rocket";
        flame = platform::Bitmap::fromSymbol("rocket_flame");
        flame->name = "flame";
        flame->setY(86);
        addChild(flame);
        vid = platform::Bitmap::fromSymbol("rocket");
        vid->name = "vid";
        addChild(vid);
        setTotalFrames(12);
    }
    std::string className() const override { return "Clip"; }

protected:
    void frameEntered(int frame) override {
        static constexpr int kFlame[] = {1, 1, 2, 2, 3, 3, 2, 2, 1, 3, 2, 3};
        flame->setFrame(kFlame[(frame - 1) % 12]);
        flame->setScaleY(0.9 + 0.1 * ((frame * 7) % 5) / 4.0);
    }
};
}  // namespace

PlanetRocket::PlanetRocket() {
    name = "planet_rocket";
    mouseChildren = false;
    mouseEnabled = false;
    auto p = std::make_shared<PlanetClip>();
    p->setPosition(250, 110);
    planet = p;
    auto r = std::make_shared<RocketClip>();
    r->setPosition(30, 130);
    r->setRotation(20);
    rocket = r;
    addChild(planet);
    addChild(rocket);
    setTotalFrames(FRAMES);
    // Authored in the top right corner of the design stage.
    setPosition(760, 90);
    options["align_top"] = true;
    options["align_right"] = true;
    gotoAndStop(1);
    addEventListener(platform::events::ADDED_TO_STAGE, [this](platform::Event&) {
        main = dynamic_cast<PimkoMain*>(root());
        vid = static_cast<RocketClip*>(rocket.get())->vid;
        flv = static_cast<PlanetClip*>(planet.get())->flv;
        vid->smoothing = true;
        flv->smoothing = true;
        // They turn all the time, the planet round and the rocket (and its
        // flame) to and fro.
        vid->turns = true;
        flv->turns = true;
        static_cast<RocketClip*>(rocket.get())->flame->turns = true;
        end();
    });
}

void PlanetRocket::frameEntered(int frame) {
    // The rocket floats up and down beside the planet.
    double phase = 2 * kPi * (frame - 1) / FRAMES;
    rocket->setY(130 + 14 * std::sin(phase));
    rocket->setRotation(20 + 4 * std::cos(phase));
}

void PlanetRocket::begin() {
    gotoAndPlay(1);
    rocket->gotoAndPlay(1);
    planet->gotoAndPlay(1);
}

void PlanetRocket::end() {
    gotoAndStop(1);
    rocket->gotoAndStop(1);
    planet->gotoAndStop(1);
}

}  // namespace pimko
