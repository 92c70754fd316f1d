/*
 * Stacks two tree layers, back added first so front draws over it, and slides them sideways as
 * move is given a new x. Each resize stands the piece on the stage's bottom edge, a tenth of the
 * width right of centre.
 */
#include "pimko/screens/catcher/Trees.h"

#include <cmath>

#include "pimko/Config.h"
#include "platform/display/Bitmap.h"
#include "platform/display/Stage.h"

namespace pimko::catcher {

Trees::Trees() {
    name = "trees";
    mouseEnabled = false;
    mouseChildren = false;
    back = platform::Bitmap::fromSymbol("catcher_trees_back");
    back->name = "back";
    front = platform::Bitmap::fromSymbol("catcher_trees_front");
    front->name = "front";
    addChild(back);
    addChild(front);
    front_zero = static_cast<int>(std::trunc(front->x()));
    back_zero = static_cast<int>(std::trunc(back->x()));
    stop();
    options["proportional_from_original"] = true;
    oversize = true;
    options["afterResize"] = [this] {
        const double W = Config::REAL_STAGE_WIDTH, H = Config::REAL_STAGE_HEIGHT;
        setY(H - height());
        setX(W / 2 - width() / 2 + W / 10);
    };
}

void Trees::move(double x) {
    const double W = Config::REAL_STAGE_WIDTH;
    // The first call fixes the reference, with -1 meaning unset. With W 1000 and x 400 it is 300,
    // so front shifts by (300 - 400) / 20 = -5.
    if (paralaxZero == -1) paralaxZero = W / 2 - x / 2;
    front->setX(front_zero + (paralaxZero - x) / front_multiplier);
    back->setX(back_zero + (paralaxZero - x) / back_multiplier);
}

}  // namespace pimko::catcher
