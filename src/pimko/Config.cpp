/*
 * Puts the changeable settings back to their starting values and rereads the storage name from the
 * environment, where an empty variable counts as unset.
 */
#include "pimko/Config.h"

#include <cstdlib>

namespace pimko {

void Config::reset() {
    REAL_STAGE_WIDTH = 1280;
    REAL_STAGE_HEIGHT = 720;
    SCALE_RATIO = 1;
    PLATFORM = ANDROID;
    DEVICE = TABLET;
    CURRENT_DAYTIME = DAY;
    CAN_PLAY_BG_SOUND = true;
    CAN_PLAY_GAME_SOUND = true;
    const char* name = std::getenv("PIMKO_STORAGE_NAME");
    STORAGE_NAME = name && *name ? name : "org.pimkostudio.pimko";
}

}  // namespace pimko
