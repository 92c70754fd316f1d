/*
 * Lays the night picture over the day picture and shows the time of day through the night layer's
 * opacity. Joining the stage sets that opacity at once, while changeDaytime tweens it and then
 * reports on the stage. Both end by hiding the day picture if the night covers it fully.
 */
#include "pimko/layout/Background.h"

#include "pimko/Config.h"
#include "platform/Context.h"
#include "platform/display/Bitmap.h"

namespace pimko {

using platform::Context;

Background::Background() {
    name = "bg";
    day_ = platform::Bitmap::fromSymbol("background_day");
    addChild(day_);
    night = std::make_shared<platform::Container>();
    night->name = "night";
    night->addChild(platform::Bitmap::fromSymbol("background_night"));
    addChild(night);
    // The pictures are opaque and stage-sized: no need to blend them in.
    stop();
    oh = static_cast<int>(height());
    options["align_center"] = true;
    options["proportional_from_original"] = true;
    oversize = true;
    options["afterResize"] = [this] { afterLayout(); };
    addEventListener(platform::events::ADDED_TO_STAGE, [this](platform::Event&) {
        night->setAlpha(Config::CURRENT_DAYTIME);
        showDayOnlyWhenSeen();
    });
}

// Under a fully opaque night the day picture would be drawn for nothing: a
// whole stage of pixels every frame.
void Background::showDayOnlyWhenSeen() { day_->setVisible(night->alpha() < 1); }

void Background::afterLayout() {
    setY(0);
    // Stretches the height alone when the layout leaves the picture too short: with oh at 720 and
    // a stage height of 900, the vertical scale becomes 1.25.
    if (height() < Config::REAL_STAGE_HEIGHT && oh > 0) setScaleY(static_cast<double>(Config::REAL_STAGE_HEIGHT) / oh);
}

void Background::changeDaytime(platform::Event*) {
    double target = Config::CURRENT_DAYTIME;
    // Already at the target: no tween starts, and BACKGROUND_CHANGED is not sent either.
    if (night->alpha() == target) return;
    std::weak_ptr<platform::DisplayObject> weak = weak_from_this();
    setVisible(true);
    day_->setVisible(true);
    changing_ = true;
    platform::tweenTo(
        *night, {{"alpha", target}}, Config::DAYTIME_TWEEN_TIME, Config::DAYTIME_TWEEN_TYPE,
        [this, weak] {
            if (!weak.lock()) return;
            // Reset before the dispatch, so that listeners already see changing() as false.
            changing_ = false;
            showDayOnlyWhenSeen();
            if (Context::exists()) Context::current().stage().dispatchSimple(Config::BACKGROUND_CHANGED);
        });
}

}  // namespace pimko
