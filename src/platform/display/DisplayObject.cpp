/*
 * Holds the state and behaviour common to nodes of the display tree: placement, hit tests, change
 * marks, damage and drawing. A setter that changes a value marks the object and its ancestors, and
 * the top of the tree is told. collectDamage later walks down those marks, turns them into device
 * rectangles and remembers in painted_ what each object covers. render then uses painted_ to skip
 * what lies outside the part being drawn, so the collection has to come first. Masked and cached
 * objects are treated as one picture throughout, for damage as for drawing.
 */
#include "platform/display/DisplayObject.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "platform/display/Container.h"
#include "platform/display/Renderer.h"
#include "platform/display/Stage.h"
#include "platform/display/Texture.h"

namespace platform {

// The offscreen picture with the values it was drawn for: pixel size, device scale and local
// bounds. refreshCache compares them to decide whether the picture still serves.
struct DisplayObject::Cache {
    RendererTexture tex;
    int w = 0, h = 0;
    double sx = 0, sy = 0;
    Rect local;
};

namespace {
// Drawing with blending over the cleared cache leaves each colour multiplied
// by its alpha; drawn again with blending it would be multiplied twice and
// come out too dark wherever the content is not opaque. Divide it back out.
void unpremultiplyTarget(SDL_Renderer* r, std::vector<Uint32>& px, int w, int h) {
    // An empty px after the call means the pixels could not be read; the caller then leaves the
    // texture as drawn.
    px.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0);
    if (SDL_RenderReadPixels(r, nullptr, SDL_PIXELFORMAT_ABGR8888, px.data(), w * 4) != 0) {
        px.clear();
        return;
    }
    for (Uint32& p : px) {
        // In ABGR8888 the alpha is the top byte of the 32-bit value.
        Uint32 a = p >> 24;
        if (a == 255) continue;
        if (a == 0) {
            p = 0;
            continue;
        }
        // Adding a / 2 rounds to the nearest value: a stored 64 at alpha 128 gives (16320 + 64) /
        // 128 = 128. The cap at 255 keeps a colour slightly above its alpha from spilling into the
        // next channel.
        auto un = [a](Uint32 c) { return std::min<Uint32>(255, (c * 255 + a / 2) / a); };
        p = (a << 24) | (un((p >> 16) & 0xff) << 16) | (un((p >> 8) & 0xff) << 8) | un(p & 0xff);
    }
}
}  // namespace

DisplayObject::DisplayObject() = default;

// The mask is shared and may outlive this object, so its raw back pointer must be cleared or it
// would dangle.
DisplayObject::~DisplayObject() {
    if (mask_) mask_->maskOwner_ = nullptr;
}

void DisplayObject::setVisible(bool v) { set(visible_, v); }

// Keeps tickingBelow_ right along the whole parent chain. The early return counts each object once
// at most, however many enterFrame listeners it has.
void DisplayObject::tickingChanged() {
    const bool now = timelineRuns() || hasEventListener(events::ENTER_FRAME);
    if (now == ticking_) return;
    ticking_ = now;
    // Adding uint32_t(-1) wraps around and so subtracts one.
    for (DisplayObject* o = this; o; o = o->parent_) o->tickingBelow_ += now ? 1u : std::uint32_t(-1);
}

// Recounts the subtree from scratch. n runs on through the whole walk, so n - from is the share of
// one object with its descendants, which must equal its stored tickingBelow_.
bool DisplayObject::tickingCountsHold() const {
    std::uint32_t n = 0;
    std::function<bool(const DisplayObject&)> count = [&](const DisplayObject& o) {
        const std::uint32_t from = n;
        const bool ticks = o.timelineRuns() || o.hasEventListener(events::ENTER_FRAME);
        if (ticks != o.ticking_) return false;
        n += ticks;
        if (o.container_)
            for (auto& k : static_cast<const Container&>(o).children())
                if (!count(*k)) return false;
        return o.tickingBelow_ == n - from;
    };
    return count(*this);
}

void DisplayObject::listeningChanged(const std::string& type) {
    if (type == events::ENTER_FRAME) tickingChanged();
}

