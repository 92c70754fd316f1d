#include "pimko/screens/home_screen/Sky.h"

#include <algorithm>
#include <cmath>

#include "pimko/Config.h"

namespace pimko {

namespace {
constexpr double kPi = 3.14159265358979;
}

LayerClip::LayerClip(const std::string& symbol, int frames, Motion motion, double phase, int picture)
    : motion_(motion), phase_(phase) {
    name = symbol;
    art = platform::Bitmap::fromSymbol(symbol, picture);
    addChild(art);
    setTotalFrames(frames);
    frameEntered(1);
}

void LayerClip::frameEntered(int frame) {
    double t = 2 * kPi * (frame - 1) / totalFrames() + phase_;
    if (motion_ == Motion::drift) {
        art->setX(36 * std::sin(t));
    } else if (motion_ == Motion::twinkle) {
        art->setAlpha(0.55 + 0.45 * std::sin(t));
    } else {
        // Still between glints, so the sky is redrawn only where one glints;
        // sin² starts and ends with no speed: never a jump.
        double f = std::fmod(t / (2 * kPi), 1.0) * totalFrames();
        double s = f < GLINT_FRAMES ? std::sin(kPi * f / GLINT_FRAMES) : 0;
        art->setAlpha(GLINT_REST + (1 - GLINT_REST) * s * s);
    }
}

template <typename Base>
void ClipLayers<Base>::stopAll() {
    for (int i = 0; i < this->numChildren(); ++i)
        if (auto c = std::dynamic_pointer_cast<platform::Clip>(this->getChildAt(i))) c->stop();
}

template <typename Base>
void ClipLayers<Base>::playAll() {
    for (int i = 0; i < this->numChildren(); ++i)
        if (auto c = std::dynamic_pointer_cast<platform::Clip>(this->getChildAt(i))) c->play();
}

template class ClipLayers<Resizer>;

Clouds::Clouds() {
    name = "clouds";
    mouseEnabled = false;
    mouseChildren = false;
    // One slow sway every 24 s.
    addChild(std::make_shared<LayerClip>("clouds", 720, LayerClip::Motion::drift, 0));
    options["proportional_from_original"] = true;
    oversize = true;
    options["align_top"] = true;
    options["align_exact_right"] = true;
    play();
}

Stars::Stars() {
    name = "stars";
    mouseEnabled = false;
    mouseChildren = false;
    // Every star glints once in about 16 s, each on a loop of its own length
    // and at its own offset (spread by the golden ratio), so a few are always
    // brightening and no two keep step.
    int k = 0;
    for (const char* field : FIELDS) {
        auto probe = platform::Bitmap::fromSymbol(field);
        for (int i = 1; i <= probe->totalFrames(); ++i, ++k) {
            int frames = 420 + (k * 37) % 120;
            double phase = 2 * kPi * std::fmod(k * 0.6180339887, 1.0);
            addChild(std::make_shared<LayerClip>(field, frames, LayerClip::Motion::glint, phase, i));
        }
    }
    options["proportional_from_original"] = true;
    oversize = true;
    options["afterResize"] = [this] { setPosition(0, 0); };
}

CloudsStatic::CloudsStatic() {
    name = "clouds_static";
    mouseEnabled = false;
    mouseChildren = false;
    options["proportional_from_original"] = true;
    oversize = true;
    addEventListener(platform::events::ADDED_TO_STAGE, [this](platform::Event&) {
        bool home = parent() && parent()->name == "home_screen";
        if (numChildren() == 0) addChild(platform::Bitmap::fromSymbol("clouds_static", home ? 2 : 1));
        initial_x = home ? 0 : 40;
        options[home ? "align_bottom" : "align_top"] = true;
    });
    options["afterResize"] = [this] { setX(initial_x); };
}

HomeLogo::HomeLogo() {
    name = "logo";
    mouseEnabled = false;
    mouseChildren = false;
    addChild(platform::Bitmap::fromSymbol("logo_home"));
    setPosition(20, 14);
    options["proportional_from_original"] = true;
    oversize = true;
    options["align_top"] = true;
    options["align_left"] = true;
}

void HomeLogo::fitBeside(const std::vector<platform::Rect>& others) {
    const double full = static_cast<double>(Config::REAL_STAGE_WIDTH) / Config::STAGE_WIDTH;
    setScaleX(full);
    setScaleY(full);
    const platform::Rect at = boundsInParent();
    if (at.w <= 0 || at.h <= 0) return;
    const double gap = 8 * full;
    double fit = 1;
    for (const platform::Rect& o : others) {
        const bool overlaps = at.x < o.right() + gap && o.x < at.right() + gap && at.y < o.bottom() + gap &&
                              o.y < at.bottom() + gap;
        if (!overlaps) continue;
        // Either ends left of it or above it, whichever keeps it larger.
        const double left = (o.x - gap - at.x) / at.w;
        const double above = (o.y - gap - at.y) / at.h;
        fit = std::min(fit, std::max(left, above));
    }
    // Scaled about the top left, where the layout keeps it.
    fit = std::max(fit, MIN_FIT);
    const double sx = at.x, sy = at.y;
    setScaleX(full * fit);
    setScaleY(full * fit);
    const platform::Rect now = boundsInParent();
    setPosition(x() + sx - now.x, y() + sy - now.y);
}

}  // namespace pimko
