#pragma once
#include <memory>
#include <string>

#include "pimko/screens/home_screen/Sliding.h"
#include "pimko/toolkit/utils/Resizer.h"
#include "platform/display/Bitmap.h"
#include "platform/display/Clip.h"

namespace pimko {

class PimkoMain;

// By night, top right: a slowly turning planet and a rocket that floats by
// it on a flickering flame.
class PlanetRocket : public Sliding<Resizer> {
public:
    PlanetRocket();
    std::string className() const override { return "PlanetRocket"; }

    std::shared_ptr<platform::Clip> rocket, planet;
    // The rocket's picture and the planet's, as their clips hold them.
    std::shared_ptr<platform::Bitmap> vid, flv;
    PimkoMain* main = nullptr;

    void begin();
    void end();

    static constexpr int FRAMES = 120;  // one float of the rocket

protected:
    bool belongs() const override { return Config::CURRENT_DAYTIME == Config::NIGHT; }
    void frameEntered(int frame) override;
};

}  // namespace pimko
