/*
 * Builds a tower letter from stacked text fields, dark copies beneath a coloured one, and has them
 * cached as a single picture. Taking a letter away runs through destroy, which gives up the
 * physics body first and then removes the picture, at once or after a shrinking tween. The
 * collected flag makes that a one-time step.
 */
#include "pimko/screens/jumper/BitmapLetter.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "pimko/Config.h"
#include "pimko/screens/jumper/B2DContainer.h"
#include "pimko/screens/jumper/LettersData.h"
#include "platform/Context.h"
#include "platform/display/TextField.h"

namespace pimko::jumper {

namespace {
constexpr const char* FONT = "Andika-Bold";

// A darker, warmer tone of the letter's own colour for its outline.
unsigned outlineOf(unsigned rgb) {
    // Each channel is scaled and cut to a whole number: the fallback 0x333333 has 51 in each,
    // 22.95 becomes 22, and the outline is 0x161616.
    auto ch = [rgb](int shift) { return static_cast<unsigned>(((rgb >> shift) & 0xFF) * 0.45); };
    return (ch(16) << 16) | (ch(8) << 8) | ch(0);
}
}  // namespace

BitmapLetter::BitmapLetter(const std::string& l, int size) : letter(l) {
    name = "letter";
    mouseChildren = false;
    mouseEnabled = false;
    const int px = static_cast<int>(std::floor(size * Config::SCALE_RATIO));
    const LetterRecord* rec = LettersData::find(letter);
    const unsigned color = rec ? rec->color : 0x333333;
    auto field = [&](unsigned c, double dx, double dy) {
        auto f = std::make_shared<platform::TextField>();
        f->setFormat(FONT, px, c, "left");
        f->setText(letter);
        f->setPosition(dx, dy);
        return f;
    };
    auto main = field(color, 0, 0);
    width_ = main->textWidth() + 5;
    height_ = main->textHeight() + 5;
    main->setBox(width_, height_);
    // The outline: the letter in the dark tone, nudged round the compass.
    const double o = OUTLINE * Config::SCALE_RATIO;
    // 0.7071 is about 1 / sqrt(2), which keeps the diagonal copies as far out as the straight
    // ones: an offset of 3 becomes 2.12 on each axis.
    const double c = o * 0.7071;
    const std::pair<double, double> around[] = {{o, 0}, {-o, 0}, {0, o}, {0, -o}, {c, c}, {-c, c}, {c, -c}, {-c, -c}};
    for (auto [dx, dy] : around) addChild(field(outlineOf(color), dx, dy));
    // Added last so that the coloured letter lies over its outline.
    addChild(main);
    // Drawn once into one picture.
    setCacheAsBitmap(true);
}

void BitmapLetter::draw(platform::Renderer& r, const platform::Matrix& m, double alpha) {
    platform::Container::draw(r, m, alpha);
    for (const auto& c : children()) c->releasePictures();
}

void BitmapLetter::destroy(bool hard) {
    // The first call decides: a hard call during a soft shrink ends here and leaves the tween to
    // finish.
    if (collected) return;
    collected = true;
    if (body) {
        // The world is reached through the parent, so the body has to go while the letter is still
        // on the display list.
        if (auto* world = dynamic_cast<B2DContainer*>(parent())) world->destroyLetter(body);
        body = nullptr;
    }
    if (!parent()) return;
    if (hard) {
        // The parent may hold the last reference, so no member may be touched after this call.
        parent()->removeChild(this);
        return;
    }
    const double s = Config::SCALE_RATIO;
    std::weak_ptr<platform::DisplayObject> weak = weak_from_this();
    platform::tweenTo(*this,
                      {{"x", x() + 20 * s},
                       {"y", y() + 20 * s},
                       {"width", width() - 30 * s},
                       {"height", height() - 30 * s},
                       {"alpha", 0.0}},
                      0.6, "easeInElastic", [weak] {
                          // The letter may have been freed or taken off its parent while the tween
                          // ran, so both are checked again.
                          auto self = weak.lock();
                          if (self && self->parent()) self->parent()->removeChild(self.get());
                      });
}

void BitmapLetter::dumpExtra(nlohmann::json& j) const {
    j["letter"] = letter;
    j["collected"] = collected;
}

}  // namespace pimko::jumper
