#pragma once
#include <SDL2/SDL.h>

#include <string>
#include <vector>

#include "platform/display/Geometry.h"

namespace platform {

class Renderer;
class Stage;

// Each rectangle drawn walks the tree and starts its copies again: worth
// about this many pixels of drawing.
inline constexpr long long kDamageRectCost = 64 * 64;

// Joins each of an outline's pieces, in order, with the one after it while
// the join wastes fewer pixels than drawing one more rectangle: a picture's
// bands of rows become a few rectangles before the stage's are weighed.
void joinAlong(std::vector<Rect>& pieces);

// A few rectangles of whole pixels covering the given ones within `bounds`:
// overlapping or nearly touching ones are joined where the join costs less
// than drawing both, and never more than `most` are kept.
std::vector<SDL_Rect> coverRects(const std::vector<Rect>& rects, const SDL_Rect& bounds, std::size_t most = 24);

// Draws the stage onto a target that keeps its pixels from one draw to the
// next (a window's surface, a canvas): only the rectangles where something
// changed since the last draw, each cleared and drawn again through a clip,
// so that the picture is the one a full redraw would make.
class DamageDrawer {
public:
    // PIMKO_DAMAGE=off in the environment draws the whole stage every time;
    // PIMKO_SHOW_DAMAGE=1 outlines the rectangles each draw redrew.
    DamageDrawer();

    // Draws; the whole stage when `whole` (the target lost its pixels), at
    // the first draw, after a new stage size or quality, or when damage is
    // off. Returns the rectangles drawn, none when nothing changed.
    const std::vector<SDL_Rect>& draw(Stage& stage, Renderer& r, bool whole = false);

    void setEnabled(bool on) { enabled_ = on; }
    bool enabled() const { return enabled_; }
    void setOutline(bool on) { outline_ = on; }

    // Pixels drawn by the last draw.
    long long lastArea() const { return lastArea_; }
    // Pixels the last draw cleared before drawing: a rectangle whose first
    // drawing is an opaque picture over all of it is not cleared.
    long long lastCleared() const { return lastCleared_; }

private:
    bool enabled_ = true;
    bool outline_ = false;
    bool drawnOnce_ = false;
    int w_ = 0, h_ = 0;
    std::string quality_;
    std::vector<SDL_Rect> drawn_;
    std::vector<SDL_Rect> outlined_;  // last draw's outlines, erased by the next
    long long lastArea_ = 0;
    long long lastCleared_ = 0;
};

}  // namespace platform
