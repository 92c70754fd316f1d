#include "platform/display/DamageDrawer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <tuple>

#include "platform/display/Renderer.h"
#include "platform/display/Stage.h"

namespace platform {

namespace {

long long area(const SDL_Rect& r) { return static_cast<long long>(r.w) * r.h; }

// Both are never empty here.
SDL_Rect unite(const SDL_Rect& a, const SDL_Rect& b) {
    const int l = std::min(a.x, b.x), t = std::min(a.y, b.y);
    return SDL_Rect{l, t, std::max(a.x + a.w, b.x + b.w) - l, std::max(a.y + a.h, b.y + b.h) - t};
}

// Pixels their join covers that neither does alone (negative where they overlap).
long long joinWaste(const SDL_Rect& a, const SDL_Rect& b) { return area(unite(a, b)) - area(a) - area(b); }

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

void joinAlong(std::vector<Rect>& pieces) {
    std::size_t kept = 0;
    double inked = 0;  // of the pieces in the last one kept
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const double own = pieces[i].w * pieces[i].h;
        if (kept > 0) {
            // What the whole join wastes, not this step's share: a long
            // chain of small steps would cover the box again.
            Rect& last = pieces[kept - 1];
            const Rect u = last.united(pieces[i]);
            if (u.w * u.h - inked - own <= static_cast<double>(kDamageRectCost)) {
                last = u, inked += own;
                continue;
            }
        }
        pieces[kept++] = pieces[i], inked = own;
    }
    pieces.resize(kept);
}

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
    // What an object painted and paints again where it stood is there twice.
    std::sort(out.begin(), out.end(), [](const SDL_Rect& a, const SDL_Rect& b) {
        return std::tie(a.y, a.x, a.h, a.w) < std::tie(b.y, b.x, b.h, b.w);
    });
    out.erase(std::unique(out.begin(), out.end(), [](const SDL_Rect& a, const SDL_Rect& b) { return SDL_RectEquals(&a, &b); }),
              out.end());
    // Many (the pieces of mostly empty pictures): whole tiles first.
    if (out.size() > 2 * most) out = tiled(out, bounds, 2 * most);
    // Join the pair that wastes least while a join pays (or while too many
    // are left); a join may make others worth joining, so look again. Each
    // one's cheapest partner is kept, and only the joined one's row and the
    // rows that pointed at the pair are weighed again: the pieces of a few
    // outlines make a hundred rectangles, every frame.
    most = std::max<std::size_t>(1, most);
    const std::size_t n = out.size();
    std::vector<char> alive(n, 1);
    std::vector<long long> best(n);
    std::vector<std::size_t> partner(n, n);
    auto waste = [&](std::size_t i, std::size_t j) { return joinWaste(out[i], out[j]); };
    auto weigh = [&](std::size_t i) {
        partner[i] = n;
        for (std::size_t j = 0; j < n; ++j) {
            if (j == i || !alive[j]) continue;
            const long long w = waste(i, j);
            // Ties go to the first pair, as a scan of the pairs in order would.
            if (partner[i] == n || w < best[i]) best[i] = w, partner[i] = j;
        }
    };
    for (std::size_t i = 0; i < n; ++i) weigh(i);
    for (std::size_t left = n; left > 1;) {
        std::size_t bi = n;
        for (std::size_t i = 0; i < n; ++i)
            if (alive[i] && partner[i] != n && (bi == n || best[i] < best[bi])) bi = i;
        if (bi == n || (best[bi] > kDamageRectCost && left <= most)) break;
        std::size_t i = std::min(bi, partner[bi]), j = std::max(bi, partner[bi]);
        out[i] = unite(out[i], out[j]);
        alive[j] = 0;
        --left;
        weigh(i);
        for (std::size_t k = 0; k < n; ++k) {
            if (!alive[k] || k == i) continue;
            if (partner[k] == i || partner[k] == j) {
                weigh(k);
            } else if (const long long w = waste(k, i); w < best[k] || (w == best[k] && i < partner[k])) {
                best[k] = w, partner[k] = i;
            }
        }
    }
    std::vector<SDL_Rect> kept;
    kept.reserve(n);
    for (std::size_t i = 0; i < n; ++i)
        if (alive[i]) kept.push_back(out[i]);
    return kept;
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