Rect DisplayObject::boundsInParent() const { return localMatrix().apply(localBounds()); }
double DisplayObject::width() const { return boundsInParent().w; }
double DisplayObject::height() const { return boundsInParent().h; }

void DisplayObject::setWidth(double w) {
    Rect lb = localBounds();
    if (lb.w <= 0) return;
    // Width at a scale of 1. Unrotated, with 100 wide content at scaleX 2, width() is 200 and the
    // factor 100, so setWidth(50) sets scaleX to 0.5.
    double rotatedFactor = width() / std::abs(scaleX_ == 0 ? 1 : scaleX_);
    // At scale 0 the present width tells nothing about the content, so the local width is the
    // base.
    if (scaleX_ == 0 || rotatedFactor == 0) rotatedFactor = lb.w;
    // The sign is carried over, so a mirrored object stays mirrored.
    setScaleX(w / rotatedFactor * (scaleX_ < 0 ? -1 : 1));
}

void DisplayObject::setHeight(double h) {
    Rect lb = localBounds();
    if (lb.h <= 0) return;
    double rotatedFactor = height() / std::abs(scaleY_ == 0 ? 1 : scaleY_);
    if (scaleY_ == 0 || rotatedFactor == 0) rotatedFactor = lb.h;
    setScaleY(h / rotatedFactor * (scaleY_ < 0 ? -1 : 1));
}

double DisplayObject::property(const std::string& n) const {
    if (n == "x") return x_;
    if (n == "y") return y_;
    if (n == "scaleX") return scaleX_;
    if (n == "scaleY") return scaleY_;
    if (n == "rotation") return rotation_;
    if (n == "alpha") return alpha_;
    if (n == "width") return width();
    if (n == "height") return height();
    return 0;
}

// Goes through the setters, so a tweened value marks damage like a direct call. Names not listed
// are ignored.
void DisplayObject::setProperty(const std::string& n, double v) {
    if (n == "x") setX(v);
    else if (n == "y") setY(v);
    else if (n == "scaleX") setScaleX(v);
    else if (n == "scaleY") setScaleY(v);
    else if (n == "rotation") setRotation(v);
    else if (n == "alpha") setAlpha(v);
    else if (n == "width") setWidth(v);
    else if (n == "height") setHeight(v);
}

Matrix DisplayObject::globalMatrix() const {
    Matrix m = localMatrix();
    // Each parent's matrix goes on the left: a point passes through the object's own matrix first
    // and the topmost one last.
    for (const DisplayObject* p = parent_; p; p = p->parent_) m = p->localMatrix() * m;
    return m;
}

Stage* DisplayObject::stage() const {
    const DisplayObject* o = this;
    while (o->parent_) o = o->parent_;
    // The cast gives null when the top of the tree is not a Stage, which is how onStage tells a
    // detached object.
    return const_cast<Stage*>(dynamic_cast<const Stage*>(o));
}

DisplayObject* DisplayObject::root() const {
    // Stops one below the top. The stage itself has no parent and comes back as its own root
    // through the fallback.
    const DisplayObject* o = this;
    while (o->parent_ && o->parent_->parent_) o = o->parent_;
    if (!o->parent_ || !dynamic_cast<const Stage*>(o->parent_)) {
        // Not on the stage: the top of its own tree.
        o = this;
        while (o->parent_) o = o->parent_;
    }
    return const_cast<DisplayObject*>(o);
}

// The base class knows no shape and answers with the bounding box whatever the flag says.
bool DisplayObject::hitLocal(double lx, double ly, bool) const { return localBounds().contains(lx, ly); }

bool DisplayObject::hitTestPoint(double sx, double sy, bool shapeFlag) const {
    // One hidden ancestor hides the object too, so the whole chain is checked.
    for (const DisplayObject* o = this; o; o = o->parent_)
        if (!o->visible_) return false;
    Matrix g = globalMatrix();
    if (g.det() == 0) return false;  // scaled to nothing: no area to hit
    if (shapeFlag) {
        // The exact test brings the point into local coordinates. The box test below uses the
        // upright box around the transformed bounds, which for a rotated object is larger than the
        // object.
        Point l = g.inverted().apply(Point{sx, sy});
        return hitLocal(l.x, l.y, true);
    }
    return g.apply(localBounds()).contains(sx, sy);
}

