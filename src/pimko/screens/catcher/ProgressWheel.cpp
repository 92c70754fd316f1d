/*
 * Passes the time limit to the base wheel and plays a sound at exactly 5 and 0 remaining, if sfx()
 * gives a player.
 */
#include "pimko/screens/catcher/ProgressWheel.h"

#include "pimko/screens/catcher/CookConfig.h"
#include "pimko/utils/SfxMan.h"

namespace pimko::catcher {

ProgressWheel::ProgressWheel() : GameProgressWheel(CookConfig::maxTime) {}

void ProgressWheel::timeSounds(int remaining) {
    SfxMan* s = sfx();
    if (!s) return;
    if (remaining == 5) s->playCatcherSfx("last5");
    if (remaining == 0) s->playCatcherSfx("end");
}

}  // namespace pimko::catcher
