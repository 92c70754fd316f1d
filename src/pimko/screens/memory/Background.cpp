/*
 * Builds the game's backdrop from a still picture and a layer of twinkling clips placed from a
 * fixed table. The constructor adds the picture first and the fireflies after it, so the glows
 * draw on top. Later playFireflies starts or stops the whole layer at once.
 */
#include "pimko/screens/memory/Background.h"

#include "pimko/screens/home_screen/Sky.h"
#include "platform/display/Bitmap.h"

namespace pimko::memory {

namespace {
// The periods all differ, from 58 to 90 frames, so the glows drift out of step instead of pulsing
// together.
struct Firefly {
    double x, y;
    int frames;  // one glow every frames / 30 s
    double phase;
};
// Over the meadow and round the lanterns of the picture.
constexpr Firefly FIREFLIES[] = {
    {120, 470, 64, 0.0}, {250, 560, 80, 2.1}, {1060, 500, 72, 1.0}, {1170, 600, 90, 3.3},
    {330, 640, 58, 4.2}, {960, 655, 76, 5.0}, {70, 350, 86, 2.7},   {1215, 380, 68, 0.6},
};
}  // namespace

Background::Background() {
    name = "bg";
    // The backdrop takes no mouse input, neither itself nor through its children.
    mouseEnabled = false;
    mouseChildren = false;
    stop();
    picture = platform::Bitmap::fromSymbol("memory_background");
    addChild(picture);
    fireflies = std::make_shared<platform::Container>();
    fireflies->name = "fireflies";
    for (const auto& f : FIREFLIES) {
        auto glow = std::make_shared<LayerClip>("memory_firefly", f.frames, LayerClip::Motion::twinkle, f.phase);
        glow->setPosition(f.x, f.y);
        fireflies->addChild(glow);
    }
    addChild(fireflies);
    options["proportional"] = true;
    oversize = true;
    options["afterResize"] = [this] { setPosition(0, 0); };
}

void Background::playFireflies(bool on) {
    for (const auto& c : fireflies->children())
        if (auto clip = std::dynamic_pointer_cast<platform::Clip>(c)) on ? clip->play() : clip->stop();
}

}  // namespace pimko::memory
