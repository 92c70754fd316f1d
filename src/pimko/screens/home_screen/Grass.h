#pragma once
#include <string>

#include "pimko/screens/home_screen/Sliding.h"
#include "pimko/toolkit/utils/Resizer.h"
#include "platform/display/Bitmap.h"

namespace pimko {

// A grass strip: in view by day on the home screen, and always elsewhere.
class Grass : public Sliding<ResizerSprite> {
public:
    std::string className() const override { return "Grass"; }

protected:
    // symbol: two frames, 1 by day and 2 by night.
    explicit Grass(const std::string& symbol);
    bool belongs() const override;

private:
    std::shared_ptr<platform::Bitmap> art_;
};

class GrassLeft : public Grass {
public:
    GrassLeft();
    std::string className() const override { return "GrassLeft"; }
};

class GrassRight : public Grass {
public:
    GrassRight();
    std::string className() const override { return "GrassRight"; }
};

}  // namespace pimko
