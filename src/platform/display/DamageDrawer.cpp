#include "platform/display/DamageDrawer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/display/Renderer.h"
#include "platform/display/Stage.h"

namespace platform {

namespace {

long long area(const SDL_Rect& r) { return static_cast<long long>(r.w) * r.h; }

SDL_Rect unite(const SDL_Rect& a, const SDL_Rect& b) {
    SDL_Rect u;
    SDL_UnionRect(&a, &b, &u);
    return u;
}

// Each rectangle drawn walks the tree and starts its copies again: worth
// about this many pixels of drawing.
constexpr long long kRectCost = 64 * 64;

bool envSaysOn(const char* name) {
    const char* v = std::getenv(name);
    return v && *v && std::strcmp(v, "0") != 0 && std::strcmp(v, "off") != 0 && std::strcmp(v, "no") != 0;
}

bool envSaysOff(const char* name) {
    const char* v = std::getenv(name);
    return v && (std::strcmp(v, "0") == 0 || std::strcmp(v, "off") == 0 || std::strcmp(v, "no") == 0);
}

}  // namespace

std::vector<SDL_Rect> coverRects(const std::vector<Rect>& rects, const SDL_Rect& bounds, std::size_t most) {
    std::vector<SDL_Rect> out;
    for (const Rect& r : rects) {
        if (r.empty()) continue;
        // Outward to whole pixels, then inside the bounds.
        double l = std::floor(r.x), t = std::floor(r.y), rr = std::ceil(r.right()), bb = std::ceil(r.bottom());
        l = std::max(l, static_cast<double>(bounds.x));
        t = std::max(t, static_cast<double>(bounds.y));
        rr = std::min(rr, static_cast<double>(bounds.x + bounds.w));
        bb = std::min(bb, static_cast<double>(bounds.y + bounds.h));
        if (rr <= l || bb <= t) continue;
        out.push_back(SDL_Rect{static_cast<int>(l), static_cast<int>(t), static_cast<int>(rr - l), static_cast<int>(bb - t)});
    }
    // Join the pair that wastes least while a join pays (or while too many
    // are left); a join may make others worth joining, so look again.
    most = std::max<std::size_t>(1, most);
    for (;;) {
        long long best = 0;
        std::size_t bi = 0, bj = 0;
        bool found = false;
        for (std::size_t i = 0; i < out.size(); ++i)
            for (std::size_t j = i + 1; j < out.size(); ++j) {
                long long waste = area(unite(out[i], out[j])) - area(out[i]) - area(out[j]);
                if (!found || waste < best) best = waste, bi = i, bj = j, found = true;
            }
        if (!found || (best > kRectCost && out.size() <= most)) break;
        out[bi] = unite(out[bi], out[bj]);
        out.erase(out.begin() + static_cast<std::ptrdiff_t>(bj));
    }
    return out;
}

DamageDrawer::DamageDrawer() : enabled_(!envSaysOff("PIMKO_DAMAGE")), outline_(envSaysOn("PIMKO_SHOW_DAMAGE")) {}

const std::vector<SDL_Rect>& DamageDrawer::draw(Stage& stage, Renderer& r, bool whole) {
    SDL_Renderer* sdl = r.sdl();
    const SDL_Rect all{0, 0, stage.stageWidth(), stage.stageHeight()};
    std::vector<Rect> damage;
    // Always collected, so that what each object painted stays known.
    stage.collectDamage(Matrix{}, 1.0, false, damage);
    for (const Rect& lost : stage.takeLostPaint()) damage.push_back(lost);
    whole = whole || !enabled_ || !drawnOnce_ || all.w != w_ || all.h != h_ || stage.quality != quality_;
    drawnOnce_ = true;
    w_ = all.w, h_ = all.h;
    quality_ = stage.quality;
    r.setQuality(stage.quality);
    drawn_.clear();
    lastArea_ = 0;
    if (whole) {
        SDL_RenderSetClipRect(sdl, nullptr);
        SDL_SetRenderDrawBlendMode(sdl, SDL_BLENDMODE_NONE);
        SDL_SetRenderDrawColor(sdl, 0, 0, 0, 255);
        SDL_RenderClear(sdl);
        stage.render(r, Matrix{}, 1.0);
        drawn_.push_back(all);
        outlined_.clear();
    } else {
        std::vector<SDL_Rect> changed = coverRects(damage, all);
        // The outlines of the last draw are erased where nothing else redraws them.
        drawn_ = changed;
        if (outline_) drawn_.insert(drawn_.end(), outlined_.begin(), outlined_.end());
        for (const SDL_Rect& rect : drawn_) {
            SDL_RenderSetClipRect(sdl, &rect);
            // A clear ignores the clip: fill the rectangle instead.
            SDL_SetRenderDrawBlendMode(sdl, SDL_BLENDMODE_NONE);
            SDL_SetRenderDrawColor(sdl, 0, 0, 0, 255);
            SDL_RenderFillRect(sdl, &rect);
            r.setCull(Rect{static_cast<double>(rect.x), static_cast<double>(rect.y), static_cast<double>(rect.w),
                           static_cast<double>(rect.h)});
            stage.render(r, Matrix{}, 1.0);
        }
        r.setCull(std::nullopt);
        SDL_RenderSetClipRect(sdl, nullptr);
        if (outline_) {
            SDL_SetRenderDrawBlendMode(sdl, SDL_BLENDMODE_NONE);
            SDL_SetRenderDrawColor(sdl, 255, 0, 255, 255);
            for (const SDL_Rect& d : changed) {
                SDL_Rect inner{d.x + 1, d.y + 1, d.w - 2, d.h - 2};
                SDL_RenderDrawRect(sdl, &d);
                if (inner.w > 0 && inner.h > 0) SDL_RenderDrawRect(sdl, &inner);
            }
            outlined_ = std::move(changed);
        }
    }
    for (const SDL_Rect& d : drawn_) lastArea_ += area(d);
    return drawn_;
}

}  // namespace platform
