#pragma once
#include <vector>
#include <memory>
#include <string>

#include "pimko/toolkit/utils/Resizer.h"
#include "platform/display/Bitmap.h"
#include "platform/display/Clip.h"

namespace pimko {

// A picture on a timeline of its own that moves or glows in a loop.
class LayerClip : public platform::Clip {
public:
    // glint: steady, brightening smoothly once a loop for GLINT_FRAMES.
    enum class Motion { drift, twinkle, glint };
    LayerClip(const std::string& symbol, int frames, Motion motion, double phase, int picture = 1);
    static constexpr int GLINT_FRAMES = 48;
    static constexpr double GLINT_REST = 0.6;
    std::string className() const override { return "Clip"; }

    std::shared_ptr<platform::Bitmap> art;

protected:
    void frameEntered(int frame) override;

private:
    Motion motion_;
    double phase_;
};

// Layers of child clips, each animating on its own.
template <typename Base>
class ClipLayers : public Base {
public:
    void stopAll();
    void playAll();
};

// The day's clouds, drifting.
class Clouds : public ClipLayers<Resizer> {
public:
    Clouds();
    std::string className() const override { return "Clouds"; }
};

// The night's stars, each on its own timeline, brightening in turn: at
// any frame only a few of them change.
class Stars : public ClipLayers<Resizer> {
public:
    Stars();
    // The two fields, each star a frame of its symbol.
    static constexpr const char* FIELDS[] = {"stars_near", "stars_far"};
    std::string className() const override { return "Stars"; }
};

// Still clouds: low over the horizon at night on the home screen, along the
// top of the game screens.
class CloudsStatic : public ResizerSprite {
public:
    CloudsStatic();
    std::string className() const override { return "CloudsStatic"; }
    int initial_x = 0;
};

// The app's title, top left of the home screen.
class HomeLogo : public ResizerSprite {
public:
    HomeLogo();
    std::string className() const override { return "Logo"; }

    // Scaled with the stage as laid out, or smaller where that would reach
    // into one of `others` (boxes in the parent's coordinates): on a stage
    // wider than 16:9 the characters stand higher.
    void fitBeside(const std::vector<platform::Rect>& others);
    // The least it shrinks to: still a title.
    static constexpr double MIN_FIT = 0.4;
};

}  // namespace pimko
