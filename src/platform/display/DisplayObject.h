#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

struct SDL_Texture;

#include "platform/display/Geometry.h"
#include "platform/events/EventDispatcher.h"

namespace platform {

class Container;
class Stage;
class Renderer;

// A node of the display tree. Held by std::shared_ptr; callbacks that may
// outlive it capture weak_from_this().
class DisplayObject : public EventDispatcher, public std::enable_shared_from_this<DisplayObject> {
public:
    DisplayObject();
    ~DisplayObject() override;
    DisplayObject(const DisplayObject&) = delete;
    DisplayObject& operator=(const DisplayObject&) = delete;

    virtual std::string className() const { return "DisplayObject"; }

    std::string name;

    double x() const { return x_; }
    double y() const { return y_; }
    double scaleX() const { return scaleX_; }
    double scaleY() const { return scaleY_; }
    double rotation() const { return rotation_; }  // degrees, clockwise
    double alpha() const { return alpha_; }
    bool visible() const { return visible_; }
    void setX(double v) { set(x_, v); }
    void setY(double v) { set(y_, v); }
    void setPosition(double px, double py) { setX(px), setY(py); }
    void setScaleX(double v) { set(scaleX_, v); }
    void setScaleY(double v) { set(scaleY_, v); }
    void setScale(double v) { setScaleX(v), setScaleY(v); }
    void setRotation(double v) { set(rotation_, v); }
    void setAlpha(double v) { set(alpha_, v); }
    void setVisible(bool v);

    // Bounds in the parent, after scaling; setting them scales the object.
    double width() const;
    double height() const;
    void setWidth(double w);
    void setHeight(double h);
    Rect boundsInParent() const;
    // Bounds in the object's own coordinates (its content, untransformed).
    virtual Rect localBounds() const { return {}; }

    // Numeric properties by name, for tweens and scripts: x, y, scaleX,
    // scaleY, rotation, alpha, width, height. Unknown names read 0.
    virtual double property(const std::string& name) const;
    virtual void setProperty(const std::string& name, double v);

    Matrix localMatrix() const { return Matrix::fromProps(x_, y_, scaleX_, scaleY_, rotation_); }
    Matrix globalMatrix() const;  // to stage coordinates
    Point localToGlobal(Point p) const { return globalMatrix().apply(p); }
    Point globalToLocal(Point p) const { return globalMatrix().inverted().apply(p); }

    Container* parent() const { return parent_; }
    Stage* stage() const;
    bool onStage() const { return stage() != nullptr; }
    // The application object: the stage's child that holds this object.
    DisplayObject* root() const;

    // Pointer input.
    bool mouseEnabled = true;
    bool buttonMode = false;  // shows the hand cursor over it
    // Something a finger presses or drags: its hit area may grow past its
    // drawing to the stage's minimum target size (TouchTargets.h).
    bool touchTarget = false;
    // Hit tests at a stage point: the bounding box, or the exact shape
    // (the alpha of the drawn art). Invisible objects are never hit.
    bool hitTestPoint(double stageX, double stageY, bool shapeFlag = false) const;
    bool hitTestObject(const DisplayObject& other) const;
    // At a point of the object's own coordinates.
    virtual bool hitLocal(double lx, double ly, bool shape) const;

    // Dragging: keeps the grab offset, and x/y inside bounds (in the parent's
    // coordinates: x from bounds.x to bounds.right(), y likewise).
    void startDrag(bool lockCenter = false, std::optional<Rect> bounds = std::nullopt);
    void stopDrag();

    // Reveals this object only through the mask's filled shape.
    void setMask(std::shared_ptr<DisplayObject> mask);
    const std::shared_ptr<DisplayObject>& mask() const { return mask_; }
    bool isMask() const { return maskOwner_ != nullptr; }

    // Draws the object into an offscreen picture once and reuses it until
    // something inside changes.
    void setCacheAsBitmap(bool on);
    bool cacheAsBitmap() const { return cacheAsBitmap_; }

    // Lets go of the pictures drawn for this subtree (rasters, texts, caches):
    // for a part of the stage hidden for long, whose pictures are made again
    // (or found in the symbol cache) when it shows.
    virtual void releasePictures();

    // Dispatches to this object; with bubbling, on to its parents.
    void dispatchEvent(Event& e);

    // Drawing. `m` maps local coordinates to the device.
    void render(Renderer& r, const Matrix& m, double alpha);
    virtual void draw(Renderer& r, const Matrix& m, double alpha) = 0;
    // Once per frame event, before enterFrame listeners (timelines advance here).
    virtual void tickTimeline() {}
    // Whether tickTimeline would do anything now.
    virtual bool timelineRuns() const { return false; }
    // Whether the counts by which the frame tick passes idle branches by
    // agree with the subtree as it is (for the tests).
    bool tickingCountsHold() const;
    // Marks this object's drawing changed: for cached ancestors, for the
    // damage of the stage, and for the stage, which counts changes so that an
    // unchanged picture is not redrawn.
    void invalidate();

