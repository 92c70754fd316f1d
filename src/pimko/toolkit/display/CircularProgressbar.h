#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "pimko/toolkit/utils/Resizer.h"

namespace platform {
class Shape;
}

namespace pimko {

// The settings of a CircularProgressbar, set by the deriving class before
// the component is added to the stage.
struct CircleOptions {
    unsigned color = 16777215;  // arc mode: line colour
    double width = 10;          // arc mode: line thickness; also narrows the default radius
    double alpha = 1;           // arc mode: line opacity
    double start_angle = 270;   // arc mode, degrees: the top, growing clockwise on screen
    double rotation = -1.5707963267948966;  // mask mode, radians: start of the wedge
    std::string caps = "square";
    std::string tween_type = "easeOutQuart";
    double tween_time = 0.8;
    // The object to reveal; setting it selects mask mode.
    std::shared_ptr<platform::DisplayObject> to_mask;
    std::function<void()> callback;  // an animation has completed
    std::function<void()> before;    // an animation starts
    std::optional<double> radius;
    std::optional<int> max;  // 3-degree steps of a full arc
    std::optional<int> cx, cy;
};

// A ring that fills clockwise from the top by a fraction from 0 to 1 and
// animates from one fraction to the next: either a pie wedge masking a
// ready-drawn ring (mask mode) or a stroked arc (arc mode).
class CircularProgressbar : public Resizer {
public:
    CircularProgressbar();
    ~CircularProgressbar() override;
    std::string className() const override { return "CircularProgressbar"; }

    CircleOptions circle_options;
    static constexpr double deg_to_rad = 0.0174532925;
    int cx = 0, cy = 0;
    // The drawing; in mask mode the mask of `to_mask`.
    std::shared_ptr<platform::Shape> canvas;
    struct Pos {
        double value = 0;    // arc mode, in 3-degree steps
        double percent = 0;  // mask mode, 0 to 1
    } pos;

    void animateToPercent(double fraction);
    double getPercent() const { return pos.percent; }
    CircularProgressbar& removeTweens();
    // Shows a fraction at once, dropping any animation.
    void setPercent(double fraction);
    void clear();

    bool maskMode() const { return circle_options.to_mask != nullptr; }
    void dumpExtra(nlohmann::json& j) const override;

private:
    void prepare();
    void drawPie(double fraction);
    void drawArc();
    bool prepared_ = false;
};

}  // namespace pimko