bool DisplayObject::hitTestObject(const DisplayObject& other) const {
    Rect a = globalMatrix().apply(localBounds()), b = other.globalMatrix().apply(other.localBounds());
    if (a.empty() || b.empty()) return false;
    // The comparisons are strict: boxes that merely share an edge, one ending at 10 and the other
    // starting there, do not hit.
    return a.x < b.right() && b.x < a.right() && a.y < b.bottom() && b.y < a.bottom();
}

void DisplayObject::startDrag(bool lockCenter, std::optional<Rect> bounds) {
    if (Stage* s = stage()) s->beginDrag(this, lockCenter, bounds);
}

void DisplayObject::stopDrag() {
    if (Stage* s = stage()) s->endDrag(this);
}

void DisplayObject::setMask(std::shared_ptr<DisplayObject> m) {
    // A mask is not drawn itself: what it painted before goes, and back.
    if (mask_) mask_->maskOwner_ = nullptr, mask_->invalidate();
    mask_ = std::move(m);
    // The owner is set before the mask is invalidated, since isMask state decides at the next
    // collection that the mask paints nothing.
    if (mask_) mask_->maskOwner_ = this, mask_->invalidate();
    invalidate();
}

void DisplayObject::setCacheAsBitmap(bool on) {
    if (on == cacheAsBitmap_) return;
    cacheAsBitmap_ = on;
    if (!on) cache_.reset();
    invalidate();
}

void DisplayObject::releasePictures() { cache_.reset(); }

void DisplayObject::invalidate() {
    // changed_ forces the whole subtree to be collected again, as its children land elsewhere too;
    // repaint_ in invalidatePaint concerns this object's own painting alone.
    changed_ = true;
    invalidateBelow();
}

void DisplayObject::invalidatePaint() {
    repaint_ = true;
    invalidateBelow();
}

void DisplayObject::invalidateBelow() {
    DisplayObject* top = this;
    // Up the chain, dirty_ makes cached pictures stale and changedBelow_ lets collectDamage find
    // its way down. A mask met on the way passes the change to the object it masks, whose picture
    // depends on it.
    for (DisplayObject* o = this; o; o = o->parent_) {
        o->dirty_ = true;
        if (o != this) o->changedBelow_ = true;
        if (o->maskOwner_) o->maskOwner_->invalidate();
        top = o;
    }
    changedBelow_ = true;
    top->treeChanged();
}

// Requires that this object is a mask at the moment, as maskOwner_ is used unchecked.
void DisplayObject::invalidateMaskOutline() {
    changed_ = true;
    // The masked object's picture is drawn again, its place marked later.
    DisplayObject* owner = maskOwner_;
    // The owner gets this mark instead of changed_, so that collectDamage can compare outlines
    // first. For the same reason the walks below skip calling invalidate on the owner itself.
    owner->maskRedrawn_ = true;
    DisplayObject* top = this;
    for (DisplayObject* o = this; o; o = o->parent_) {
        o->dirty_ = true;
        if (o != this) o->changedBelow_ = true;
        if (o != this && o->maskOwner_) o->maskOwner_->invalidate();
        top = o;
    }
    // The owner may sit in another branch, or another tree, so its ancestors are marked in a walk
    // of their own.
    for (DisplayObject* o = owner; o; o = o->parent_) {
        o->dirty_ = true;
        if (o != owner) o->changedBelow_ = true;
        if (o != owner && o->maskOwner_) o->maskOwner_->invalidate();
    }
    top->treeChanged();
    for (DisplayObject* o = owner; o; o = o->parent_) top = o;
    top->treeChanged();
}

