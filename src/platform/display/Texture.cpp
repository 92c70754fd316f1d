#include "platform/display/Texture.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace platform {

namespace {
std::uint64_t nextSerial = 0;
}  // namespace

Texture::Texture(SDL_Surface* surface, Rect localRect) : surface_(surface), local_(localRect), serial_(++nextSerial) {
    if (surface_ && surface_->format->format != SDL_PIXELFORMAT_ARGB8888) {
        SDL_Surface* conv = SDL_ConvertSurfaceFormat(surface_, SDL_PIXELFORMAT_ARGB8888, 0);
        if (conv) {
            SDL_FreeSurface(surface_);
            surface_ = conv;
        }
    }
    if (surface_) w_ = surface_->w, h_ = surface_->h;
    inkBox_ = SDL_Rect{0, 0, w_, h_};  // until surveyed
    survey();
}

void Texture::dropPixels() {
    if (keepPixels_ || !surface_ || !tex_.valid() || surface_->format->format != SDL_PIXELFORMAT_ARGB8888 || SDL_MUSTLOCK(surface_)) return;
    if (!opaque_ && !readable_) alpha_.resize(static_cast<std::size_t>(w_) * static_cast<std::size_t>(h_));
    for (int y = 0; y < h_ && !opaque_ && !readable_; ++y) {
        const auto* row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(surface_->pixels) + y * surface_->pitch);
        for (int x = 0; x < w_; ++x) alpha_[static_cast<std::size_t>(y) * w_ + x] = static_cast<Uint8>(row[x] >> 24);
    }
    SDL_FreeSurface(surface_);
    surface_ = nullptr;
}

