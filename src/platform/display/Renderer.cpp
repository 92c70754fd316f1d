#include "platform/display/Renderer.h"

#include <cmath>

#include "platform/display/Texture.h"

namespace platform {

namespace {

Uint8 alphaByte(double a) { return static_cast<Uint8>(std::lround(std::clamp(a, 0.0, 1.0) * 255)); }

SDL_Vertex vertex(Point p, SDL_Color c, float u = 0, float v = 0) {
    return SDL_Vertex{SDL_FPoint{static_cast<float>(p.x), static_cast<float>(p.y)}, c, SDL_FPoint{u, v}};
}

// Keeps the part of a convex polygon inside one half-plane (Sutherland-Hodgman step).
template <typename Inside, typename Cut>
std::vector<Point> clipEdge(const std::vector<Point>& in, Inside inside, Cut cut) {
    std::vector<Point> out;
    for (std::size_t i = 0; i < in.size(); ++i) {
        Point a = in[i], b = in[(i + 1) % in.size()];
        bool ia = inside(a), ib = inside(b);
        if (ia) out.push_back(a);
        if (ia != ib) out.push_back(cut(a, b));
    }
    return out;
}

std::vector<Point> clipToRect(std::vector<Point> poly, const Rect& r) {
    auto lerpX = [](Point a, Point b, double x) { return Point{x, a.y + (b.y - a.y) * (x - a.x) / (b.x - a.x)}; };
    auto lerpY = [](Point a, Point b, double y) { return Point{a.x + (b.x - a.x) * (y - a.y) / (b.y - a.y), y}; };
    poly = clipEdge(poly, [&](Point p) { return p.x >= r.x; }, [&](Point a, Point b) { return lerpX(a, b, r.x); });
    poly = clipEdge(poly, [&](Point p) { return p.x <= r.right(); }, [&](Point a, Point b) { return lerpX(a, b, r.right()); });
    poly = clipEdge(poly, [&](Point p) { return p.y >= r.y; }, [&](Point a, Point b) { return lerpY(a, b, r.y); });
    poly = clipEdge(poly, [&](Point p) { return p.y <= r.bottom(); }, [&](Point a, Point b) { return lerpY(a, b, r.bottom()); });
    return poly;
}

}  // namespace

SDL_Texture* RendererTexture::get(const Renderer& r) const {
    return valid() && owner_.lock() == r.life() ? tex_ : nullptr;
}

bool RendererTexture::valid() const {
    auto life = owner_.lock();
    return tex_ && life && generation(*life) == generation_;
}

void RendererTexture::set(const Renderer& r, SDL_Texture* t, bool target) {
    reset();
    tex_ = t;
    owner_ = r.life();
    target_ = target;
    generation_ = generation(*r.life());
}

void RendererTexture::reset() {
    // A lost texture is still the renderer's to destroy; a gone renderer took it along.
    if (auto life = owner_.lock(); tex_ && life) SDL_DestroyTexture(tex_);
    tex_ = nullptr;
    owner_.reset();
}

void Renderer::setScaleMode(SDL_Texture* t, bool smoothing) {
    bool linear = smoothing || quality_ != "low";
    SDL_SetTextureScaleMode(t, linear ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
}

SDL_Texture* Renderer::textureOf(Texture& t) {
    SDL_Texture* s = t.sdlTexture(*this);
    if (s && dropsPixels_) t.dropPixels();
    return s;
}

void Renderer::drawTexture(Texture& t, const Matrix& m, double alpha, bool smoothing) {
    drawTexture(textureOf(t), t.localRect(), m, alpha, smoothing, &t);
}

void Renderer::drawTexture(SDL_Texture* t, const Rect& local, const Matrix& m, double alpha, bool smoothing,
                           const Texture* info) {
    if (!t || local.empty() || alpha <= 0) return;
    Uint8 a = alphaByte(alpha);
    SDL_SetTextureAlphaMod(t, a);
    // Blending an opaque picture changes nothing, and costs.
    SDL_SetTextureBlendMode(t, info && info->opaque() && a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    setScaleMode(t, smoothing);
    ++drawCalls_;
    if (m.b == 0 && m.c == 0 && m.a > 0 && m.d > 0) {
        SDL_FRect dst{static_cast<float>(m.a * local.x + m.tx), static_cast<float>(m.d * local.y + m.ty),
                      static_cast<float>(m.a * local.w), static_cast<float>(m.d * local.h)};
        // Art is rasterised at the scale it is shown: when the texture is
        // within a pixel of the target, copy it 1:1 on whole pixels. That
        // keeps it sharp, and the software renderer then blits unscaled.
        int tw = 0, th = 0;
        SDL_QueryTexture(t, nullptr, nullptr, &tw, &th);
        if (std::abs(dst.w - tw) <= 1.0f && std::abs(dst.h - th) <= 1.0f) {
            dst.x = std::round(dst.x + (dst.w - tw) / 2);
            dst.y = std::round(dst.y + (dst.h - th) / 2);
            dst.w = static_cast<float>(tw);
            dst.h = static_cast<float>(th);
            if (info && info->sparse() && info->pixelWidth() == tw && info->pixelHeight() == th) {
                for (const SDL_Rect& p : info->pieces()) {
                    SDL_FRect d{dst.x + p.x, dst.y + p.y, static_cast<float>(p.w), static_cast<float>(p.h)};
                    if (!shows(Rect{d.x, d.y, d.w, d.h})) continue;
                    SDL_RenderCopyF(r_, t, &p, &d);
                }
                return;
            }
        }
        SDL_RenderCopyF(r_, t, nullptr, &dst);
        return;
    }
    double sx = std::hypot(m.a, m.b), sy = std::hypot(m.c, m.d);
    if (std::abs(m.a * m.c + m.b * m.d) < 1e-9 * (sx * sy + 1)) {
        // Rotation and scale, possibly mirrored: SDL rotates about the centre.
        Point centre = m.apply(Point{local.x + local.w / 2, local.y + local.h / 2});
        double w = local.w * sx, h = local.h * sy;
        SDL_FRect dst{static_cast<float>(centre.x - w / 2), static_cast<float>(centre.y - h / 2),
                      static_cast<float>(w), static_cast<float>(h)};
        bool mirrored = m.det() < 0;
        double angle = std::atan2(m.b, m.a) * 180.0 / M_PI;
        SDL_RenderCopyExF(r_, t, nullptr, &dst, angle, nullptr, mirrored ? SDL_FLIP_VERTICAL : SDL_FLIP_NONE);
        return;
    }
    SDL_Color c{255, 255, 255, alphaByte(alpha)};
    Point p0 = m.apply(Point{local.x, local.y}), p1 = m.apply(Point{local.right(), local.y});
    Point p2 = m.apply(Point{local.right(), local.bottom()}), p3 = m.apply(Point{local.x, local.bottom()});
    SDL_Vertex v[4] = {vertex(p0, c, 0, 0), vertex(p1, c, 1, 0), vertex(p2, c, 1, 1), vertex(p3, c, 0, 1)};
    int idx[6] = {0, 1, 2, 0, 2, 3};
    SDL_RenderGeometry(r_, t, v, 4, idx, 6);
}

void Renderer::drawTextureThroughPolygon(SDL_Texture* t, const Rect& local, const Matrix& m,
                                         const std::vector<Point>& polygon, double alpha) {
    if (!t || local.empty() || polygon.size() < 3 || alpha <= 0) return;
    SDL_Color c{255, 255, 255, alphaByte(alpha)};
    std::vector<SDL_Vertex> verts;
    // Each fan triangle is clipped to the texture's square on its own: the
    // software renderer refuses texture coordinates outside 0..1.
    for (std::size_t i = 1; i + 1 < polygon.size(); ++i) {
        auto piece = clipToRect({polygon[0], polygon[i], polygon[i + 1]}, local);
        for (std::size_t k = 1; k + 1 < piece.size(); ++k) {
            for (Point p : {piece[0], piece[k], piece[k + 1]}) {
                float u = static_cast<float>(std::clamp((p.x - local.x) / local.w, 0.0, 1.0));
                float v = static_cast<float>(std::clamp((p.y - local.y) / local.h, 0.0, 1.0));
                verts.push_back(vertex(m.apply(p), c, u, v));
            }
        }
    }
    if (verts.empty()) return;
    setScaleMode(t, true);
    SDL_SetTextureAlphaMod(t, 255);
    ++drawCalls_;
    SDL_RenderGeometry(r_, t, verts.data(), static_cast<int>(verts.size()), nullptr, 0);
}

void Renderer::fillPolygon(const std::vector<Point>& pts, SDL_Color c, double alpha) {
    if (pts.size() < 3 || alpha <= 0) return;
    c.a = alphaByte(alpha * c.a / 255.0);
    std::vector<SDL_Vertex> verts;
    verts.reserve((pts.size() - 2) * 3);
    for (std::size_t i = 1; i + 1 < pts.size(); ++i) {
        verts.push_back(vertex(pts[0], c));
        verts.push_back(vertex(pts[i], c));
        verts.push_back(vertex(pts[i + 1], c));
    }
    // Untextured geometry takes the renderer's draw blend mode.
    SDL_SetRenderDrawBlendMode(r_, c.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    ++drawCalls_;
    SDL_RenderGeometry(r_, nullptr, verts.data(), static_cast<int>(verts.size()), nullptr, 0);
}

void Renderer::fillTriangles(const std::vector<Point>& tris, SDL_Color c, double alpha) {
    if (tris.size() < 3 || alpha <= 0) return;
    c.a = alphaByte(alpha * c.a / 255.0);
    std::vector<SDL_Vertex> verts;
    verts.reserve(tris.size());
    for (auto& p : tris) verts.push_back(vertex(p, c));
    // Untextured geometry takes the renderer's draw blend mode.
    SDL_SetRenderDrawBlendMode(r_, c.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    ++drawCalls_;
    SDL_RenderGeometry(r_, nullptr, verts.data(), static_cast<int>(verts.size() / 3 * 3), nullptr, 0);
}

void Renderer::fillRect(const Rect& d, SDL_Color c, double alpha) {
    if (alpha <= 0 || d.empty()) return;
    Uint8 a = alphaByte(alpha * c.a / 255.0);
    SDL_SetRenderDrawBlendMode(r_, a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(r_, c.r, c.g, c.b, a);
    SDL_FRect fr{static_cast<float>(d.x), static_cast<float>(d.y), static_cast<float>(d.w), static_cast<float>(d.h)};
    ++drawCalls_;
    SDL_RenderFillRectF(r_, &fr);
}

}  // namespace platform
