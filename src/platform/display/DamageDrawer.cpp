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

// Tiles of the bounds touched by any of the rectangles, as runs along each
// row of tiles joined with the same run in the rows below: coarser tiles
// until there are at most `most` (or the tiles are large).
std::vector<SDL_Rect> tiled(const std::vector<SDL_Rect>& in, const SDL_Rect& bounds, std::size_t most) {
    for (int tile = 32;; tile *= 2) {
        const int cols = (bounds.w + tile - 1) / tile, rows = (bounds.h + tile - 1) / tile;
        std::vector<char> on(static_cast<std::size_t>(cols) * static_cast<std::size_t>(rows), 0);
        for (const SDL_Rect& r : in) {
            int c0 = (r.x - bounds.x) / tile, c1 = (r.x + r.w - 1 - bounds.x) / tile;
            int r0 = (r.y - bounds.y) / tile, r1 = (r.y + r.h - 1 - bounds.y) / tile;
            for (int y = r0; y <= r1; ++y)
                for (int x = c0; x <= c1; ++x) on[static_cast<std::size_t>(y) * cols + x] = 1;
        }
        std::vector<SDL_Rect> out;
        std::vector<std::pair<std::pair<int, int>, std::size_t>> above, here;  // run -> its rectangle
        for (int y = 0; y < rows; ++y) {
            here.clear();
            for (int x = 0; x < cols;) {
                if (!on[static_cast<std::size_t>(y) * cols + x]) {
                    ++x;
                    continue;
                }
                int start = x;
                while (x < cols && on[static_cast<std::size_t>(y) * cols + x]) ++x;
                std::pair<int, int> run{start, x};
                auto same = std::find_if(above.begin(), above.end(), [&](auto& a) { return a.first == run; });
                if (same != above.end()) {
                    out[same->second].h += tile;
                    here.emplace_back(run, same->second);
                } else {
                    out.push_back(SDL_Rect{bounds.x + start * tile, bounds.y + y * tile, (x - start) * tile, tile});
                    here.emplace_back(run, out.size() - 1);
                }
            }
            std::swap(above, here);
        }
        for (SDL_Rect& r : out) SDL_IntersectRect(&r, &bounds, &r);
        if (out.size() <= most || tile >= 512) return out;
    }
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
    // Many (the pieces of mostly empty pictures): whole tiles first.
    if (out.size() > 2 * most) out = tiled(out, bounds, 2 * most);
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
    r.beginFrame(all.w, all.h);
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
    lastCleared_ = 0;
    if (whole) {
        SDL_RenderSetClipRect(sdl, nullptr);
        SDL_SetRenderDrawBlendMode(sdl, SDL_BLENDMODE_NONE);
        SDL_SetRenderDrawColor(sdl, 0, 0, 0, 255);
        SDL_RenderClear(sdl);
        lastCleared_ = area(all);
        stage.render(r, Matrix{}, 1.0);
        drawn_.push_back(all);
        outlined_.clear();
    } else {
        std::vector<SDL_Rect> changed = coverRects(damage, all);
        // A picture that a clip would sample otherwise (skewed, a text, an
        // offscreen picture copied scaled) is drawn whole or not at all: a
        // rectangle that cuts one takes it in, which may cut another.
        std::vector<Rect> uncut;
        stage.collectUncut(uncut);
        if (!uncut.empty() && !changed.empty()) {
            std::vector<SDL_Rect> whole = coverRects(uncut, all, uncut.size());
            for (bool grew = true; grew;) {
                grew = false;
                for (SDL_Rect& c : changed)
                    for (const SDL_Rect& u : whole) {
                        SDL_Rect i;
                        if (SDL_IntersectRect(&c, &u, &i) && !SDL_RectEquals(&i, &u)) {
                            SDL_UnionRect(&c, &u, &c);
                            grew = true;
                        }
                    }
            }
            std::vector<Rect> grown;
            for (const SDL_Rect& c : changed)
                grown.push_back(Rect{static_cast<double>(c.x), static_cast<double>(c.y), static_cast<double>(c.w),
                                     static_cast<double>(c.h)});
            changed = coverRects(grown, all);
        }
        // The outlines of the last draw are erased where nothing else redraws them.
        drawn_ = changed;
        if (outline_) drawn_.insert(drawn_.end(), outlined_.begin(), outlined_.end());
        for (const SDL_Rect& rect : drawn_) {
            SDL_RenderSetClipRect(sdl, &rect);
            r.setCull(Rect{static_cast<double>(rect.x), static_cast<double>(rect.y), static_cast<double>(rect.w),
                           static_cast<double>(rect.h)});
            // Under an opaque backdrop that covers it, clearing is wasted.
            if (stage.firstPaint(r, Matrix{}, 1.0) != DisplayObject::FirstPaint::cover) {
                // A clear ignores the clip: fill the rectangle instead.
                SDL_SetRenderDrawBlendMode(sdl, SDL_BLENDMODE_NONE);
                SDL_SetRenderDrawColor(sdl, 0, 0, 0, 255);
                SDL_RenderFillRect(sdl, &rect);
                lastCleared_ += area(rect);
            }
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
