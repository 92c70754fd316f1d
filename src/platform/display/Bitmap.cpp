#include "platform/display/Bitmap.h"

#include <algorithm>
#include <cmath>

#include "platform/Context.h"
#include "platform/display/DamageDrawer.h"
#include "platform/display/Renderer.h"
#include "platform/display/Texture.h"

namespace platform {

Bitmap::Bitmap(std::shared_ptr<Texture> fixed) : fixed_(std::move(fixed)) {
    if (fixed_) rect_ = fixed_->localRect();
}

std::shared_ptr<Bitmap> Bitmap::fromSymbol(const std::string& symbol, int frame) {
    auto& lib = Context::current().symbols();
    std::shared_ptr<Bitmap> b(new Bitmap());
    b->symbol_ = symbol;
    b->name = symbol;
    b->frames_ = std::max(1, lib.frameCount(symbol));
    b->frame_ = std::clamp(frame, 1, b->frames_);
    if (auto r = lib.designRect(symbol, b->frame_)) b->rect_ = *r;
    return b;
}

void Bitmap::setFrame(int f) {
    f = std::clamp(f, 1, frames_);
    if (f == frame_) return;
    frame_ = f;
    current_.reset();
    if (auto r = Context::current().symbols().designRect(symbol_, frame_)) rect_ = *r;
    invalidate();
}

Rect Bitmap::localBounds() const { return rect_; }

Texture* Bitmap::texture(double s, bool drawing) const {
    if (fixed_) return fixed_.get();
    if (symbol_.empty() || !Context::exists()) return nullptr;
    // Keep the raster while it is close enough: grow past 10 %, shrink
    // below 60 %, so tweens of scale do not rasterise every frame. Once the
    // scale holds still (drawn twice alike: a tween ended, the stage took a
    // new size), the picture is made at its very size, to be copied 1:1.
    // Held still counts in frames: every draw of one frame (the window's,
    // a screenshot's) sees the same picture.
    if (drawing) {
        std::int64_t f = Context::current().scheduler().frameCount();
        if (f != drawnFrame_) prevScale_ = drawnScale_, drawnFrame_ = f;
        drawnScale_ = s;
    }
    bool steady = drawing && s == prevScale_;
    bool offSize = current_ && (std::lround(rect_.w * s) != current_->pixelWidth() ||
                                std::lround(rect_.h * s) != current_->pixelHeight());
    if (!current_ || current_->lost() || s > rasterScale_ * 1.1 || s < rasterScale_ * 0.6 || (steady && offSize)) {
        // A new frame while the scale moves is made at the scale the last
        // one was: the frames of a breath with a blink in it share one size,
        // so each is rasterised once and found again.
        const bool sameSize = !current_ && rasterScale_ > 0 && !steady && s <= rasterScale_ * 1.1 && s >= rasterScale_ * 0.6;
        const double at = sameSize ? rasterScale_ : s;
        auto t = Context::current().symbols().raster(symbol_, frame_, at);
        if (t) {
            current_ = t;
            rasterScale_ = at;
        }
    }
    return current_.get();
}

void Bitmap::prepare(double deviceScale) { texture(deviceScale, false); }

namespace {
// Stage rows in a band of a large picture's outline; the share of its box
// the bands must leave out, and the least box (stage pixels) worth it.
constexpr int kInkBand = 32;
constexpr double kInkBandSaving = 0.1;
constexpr double kInkBandLeast = 256 * 256;
}  // namespace

bool Bitmap::paintedPieces(const Matrix& m, std::vector<Rect>& out) const {
    // The raster the draw will take.
    double s = std::max(m.scaleX(), m.scaleY());
    Texture* t = texture(s, false);
    if (!t) return false;
    const bool straight = m.axisAligned() && m.a > 0 && m.d > 0;
    const int tw = t->pixelWidth(), th = t->pixelHeight();
    if (straight && t->sparse() && std::lround(rect_.w * s) == tw && std::lround(rect_.h * s) == th) {
        // Copied 1:1 at its very size, as the renderer places it: its pieces.
        SDL_FRect d = Renderer::landing(t->localRect(), m, tw, th);
        if (d.w == tw && d.h == th) {
            for (const SDL_Rect& p : t->pieces())
                out.push_back(Rect{d.x + p.x, d.y + p.y, static_cast<double>(p.w), static_cast<double>(p.h)});
            return true;
        }
    }
    // A large picture whose outline leaves much of its box empty (a figure
    // that breathes, a slanted rocket): the bands of rows its ink reaches,
    // so what lies round it is not drawn again.
    if (!cutsCleanly(m)) return false;
    const Rect box = t->inkedCover(m);
    if (box.w * box.h < kInkBandLeast) return false;
    std::vector<Rect> bands = t->inkedBands(m, kInkBand);
    double area = 0;
    for (const Rect& b : bands) area += b.w * b.h;
    if (bands.empty() || area > box.w * box.h * (1 - kInkBandSaving)) return false;
    joinAlong(bands);
    out.insert(out.end(), bands.begin(), bands.end());
    return true;
}

Rect Bitmap::paintedCover(const Matrix& m) const {
    // The raster the draw will take: its ink, through m, is where it paints.
    Texture* t = texture(std::max(m.scaleX(), m.scaleY()), false);
    return t ? t->inkedCover(m) : m.apply(rect_);
}

std::optional<DisplayObject::Placement> Bitmap::placement(const Matrix& m, double alpha) const {
    if (!m.axisAligned() || m.a <= 0 || m.d <= 0 || !Context::exists()) return std::nullopt;
    double s = std::max(m.scaleX(), m.scaleY());
    Texture* t = texture(s, false);
    if (!t) return std::nullopt;
    // Not known when the draw will make the picture anew at its size: the
    // scale holds still since the last draw.
    bool offSize = std::lround(rect_.w * s) != t->pixelWidth() || std::lround(rect_.h * s) != t->pixelHeight();
    double before = drawnFrame_ == Context::current().scheduler().frameCount() ? prevScale_ : drawnScale_;
    if (!fixed_ && offSize && s == before) return std::nullopt;
    SDL_FRect d = Renderer::landing(t->localRect(), m, t->pixelWidth(), t->pixelHeight());
    return Placement{t->serial(), static_cast<int>(d.x), static_cast<int>(d.y), static_cast<int>(d.w),
                     static_cast<int>(d.h), static_cast<int>(std::lround(std::clamp(alpha, 0.0, 1.0) * 255)), smoothing};
}

void Bitmap::releasePictures() {
    DisplayObject::releasePictures();
    if (fixed_) return;
    current_.reset();
    rasterScale_ = 0;
}

bool Bitmap::cutsCleanly(const Matrix& m) const {
    // Copied 1:1, or scaled through a copy of its size, the picture is made
    // whole and then clipped: a clipped copy is the same pixels. A turned one
    // is turned anew for every rectangle it is drawn in, so it is better
    // drawn whole, once; unless it turns for good, through a kept copy.
    if (m.axisAligned() && m.a > 0 && m.d > 0) return true;
    return turns && m.orthogonal();
}

bool Bitmap::hitLocal(double lx, double ly, bool shape) const {
    if (!rect_.contains(lx, ly)) return false;
    if (!shape) return true;
    Texture* t = texture(rasterScale_ > 0 ? rasterScale_ : 1.0, false);
    return t && t->alphaAt(lx, ly) > 0.05;
}

void Bitmap::draw(Renderer& r, const Matrix& m, double alpha) {
    double s = std::max(m.scaleX(), m.scaleY());
    Texture* t = texture(s, true);
    if (!t) return;
    if (turns) t->keepPixels();
    r.drawTexture(*t, m, alpha, smoothing);
    // Drawn from a raster of another size at a scale that just moved: if it
    // holds still, the next frame makes the picture at its size, so draw it
    // again then even where nothing else changes.
    bool offSize = std::lround(rect_.w * s) != t->pixelWidth() || std::lround(rect_.h * s) != t->pixelHeight();
    if (offSize && s != prevScale_ && !fixed_) invalidate();
}

// At the scale it has, so the one it holds unless that one was lost.
Texture* Bitmap::soleTexture() { return texture(rasterScale_ > 0 ? rasterScale_ : 1.0, false); }

}  // namespace platform