namespace {
// Device pixels the drawing may reach beyond an object's bounds: a picture
// copied 1:1 lands on whole pixels, smoothing reaches the next one.
constexpr double kPaintMargin = 2;

// Widens to whole pixels with the margin: x 10.3 and width 5 become 8 to 18. Empty or non-finite
// rectangles become empty, so they add no damage.
Rect pixelCover(const Rect& r) {
    if (r.empty() || !std::isfinite(r.x) || !std::isfinite(r.y) || !std::isfinite(r.w) || !std::isfinite(r.h))
        return {};
    double l = std::floor(r.x - kPaintMargin), t = std::floor(r.y - kPaintMargin);
    return {l, t, std::ceil(r.right() + kPaintMargin) - l, std::ceil(r.bottom() + kPaintMargin) - t};
}

bool sameRect(const Rect& a, const Rect& b) { return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h; }

bool sameOutline(const std::vector<std::vector<Point>>& a, const std::vector<std::vector<Point>>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].size() != b[i].size()) return false;
        for (std::size_t j = 0; j < a[i].size(); ++j)
            if (a[i][j].x != b[i][j].x || a[i][j].y != b[i][j].y) return false;
    }
    return true;
}
}  // namespace

// m and alpha already include the ancestors; forced says that one of them changed, so this object
// must be checked even without a mark of its own. Both the old and the new painting go into out,
// as the first must be erased and the second drawn.
void DisplayObject::collectDamage(const Matrix& m, double alpha, bool forced, std::vector<Rect>& out) {
    double a = alpha * alpha_;
    bool shown = visible_ && !maskOwner_ && a > 0;
    if (maskRedrawn_) {
        maskRedrawn_ = false;
        // An outline redrawn with identical points leaves the masked picture as it was and marks
        // nothing.
        if (!mask_ || !sameOutline(mask_->maskPolygons(), maskOutline_)) changed_ = true;
    }
    forced = forced || changed_;
    // Drawn as one picture: everything below shows through it.
    bool whole = mask_ || cacheAsBitmap_;
    // Moved or faded within what shows: the same pixels, nothing to redraw.
    std::optional<Placement> place;
    if (shown && !whole && (forced || repaint_)) place = placement(m, a);
    // Equal placement suffices only if something was painted before and its own painting was not
    // marked changed.
    const bool same = !repaint_ && place && placed_ && *place == *placed_ && (!painted_.empty() || !paintedPieces_.empty());
    if (!same && (forced || repaint_ || (whole && changedBelow_))) {
        placed_ = place;
        // A mostly empty picture copied 1:1 paints only its pieces.
        std::vector<Rect> pieces;
        Rect now;
        if (shown && !whole && paintedPieces(m, pieces)) {
            // The padded piece is written back into pieces while the union of them all grows in
            // now.
            for (Rect& p : pieces) now = now.united(p = pixelCover(p));
        } else if (shown) {
            now = pixelCover(whole ? m.apply(localBounds()) : paintedCover(m));
        }
        if (!paintedPieces_.empty())
            out.insert(out.end(), paintedPieces_.begin(), paintedPieces_.end());
        else if (!painted_.empty())
            out.push_back(painted_);
        if (!pieces.empty())
            out.insert(out.end(), pieces.begin(), pieces.end());
        else if (!now.empty() && !(paintedPieces_.empty() && sameRect(now, painted_)))
            out.push_back(now);
        // Stored even when empty: a hidden object must not be reported as painted again next time.
        painted_ = now;
        paintedPieces_ = std::move(pieces);
        if (mask_) maskOutline_ = mask_->maskPolygons();
        // A whole picture is cut cleanly only when upright and unmirrored; other objects answer
        // through cutsCleanly.
        uncut_ = shown && (whole ? !(m.axisAligned() && m.a > 0 && m.d > 0) : !cutsCleanly(m));
    }
    repaint_ = false;
    // A hidden object is still entered when forced: its children get alpha 0, report what they had
    // painted and forget it.
    bool descend = !whole && (forced || changedBelow_) && (shown || forced);
    changed_ = false;
    if (!whole) changedBelow_ = false;
    if (!descend) {
        // Below a hidden object nothing was painted, nor is; below a whole
        // picture the damage is the picture's. Their marks stay for later.
        if (whole) changedBelow_ = false;
        return;
    }
    // Only a Container is marked a container: a plain cast, every frame.
    if (container_)
        for (auto& k : static_cast<Container*>(this)->children())
            k->collectDamage(m * k->localMatrix(), shown ? a : 0, forced, out);
}

