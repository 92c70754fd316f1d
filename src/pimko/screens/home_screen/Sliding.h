#pragma once
#include <algorithm>
#include <functional>
#include <string>

#include "pimko/Config.h"
#include "platform/Context.h"
#include "platform/display/Stage.h"

namespace pimko {

// A scenery piece that rises into view and drops below the stage with the
// daytime: Pimko, Grass and PlanetRocket.
template <typename Base>
class Sliding : public Base {
public:
    using Callback = std::function<void()>;

    int slidein_y = 0;
    int slideout_y = 0;

    void slideIn(Callback callback = nullptr) { slideTo(slidein_y, easeIn(), std::move(callback)); }
    void slideOut(Callback callback = nullptr) { slideTo(slideout_y, easeOut(), std::move(callback)); }
    void slideOutHard(Callback callback = nullptr) {
        this->setY(slideout_y);
        if (callback) callback();
    }

protected:
    Sliding() {
        this->options["proportional_from_original"] = true;
        this->oversize = true;
        this->options["afterResize"] = [this] { slidePositions(); };
    }
    // Whether the piece is in view at the current daytime.
    virtual bool belongs() const = 0;
    virtual std::string easeIn() const { return "easeOutQuart"; }
    virtual std::string easeOut() const { return "easeInQuart"; }

    void slidePositions() {
        slidein_y = static_cast<int>(this->y());
        // Below the stage with all of the drawing, also the part above the
        // piece's origin (the characters stand on theirs).
        double above = std::max(0.0, this->y() - this->boundsInParent().y);
        slideout_y = static_cast<int>(platform::Context::current().stage().stageHeight() + 100 + above);
        if (!belongs())
            slideOutHard();
        else
            this->setY(slidein_y);
    }

private:
    void slideTo(int y, const std::string& ease, Callback callback) {
        std::weak_ptr<platform::DisplayObject> weak = this->weak_from_this();
        platform::tweenTo(*this, {{"y", static_cast<double>(y)}}, Config::DAYTIME_CHANGE_ELEMENTS_TWEEN_TIME, ease,
                          [weak, callback] {
                              if (weak.lock() && callback) callback();
                          });
    }
};

}  // namespace pimko
