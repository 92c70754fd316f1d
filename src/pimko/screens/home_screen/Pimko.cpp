#include "pimko/screens/home_screen/Pimko.h"

#include <algorithm>

#include "pimko/PimkoMain.h"
#include "pimko/screens/HomeScreen.h"
#include "pimko/screens/home_screen/CenteredButtons.h"
#include "platform/display/Bitmap.h"

namespace pimko {

Pimko::Pimko(const std::string& symbol, int daytime) : type(daytime) {
    // The video's box starts at the character's left edge: centred by its
    // width, the character stands in the middle, over the button row.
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

std::vector<platform::Rect> Pimko::drawnRows(double step) const {
    std::vector<platform::Rect> rows;
    if (step <= 0) return rows;
    platform::Rect box = boundsInParent();
    box.y += slidein_y - y();
    platform::Matrix m = localMatrix();
    m.ty = slidein_y;
    if (m.det() == 0) return rows;
    const platform::Matrix toLocal = m.inverted();
    for (double top = box.y; top < box.bottom(); top += step) {
        double lo = box.right(), hi = box.x;
        for (double left = box.x; left < box.right(); left += step) {
            platform::Point l = toLocal.apply(platform::Point{left + step / 2, top + step / 2});
            if (!hitLocal(l.x, l.y, true)) continue;
            lo = std::min(lo, left);
            hi = std::max(hi, left + step);
        }
        if (lo < hi) rows.push_back({lo, top, hi - lo, step});
    }
    return rows;
}

PimkoDay::PimkoDay() : Pimko("pimko_day", Config::DAY) {
    name = "pimko_day";
    // Where the character stands on the design stage (its left edge).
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
    // Held at the character's left side (the rocket flies on its right),
    // inside the picture's width, so that centring the piece by its width
    // centres the character.
    btn_memory->setPosition(vid->flv->x() - 90, -95);
    addChild(btn_memory);
    btn_memory->addEventListener(platform::events::CLICK, [this](platform::Event&) {
        // Not while the tickle game runs on the home screen: it would be left running.
        auto* home = dynamic_cast<HomeScreen*>(parent());
        if (home && home->centered_buttons && home->centered_buttons->disabled) return;
        if (main) main->navigate(std::string("memory"));
    });
}

}  // namespace pimko