// Reads what collectDamage stored, so it has to run after it. Under a mask or cache it stops,
// since the single picture stands for all below.
void DisplayObject::collectUncut(std::vector<Rect>& out) const {
    if (!visible_ || maskOwner_ || alpha_ <= 0) return;
    if (uncut_ && !painted_.empty()) out.push_back(painted_);
    if (mask_ || cacheAsBitmap_) return;
    if (container_)
        for (auto& k : static_cast<const Container*>(this)->children()) k->collectUncut(out);
}

void DisplayObject::forgetPainted(std::vector<Rect>& out) {
    if (!paintedPieces_.empty())
        out.insert(out.end(), paintedPieces_.begin(), paintedPieces_.end());
    else if (!painted_.empty())
        out.push_back(painted_);
    painted_ = {};
    paintedPieces_.clear();
    // Without this, an object added back at the same place would compare as unchanged and not be
    // painted.
    placed_.reset();
    // Added again, it is painted afresh wherever it lands.
    changed_ = true;
    if (auto* c = dynamic_cast<Container*>(this))
        for (auto& k : c->children()) k->forgetPainted(out);
}

void DisplayObject::dispatchEvent(Event& e) {
    // Hold the chain alive: a listener may remove objects from the tree.
    std::vector<std::shared_ptr<DisplayObject>> chain;
    // shared_from_this needs the object to be held by a shared_ptr already.
    chain.push_back(shared_from_this());
    if (e.bubbles)
        for (DisplayObject* p = parent_; p; p = p->parent_) chain.push_back(p->shared_from_this());
    e.target = this;
    for (auto& o : chain) {
        e.currentTarget = o.get();
        // Local coordinates are worked out anew for each object on the chain, so every listener
        // sees the point in its own object's space.
        Point l = o->globalToLocal({e.stageX, e.stageY});
        e.localX = l.x, e.localY = l.y;
        o->notifyListeners(e);
        if (e.isPropagationStopped()) break;
    }
}

void DisplayObject::render(Renderer& r, const Matrix& m, double alpha) {
    if (!visible_ || maskOwner_) return;
    double a = alpha * alpha_;
    if (a <= 0) return;
    // Drawing only part of the stage: what paints nothing there is skipped.
    if (!r.shows(painted_) && (mask_ || cacheAsBitmap_ || !container_)) return;
    // The mask comes first: an object both masked and cached goes through renderMasked, which
    // draws from the cache itself.
    if (mask_)
        renderMasked(r, m, a);
    else if (cacheAsBitmap_)
        renderCached(r, m, a);
    else
        draw(r, m, a);
    // Cleared only after drawing; an object skipped above stays dirty, so its cache is refreshed
    // when it next shows.
    dirty_ = false;
}

// The tests must stay in step with those in render, or the answer would describe a drawing that
// does not happen.
DisplayObject::FirstPaint DisplayObject::firstPaint(Renderer& r, const Matrix& m, double alpha) {
    // As render decides what it draws.
    if (!visible_ || maskOwner_) return FirstPaint::none;
    double a = alpha * alpha_;
    if (a <= 0) return FirstPaint::none;
    if (!r.shows(painted_) && (mask_ || cacheAsBitmap_ || !container_)) return FirstPaint::none;
    if (mask_ || cacheAsBitmap_) return FirstPaint::other;
    return firstPaintOfDrawing(r, m, a);
}

DisplayObject::FirstPaint DisplayObject::firstPaintOfDrawing(Renderer& r, const Matrix& m, double alpha) {
    // The renderer copies an opaque picture at full alpha without blending,
    // and one landing at its very size pixel for pixel on whole pixels.
    const std::optional<Rect>& area = r.cull();
    if (!area) return FirstPaint::other;
    std::optional<Placement> p = placement(m, alpha);
    if (!p || p->alpha != 255) return FirstPaint::other;
    Texture* t = soleTexture();
    // The serial must match, so that the texture is the very picture the placement describes;
    // equal sizes mean it is not scaled.
    if (!t || t->serial() != p->picture || !t->opaque() || t->sparse() || p->w != t->pixelWidth() ||
        p->h != t->pixelHeight())
        return FirstPaint::other;
    // A 100 by 100 picture at 0,0 covers an area from 10,10 to 60,60, but not one reaching to 110.
    bool covers = p->x <= area->x && p->y <= area->y && p->x + p->w >= area->right() && p->y + p->h >= area->bottom();
    return covers ? FirstPaint::cover : FirstPaint::other;
}

