#pragma once
#include <string>

namespace pimko {

// The shared constants and the few process-wide settings.
struct Config {
    static constexpr int STAGE_WIDTH = 1280;
    static constexpr int STAGE_HEIGHT = 720;
    static inline int REAL_STAGE_WIDTH = 1280;
    static inline int REAL_STAGE_HEIGHT = 720;
    static inline double SCALE_RATIO = 1;
    // Design pixels per physics world unit (32 x SCALE_RATIO stage pixels).
    static constexpr int PTM_RATIO = 32;
    static constexpr int BOWL_OFFSET = 49;
    static constexpr int FRAME_RATE = 30;
    // The smallest hit area a child's finger needs, in centimetres.
    static constexpr double FINGER_CM = 1.5;

    static inline const std::string ANDROID = "android";
    static inline const std::string IOS = "ios";
    static inline std::string PLATFORM = "android";
    static inline const std::string TABLET = "tablet";
    static inline const std::string PHONE = "phone";
    static inline std::string DEVICE = "tablet";

    static constexpr int DAY = 0;
    static constexpr int NIGHT = 1;
    static inline int CURRENT_DAYTIME = DAY;
    static constexpr int DAY_HOUR = 7;
    static constexpr int NIGHT_HOUR = 19;
    static constexpr double DAYTIME_TWEEN_TIME = 1;
    static inline const std::string DAYTIME_TWEEN_TYPE = "easeOutQuart";
    static constexpr double DAYTIME_CHANGE_ELEMENTS_TWEEN_TIME = 1;
    static inline const std::string DAYTIME_CHANGE_ELEMENTS_TWEEN_TYPE_IN = "easeOutExpo";
    static inline const std::string DAYTIME_CHANGE_ELEMENTS_TWEEN_TYPE_OUT = "easeInExpo";
    static inline const std::string DATETIME_CHANGED = "datetimeChanged";
    static inline const std::string BACKGROUND_CHANGED = "backgroundChanged";

    static constexpr long long TICKLER_TIME_GAP = 10000;
    static constexpr double TICKLER_POINTS_DROP_PER_TICK = 0.1;

    static constexpr double TWEEN_TIME = 0.4;
    static inline const std::string TWEEN_TYPE = "easeOutQuart";

    static inline bool CAN_PLAY_BG_SOUND = true;
    static inline bool CAN_PLAY_GAME_SOUND = true;

    // The app's reverse-domain identifier: the name of the progress record.
    // A setting: PIMKO_STORAGE_NAME in the environment overrides it.
    static inline std::string STORAGE_NAME = "org.pimkostudio.pimko";

    static inline const std::string GAME_FINISHED_TEXT =
        "BRAWO, GRA ZAKOŃCZONA!\nPAMIĘTAJ, ŻE MOŻESZ BAWIĆ SIĘ DALEJ!";

    // Back to the values of a fresh start (tests run many apps in one process).
    static void reset();
};

}  // namespace pimko
