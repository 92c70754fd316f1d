#pragma once
#include <memory>

#include "pimko/Screen.h"

namespace pimko {

class PimkoDay;
class PimkoNight;
class Clouds;
class CloudsStatic;
class Stars;
class PlanetRocket;
class GrassLeft;
class GrassRight;
class HomeLogo;
class CenteredButtons;
class IconSettings;
class IconPrev;
class IconNext;
class Tickler;

// The hub of the app: the game menu over the day or night scenery, and the
// tickle game played on it by day.
class HomeScreen : public Screen {
public:
    HomeScreen();
    ~HomeScreen() override;
    std::string className() const override { return "HomeScreen"; }
    std::string state() const override;
    void dumpScreen(nlohmann::json& j) const override;

    void show(Callback after = nullptr, Callback before = nullptr) override;
    void hide(Callback after = nullptr, Callback before = nullptr) override;

    void initTickler();
    // Also the back button's tap handler during the tickle game. Stores 1
    // when `tickler_filled` is set (the tickle game sets it when its meter
    // fills, just before it calls this), else the fraction the meter shows.
    void endTickler(platform::Event* event = nullptr);
    bool tickler_filled = false;
    void showAllCompletePopup();

    // On show and not fading out.
    bool onShow() const;
    // Fully in, with no screen switch under way: the home screen's own
    // games and panels start only then, never over a fade.
    bool settled() const;

    std::shared_ptr<PimkoDay> pimko_day;
    std::shared_ptr<PimkoNight> pimko_night;
    std::shared_ptr<Clouds> clouds;
    std::shared_ptr<CloudsStatic> clouds_static;
    std::shared_ptr<Stars> stars;
    std::shared_ptr<PlanetRocket> planet_rocket;
    std::shared_ptr<GrassLeft> grass_left;
    std::shared_ptr<GrassRight> grass_right;
    std::shared_ptr<HomeLogo> logo;
    std::shared_ptr<CenteredButtons> centered_buttons;
    std::shared_ptr<IconSettings> btn_settings;
    std::shared_ptr<IconPrev> btn_prev;
    std::shared_ptr<IconNext> btn_next;
    std::shared_ptr<Tickler> tickler;

private:
    void settingsClick();
    void stopForPop();
    void startAfterPop();
    void playScenery(bool on);
    void beginSequenceOut();
    void beginSequenceIn();
    void arrivalSetUp();

    bool leaving_ = false;
    std::uint64_t datetimeListener_ = 0, backgroundListener_ = 0;
};

}  // namespace pimko