// Returns null for empty bounds or when no texture can be made. On success local holds the bounds
// the texture shows.
SDL_Texture* DisplayObject::refreshCache(Renderer& r, const Matrix& m, Rect& local) {
    Rect lb = localBounds();
    if (lb.empty()) return nullptr;
    double sx = m.scaleX(), sy = m.scaleY();
    if (!cache_) cache_ = std::make_unique<Cache>();
    Cache& c = *cache_;
    SDL_Texture* tex = c.tex.get(r);
    // Only the scale of m counts, so moving or rotating an ancestor reuses the picture.
    bool stale = dirty_ || !tex || std::abs(c.sx - sx) > 1e-6 || std::abs(c.sy - sy) > 1e-6 ||
                 c.local.x != lb.x || c.local.y != lb.y || c.local.w != lb.w || c.local.h != lb.h;
    if (stale) {
        // Rounded up so that no content is lost, and at least 1: 10.2 wide at scale 1.5 gives 16
        // pixels.
        int w = std::max(1, static_cast<int>(std::ceil(lb.w * sx)));
        int h = std::max(1, static_cast<int>(std::ceil(lb.h * sy)));
        if (!tex || c.w != w || c.h != h) {
            c.tex.reset();
            tex = SDL_CreateTexture(r.sdl(), SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_TARGET, w, h);
            if (!tex) return nullptr;
            SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
            c.tex.set(r, tex, true);
            c.w = w, c.h = h;
        }
        SDL_Texture* prev = SDL_GetRenderTarget(r.sdl());
        // The whole subtree goes into the picture, whatever part of the stage is drawn.
        Renderer::Unculled whole(r);
        SDL_SetRenderTarget(r.sdl(), tex);
        SDL_SetRenderDrawBlendMode(r.sdl(), SDL_BLENDMODE_NONE);
        SDL_SetRenderDrawColor(r.sdl(), 0, 0, 0, 0);
        // The texture may hold an earlier picture, which would show through the new one without
        // this clear.
        SDL_RenderClear(r.sdl());
        // Maps the local bounds exactly onto the texture: with lb.x -5, lb.w 10 and w 20, -5 lands
        // on 0 and 5 on 20. Alpha is 1 because the caller applies it when copying.
        draw(r, Matrix{w / lb.w, 0, 0, h / lb.h, -lb.x * w / lb.w, -lb.y * h / lb.h}, 1.0);
        std::vector<Uint32> px;
        // The pixels are read from the current target, so this must come before the old target is
        // restored.
        unpremultiplyTarget(r.sdl(), px, w, h);
        SDL_SetRenderTarget(r.sdl(), prev);
        if (!px.empty()) SDL_UpdateTexture(tex, nullptr, px.data(), w * 4);
        c.sx = sx, c.sy = sy, c.local = lb;
    }
    local = c.local;
    return tex;
}

void DisplayObject::renderCached(Renderer& r, const Matrix& m, double alpha) {
    Rect local;
    SDL_Texture* t = refreshCache(r, m, local);
    if (t) r.drawTexture(t, local, m, alpha, true);
}

void DisplayObject::renderMasked(Renderer& r, const Matrix& m, double alpha) {
    auto polys = mask_->maskPolygons();
    if (polys.empty()) return;  // nothing revealed
    SDL_Texture* t = nullptr;
    Rect local;
    // A plain picture is drawn from its own texture, which saves the offscreen copy.
    if (Texture* sole = soleTexture(); sole && !cacheAsBitmap_) {
        t = r.textureOf(*sole);
        local = sole->localRect();
    } else {
        t = refreshCache(r, m, local);
    }
    if (!t) return;
    // Mask outline into this object's coordinates.
    Matrix toLocal = globalMatrix().inverted() * mask_->globalMatrix();
    for (auto& poly : polys) {
        for (auto& p : poly) p = toLocal.apply(p);
        r.drawTextureThroughPolygon(t, local, m, poly, alpha);
    }
}

}  // namespace platform