namespace {
// The convex hull of what samples reach the inked pixels, from each row's
// first and last inked column: for a row band's inked columns [first,
// last], the samples in [first - 1, last + 1] x [top - 1, bottom]. Bands of
// a few rows keep the hull's corners few.
std::vector<Point> reachHull(const std::vector<std::pair<int, int>>& rows) {
    constexpr int kRows = 4;
    std::vector<Point> pts;
    const int h = static_cast<int>(rows.size());
    for (int y0 = 0; y0 < h; y0 += kRows) {
        int first = INT_MAX, last = -1;
        for (int y = y0; y < std::min(h, y0 + kRows); ++y)
            if (rows[static_cast<std::size_t>(y)].second >= 0)
                first = std::min(first, rows[static_cast<std::size_t>(y)].first),
                last = std::max(last, rows[static_cast<std::size_t>(y)].second);
        if (last < 0) continue;
        const double top = y0 - 1, bottom = std::min(h, y0 + kRows);
        for (double x : {first - 1.0, last + 1.0})
            for (double y : {top, bottom}) pts.push_back(Point{x, y});
    }
    if (pts.size() < 3) return {};
    // Andrew's monotone chain.
    std::sort(pts.begin(), pts.end(), [](Point a, Point b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    auto cross = [](Point o, Point a, Point b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); };
    std::vector<Point> hull(2 * pts.size());
    std::size_t k = 0;
    for (std::size_t i = 0; i < pts.size(); ++i) {
        while (k >= 2 && cross(hull[k - 2], hull[k - 1], pts[i]) <= 0) --k;
        hull[k++] = pts[i];
    }
    for (std::size_t i = pts.size() - 1, lower = k + 1; i-- > 0;) {
        while (k >= lower && cross(hull[k - 2], hull[k - 1], pts[i]) <= 0) --k;
        hull[k++] = pts[i];
    }
    hull.resize(k - 1);
    return hull;
}
}  // namespace

void Texture::survey() {
    if (!surface_ || surface_->format->format != SDL_PIXELFORMAT_ARGB8888 || SDL_MUSTLOCK(surface_)) return;
    const int w = surface_->w, h = surface_->h;
    auto alpha = [&](int x, int y) {
        const auto* row = static_cast<const Uint8*>(surface_->pixels) + y * surface_->pitch;
        return reinterpret_cast<const Uint32*>(row)[x] >> 24;
    };
    // Bands of rows; in each, the runs of columns with any ink, joined over
    // short gaps (each copy has a cost of its own).
    constexpr int kBand = 16, kGap = 12;
    constexpr long kSmall = 256 * 256;
    bool opaque = true;
    long covered = 0;
    std::vector<SDL_Rect> pieces;
    std::vector<char> ink(static_cast<std::size_t>(w));
    // Each row's first and last inked column, for the box and the circle.
    std::vector<std::pair<int, int>> rows(static_cast<std::size_t>(h), {w, -1});
    for (int y0 = 0; y0 < h; y0 += kBand) {
        int y1 = std::min(h, y0 + kBand);
        std::fill(ink.begin(), ink.end(), 0);
        for (int y = y0; y < y1; ++y) {
            auto& [first, last] = rows[static_cast<std::size_t>(y)];
            for (int x = 0; x < w; ++x) {
                Uint32 a = alpha(x, y);
                if (a != 0) ink[x] = 1, first = std::min(first, x), last = x;
                if (a != 255) opaque = false;
            }
        }
        for (int x = 0; x < w;) {
            if (!ink[x]) {
                ++x;
                continue;
            }
            int start = x, end = x + 1;  // [start, end) has ink at both ends
            for (int k = end; k < w && k - end < kGap; ++k)
                if (ink[k]) end = k + 1;
            pieces.push_back(SDL_Rect{start, y0, end - start, y1 - y0});
            covered += static_cast<long>(end - start) * (y1 - y0);
            x = end;
        }
    }
    opaque_ = opaque;
    int x0 = w, x1 = 0, y0 = h, y1 = 0;
    for (int y = 0; y < h; ++y)
        if (rows[static_cast<std::size_t>(y)].second >= 0) {
            x0 = std::min(x0, rows[static_cast<std::size_t>(y)].first);
            x1 = std::max(x1, rows[static_cast<std::size_t>(y)].second + 1);
            y0 = std::min(y0, y), y1 = y + 1;
        }
    inkBox_ = x1 > x0 ? SDL_Rect{x0, y0, x1 - x0, y1 - y0} : SDL_Rect{0, 0, 0, 0};
    inkX_ = x0 + (x1 - x0) / 2.0, inkY_ = y0 + (y1 - y0) / 2.0, inkR_ = 0;
    // The farthest corner of any inked pixel from the box's middle.
    for (int y = y0; y < y1; ++y) {
        auto [first, last] = rows[static_cast<std::size_t>(y)];
        if (last < 0) continue;
        double dy = std::max(std::abs(y - inkY_), std::abs(y + 1 - inkY_));
        double dx = std::max(std::abs(first - inkX_), std::abs(last + 1 - inkX_));
        inkR_ = std::max(inkR_, std::hypot(dx, dy));
    }
    inkHull_ = reachHull(rows);
    inkRows_.resize(rows.size());
    for (std::size_t y = 0; y < rows.size(); ++y)
        inkRows_[y] = rows[y].second < 0 ? InkRow{0, 0} : InkRow{rows[y].first, rows[y].second + 1};
    long area = static_cast<long>(w) * h;
    if (area >= kSmall && covered * 4 < area * 3) {
        sparse_ = true;
        pieces_ = std::move(pieces);
    }
}

Rect Texture::inkedCover(const Matrix& m) const {
    if (inkR_ < 0 || w_ <= 0 || h_ <= 0) return m.apply(local_);
    if (inkBox_.w <= 0 || inkBox_.h <= 0) return {};
    // From the picture's pixels; a smooth sample reaches half a texel past
    // the ink, and the pixel whose middle it covers, so a texel more.
    const Matrix px = m * Matrix{local_.w / w_, 0, 0, local_.h / h_, local_.x, local_.y};
    Rect box = px.apply(Rect{inkBox_.x - 1.0, inkBox_.y - 1.0, inkBox_.w + 2.0, inkBox_.h + 2.0});
    const Point c = px.apply(Point{inkX_, inkY_});
    const double r = inkR_ + 1.5, ex = r * std::hypot(px.a, px.c), ey = r * std::hypot(px.b, px.d);
    double l = std::max(box.x, c.x - ex), t = std::max(box.y, c.y - ey);
    double rr = std::min(box.right(), c.x + ex), bb = std::min(box.bottom(), c.y + ey);
    if (!inkHull_.empty()) {
        // A pixel is drawn when the sample at its middle, half a texel up
        // and left of where that middle falls, reaches ink.
        double hl = INFINITY, ht = INFINITY, hr = -INFINITY, hb = -INFINITY;
        for (Point q : inkHull_) {
            const Point d = px.apply(Point{q.x + 0.5, q.y + 0.5});
            hl = std::min(hl, d.x), ht = std::min(ht, d.y), hr = std::max(hr, d.x), hb = std::max(hb, d.y);
        }
        l = std::max(l, hl), t = std::max(t, ht), rr = std::min(rr, hr), bb = std::min(bb, hb);
    }
    return rr > l && bb > t ? Rect{l, t, rr - l, bb - t} : Rect{};
}

std::vector<Rect> Texture::inkedBands(const Matrix& m, int band) const {
    std::vector<Rect> out;
    if (inkR_ < 0 || w_ <= 0 || h_ <= 0 || band <= 0 || static_cast<int>(inkRows_.size()) != h_) return out;
    const Rect cover = inkedCover(m);
    if (cover.empty()) return out;
    const double top = std::floor(cover.y / band) * band;
    auto add = [&](double y, double l, double r) {
        l = std::max(l, cover.x), r = std::min(r, cover.right());
        const double t = std::max(y, cover.y), b = std::min(y + band, cover.bottom());
        if (r > l && b > t) out.push_back(Rect{l, t, r - l, b - t});
    };
    if (m.axisAligned() && m.a > 0 && m.d > 0) {
        // Scaled through a copy of the size it lands at: a copy's pixel
        // samples the picture's two nearest rows and columns.
        const SDL_FRect d = Renderer::landing(local_, m, w_, h_);
        if (d.w <= 0 || d.h <= 0) return out;
        const double sx = d.w / w_, sy = d.h / h_;
        for (double y = top; y < cover.bottom(); y += band) {
            const int v0 = std::max(0, static_cast<int>(std::floor((y - d.y) / sy)) - 2);
            const int v1 = std::min(h_, static_cast<int>(std::ceil((y + band - d.y) / sy)) + 2);
            int first = w_, end = 0;
            for (int v = v0; v < v1; ++v) {
                const InkRow& row = inkRows_[static_cast<std::size_t>(v)];
                if (row.end > row.first) first = std::min(first, row.first), end = std::max(end, row.end);
            }
            if (end > first) add(y, d.x + (first - 2) * sx, d.x + (end + 2) * sx);
        }
        return out;
    }
    if (inkHull_.empty()) return out;
    // Turned: each band cuts the reach's convex outline in one span.
    const Matrix px = m * Matrix{local_.w / w_, 0, 0, local_.h / h_, local_.x, local_.y};
    std::vector<Point> poly;
    poly.reserve(inkHull_.size());
    for (Point q : inkHull_) poly.push_back(px.apply(Point{q.x + 0.5, q.y + 0.5}));
    for (double y = top; y < cover.bottom(); y += band) {
        const double b = y + band;
        double l = INFINITY, r = -INFINITY;
        for (std::size_t i = 0; i < poly.size(); ++i) {
            const Point p = poly[i], q = poly[(i + 1) % poly.size()];
            const double lo = std::max(std::min(p.y, q.y), y), hi = std::min(std::max(p.y, q.y), b);
            if (lo > hi) continue;
            if (p.y == q.y) {
                l = std::min({l, p.x, q.x}), r = std::max({r, p.x, q.x});
                continue;
            }
            // The edge's part within the band: its ends are the extremes.
            for (double at : {lo, hi}) {
                const double x = p.x + (q.x - p.x) * (at - p.y) / (q.y - p.y);
                l = std::min(l, x), r = std::max(r, x);
            }
        }
        if (r > l) add(y, l - 1, r + 1);
    }
    return out;
}

Texture::~Texture() {
    tex_.reset();
    if (surface_) SDL_FreeSurface(surface_);
}

SDL_Texture* Texture::sdlTexture(const Renderer& r) {
    if (SDL_Texture* t = tex_.get(r)) return t;
    if (!surface_) return nullptr;
    tex_.reset();
    readable_ = nullptr;
    if (!r.sdl()) return nullptr;
    SDL_Texture* t = nullptr;
    // The software renderer's texture is a surface of its own: made
    // streaming, it can be read, for hit tests once the CPU copy is dropped
    // (so no copy of the opacity is kept beside it) and to be drawn
    // straight from.
    SDL_RendererInfo info;
    const bool converts = opaque_ && r.opaqueFormat() && r.opaqueFormat() != surface_->format->format;
    if (!converts && SDL_GetRendererInfo(r.sdl(), &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE) &&
        surface_->format->format == SDL_PIXELFORMAT_ARGB8888 && !SDL_MUSTLOCK(surface_)) {
        t = SDL_CreateTexture(r.sdl(), SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, w_, h_);
        if (t && SDL_UpdateTexture(t, nullptr, surface_->pixels, surface_->pitch) != 0) SDL_DestroyTexture(t), t = nullptr;
        if (!opaque_) readable_ = t;
    }
    if (converts) {
        if (SDL_Surface* c = SDL_ConvertSurfaceFormat(surface_, r.opaqueFormat(), 0)) {
            // Streaming, so that it can be copied straight from.
            t = SDL_CreateTexture(r.sdl(), c->format->format, SDL_TEXTUREACCESS_STREAMING, c->w, c->h);
            if (t && SDL_UpdateTexture(t, nullptr, c->pixels, c->pitch) != 0) SDL_DestroyTexture(t), t = nullptr;
            SDL_FreeSurface(c);
        }
    }
    if (!t) t = SDL_CreateTextureFromSurface(r.sdl(), surface_);
    if (!t) return nullptr;
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    tex_.set(r, t);
    return t;
}

std::size_t Texture::heldBytes() const {
    std::size_t n = alpha_.capacity();
    if (surface_) n += static_cast<std::size_t>(surface_->pitch) * static_cast<std::size_t>(surface_->h);
    return n;
}

double Texture::alphaAt(double lx, double ly) const {
    if ((!surface_ && alpha_.empty() && !opaque_ && !readable_) || local_.empty() || !local_.contains(lx, ly)) return 0;
    int px = static_cast<int>((lx - local_.x) / local_.w * w_);
    int py = static_cast<int>((ly - local_.y) / local_.h * h_);
    px = std::clamp(px, 0, w_ - 1);
    py = std::clamp(py, 0, h_ - 1);
    if (!surface_ && readable_ && !opaque_) {
        if (!tex_.valid()) return 0;
        void* pixels = nullptr;
        int pitch = 0;
        if (SDL_LockTexture(readable_, nullptr, &pixels, &pitch) != 0) return 0;
        const Uint32 p = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(pixels) + py * pitch)[px];
        SDL_UnlockTexture(readable_);
        return (p >> 24) / 255.0;
    }
    if (!surface_) return opaque_ ? 1.0 : alpha_[static_cast<std::size_t>(py) * w_ + px] / 255.0;
    const auto* row = static_cast<const Uint8*>(surface_->pixels) + py * surface_->pitch;
    Uint32 pixel = reinterpret_cast<const Uint32*>(row)[px];
    Uint8 rr, gg, bb, aa;
    SDL_GetRGBA(pixel, surface_->format, &rr, &gg, &bb, &aa);
    return aa / 255.0;
}

}  // namespace platform
