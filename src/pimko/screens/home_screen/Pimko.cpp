#include "pimko/screens/home_screen/Pimko.h"

#include "pimko/PimkoMain.h"
#include "pimko/screens/HomeScreen.h"
#include "pimko/screens/home_screen/CenteredButtons.h"
#include "platform/display/Bitmap.h"

namespace pimko {

Pimko::Pimko(const std::string& symbol, int daytime) : type(daytime) {
    // The art's origin is the middle of the feet, so centring the piece by its
    // width puts the character a half-width left of the middle, where the
    // scenery leaves it room.
    vid = std::make_shared<CharacterVideo>(symbol);
    addChild(vid);
    stop();
    options["align_bottom"] = true;
    options["align_center"] = true;
    addEventListener(platform::events::ADDED_TO_STAGE,
                     [this](platform::Event&) { main = dynamic_cast<PimkoMain*>(root()); });
}

void Pimko::enable() {
    setVisible(true);
    vid->play();
}

void Pimko::disable() {
    setVisible(false);
    vid->gotoAndStop(1);
}

PimkoDay::PimkoDay() : Pimko("pimko_day", Config::DAY) {
    name = "pimko_day";
    // Where the character stands on the design stage.
    setPosition(490, 492);
}

PimkoNight::PimkoNight() : Pimko("pimko_night", Config::NIGHT) {
    name = "pimko_night";
    setPosition(430, 492);
    options["align_center_offset_x"] = -60 * Config::SCALE_RATIO;
    btn_memory = std::make_shared<platform::Container>();
    btn_memory->name = "btn_memory";
    btn_memory->addChild(platform::Bitmap::fromSymbol("pimko_btn_memory"));
    btn_memory->buttonMode = true;
    btn_memory->touchTarget = true;
    btn_memory->mouseChildren = false;
    btn_memory->setPosition(150, -95);
    addChild(btn_memory);
    btn_memory->addEventListener(platform::events::CLICK, [this](platform::Event&) {
        // Not while the tickle game runs on the home screen: it would be left running.
        auto* home = dynamic_cast<HomeScreen*>(parent());
        if (home && home->centered_buttons && home->centered_buttons->disabled) return;
        if (main) main->navigate(std::string("memory"));
    });
}

}  // namespace pimko