    // Damage: adds to `out` the stage rectangles (device pixels) whose
    // picture changed since the last call: what each changed object painted
    // then and paints now. Run on the stage, by the one drawer that keeps its
    // picture from frame to frame, before it draws.
    void collectDamage(const Matrix& m, double alpha, bool forced, std::vector<Rect>& out);
    // The stage rectangle this object itself painted at the last collection
    // (its children's are their own; a cached or masked object's covers all).
    const Rect& painted() const { return painted_; }
    // What this object itself paints, in its own coordinates.
    virtual Rect paintedBounds() const { return localBounds(); }
    // The stage box it paints when drawn through m: its painted bounds
    // through m, or less where it knows its ink.
    virtual Rect paintedCover(const Matrix& m) const { return m.apply(paintedBounds()); }
    // Stage rectangles that hold all it paints when drawn through m, where
    // that is much less than its bounds (a mostly empty picture); false when
    // its bounds are what it paints.
    virtual bool paintedPieces(const Matrix&, std::vector<Rect>&) const { return false; }
    // Whether, drawn through m, a part of it drawn alone through a clip is
    // that part of it drawn whole. A scaled copy is not: the software
    // renderer samples a clipped one from a rounded part of the picture.
    virtual bool cutsCleanly(const Matrix&) const { return true; }
    // Where a picture lands and how: drawn twice alike, it paints the same
    // pixels, so a move within a pixel, or a scale that fills the same
    // pixels, redraws nothing.
    struct Placement {
        std::uint64_t picture = 0;
        int x = 0, y = 0, w = 0, h = 0, alpha = 0;
        bool smooth = false;
        bool operator==(const Placement&) const = default;
    };
    // How it will land when drawn through m at alpha, when that is known
    // before drawing; none for what is drawn otherwise.
    virtual std::optional<Placement> placement(const Matrix&, double) const { return std::nullopt; }
    // The painted rectangles of the shown objects that must not be cut.
    void collectUncut(std::vector<Rect>& out) const;
    // What render(r, m, alpha) draws first inside the renderer's cull
    // rectangle: nothing, an opaque picture copied 1:1 without blending over
    // all of it (whatever lay there is overwritten), or something else.
    enum class FirstPaint { none, cover, other };
    FirstPaint firstPaint(Renderer& r, const Matrix& m, double alpha);
    // The same for draw(r, m, alpha) once the object shows: a picture that
    // knows where it lands and is one texture can tell; others answer other.
    virtual FirstPaint firstPaintOfDrawing(Renderer& r, const Matrix& m, double alpha);

    // Extra fields for the driver's dump.
    virtual void dumpExtra(nlohmann::json&) const {}
    // Clips: current frame and its label; text fields: their text.
    virtual int dumpFrame() const { return 0; }
    virtual std::string dumpLabel() const { return {}; }
    virtual const std::string* dumpText() const { return nullptr; }

    // Filled outlines in local coordinates, when this object serves as a mask.
    virtual std::vector<std::vector<Point>> maskPolygons() const { return {}; }
    // The one texture that shows this object, when it is a plain picture.
    virtual class Texture* soleTexture() { return nullptr; }

protected:
    template <typename T>
    void set(T& field, T v) {
        if (field != v) {
            field = v;
            invalidate();
        }
    }
    // Called on the top of the tree after anything below it changed.
    virtual void treeChanged() {}
    // To be called whenever timelineRuns() may have changed.
    void tickingChanged();
    void listeningChanged(const std::string& type) override;
    // Like invalidate, for a change below this object (a child gone, or
    // moved in the order): its own painting stays as it is.
    void invalidateBelow();
    // Like invalidate, for a change of what this object itself paints (a
    // clip's frame): its children stay as they are.
    void invalidatePaint();
    // Like invalidate, for a mask's outline drawn again: the object it masks
    // marks damage only if the outline came out otherwise.
    void invalidateMaskOutline();
    // The subtree leaves the stage: what it painted is damage there.
    void forgetPainted(std::vector<Rect>& out);
    // Offscreen cache: the subtree drawn into a texture at device scale.
    struct Cache;
    void renderCached(Renderer& r, const Matrix& m, double alpha);
    void renderMasked(Renderer& r, const Matrix& m, double alpha);
    // Draws the subtree into the offscreen cache when it is out of date.
    ::SDL_Texture* refreshCache(Renderer& r, const Matrix& m, Rect& local);

private:
    friend class Container;
    friend class Stage;
    double x_ = 0, y_ = 0, scaleX_ = 1, scaleY_ = 1, rotation_ = 0, alpha_ = 1;
    bool visible_ = true;
    Container* parent_ = nullptr;
    std::shared_ptr<DisplayObject> mask_;
    DisplayObject* maskOwner_ = nullptr;
    bool cacheAsBitmap_ = false;
    bool dirty_ = true;
    bool container_ = false;  // children paint for it
    // The frame tick has work here: a running timeline or an enterFrame
    // listener; and how many in this subtree (itself too) have, so that the
    // tick passes idle branches by.
    bool ticking_ = false;
    std::uint32_t tickingBelow_ = 0;
    // Changed since the last damage collection: itself, or something below.
    bool changed_ = true, changedBelow_ = true, repaint_ = true;
    bool uncut_ = false;  // drawn by a scaled copy
    std::optional<Placement> placed_;  // at the last collection that marked it
    // Of an object with a mask: its outline drawn again since the last
    // collection, and the outline as it was then.
    bool maskRedrawn_ = false;
    std::vector<std::vector<Point>> maskOutline_;
    Rect painted_;
    std::vector<Rect> paintedPieces_;
    std::unique_ptr<Cache> cache_;
};

using DisplayObjectPtr = std::shared_ptr<DisplayObject>;

}  // namespace platform
