#include "pimko/screens/catcher/Table.h"

#include "pimko/Config.h"
#include "platform/display/Bitmap.h"
#include "platform/display/Stage.h"

namespace pimko::catcher {

Table::Table() {
    name = "table";
    mouseEnabled = false;
    mouseChildren = false;
    addChild(platform::Bitmap::fromSymbol("catcher_table"));
    setY(AUTHORED_Y);
    stop();
    options["align_center"] = true;
    options["align_exact_bottom"] = true;
    options["afterResize"] = [this] {
        // Scaled with the stage like the cook: the bowl then stands on the
        // table, wholly on the stage, at every size.
        setScale(Config::SCALE_RATIO);
        setY(topY());
        if (Config::REAL_STAGE_WIDTH > width()) {
            setScaleX(Config::REAL_STAGE_WIDTH / (width() / scaleX()));
            alignCenter();
        }
        alignCenter();
    };
}

double Table::topY() const {
    const int h = stage() ? stage()->stageHeight() : Config::REAL_STAGE_HEIGHT;
    return h - oby * Config::SCALE_RATIO;
}

}  // namespace pimko::catcher
