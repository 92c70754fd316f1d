#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "platform/display/Container.h"

namespace platform {

class Scheduler;

// The root of the display tree: the device screen in device pixels, origin
// at the top left, never scaled by the platform.
class Stage : public Container {
public:
    Stage(int width, int height);
    std::string className() const override { return "Stage"; }

    int stageWidth() const { return width_; }
    int stageHeight() const { return height_; }
    // Takes a new size and announces a resize.
    void resize(int w, int h);
    void announceResize();

    // "low" or "medium"; the renderer follows it.
    std::string quality = "low";

    // Grows whenever anything drawn on the stage changes: a property, a
    // child added or removed, a clip's frame, a text, a drawing, a mask, a
    // resize. Equal versions show the same picture (with the same quality).
    std::uint64_t version() const { return version_; }

    // What the subtree painted, to be drawn again now that it leaves; taken
    // by the stage's damage drawer.
    void losePaint(DisplayObject& o);
    std::vector<Rect> takeLostPaint() { return std::move(lostPaint_); }

    // One frame event: playing clips advance, then enterFrame listeners run.
    // The tick visits what played or listened when it began: a clip started
    // or a listener added during the tick, where nothing else was at work,
    // first hears the next one.
    void frameTick();
    // While a frame tick runs, an object taken off any container lives to
    // the tick's end: the tick visits the tree through plain pointers.
    static void keepThroughTick(const DisplayObjectPtr& o);

    // Pointer input at stage coordinates.
    void pointerDown(double x, double y);
    void pointerMove(double x, double y);
    void pointerUp(double x, double y);
    bool pointerIsDown() const { return pressed_; }
    Point pointer() const { return pointer_; }
    // The object that takes a press at this point (the stage when none): the
    // topmost drawn there, or a touch target whose grown area holds it.
    DisplayObject* hitTarget(double x, double y);
    // The topmost object drawn at this point that takes taps, drawings alone.
    DisplayObject* drawnTarget(double x, double y);
    // The smallest hit area of a touch target on either axis, in stage
    // pixels: a fingertip at the device's density (TouchTargets.h). 0 leaves
    // every hit area its drawing.
    double minTargetSize = 0;
    // Whether the hand cursor should show at the pointer.
    bool handCursor();

    // A key press; answers whether a listener prevented the default action.
    bool keyDown(const std::string& key);
    void keyUp(const std::string& key);

    // Dragging (used by DisplayObject::startDrag).
    void beginDrag(DisplayObject* o, bool lockCenter, std::optional<Rect> bounds);
    void endDrag(DisplayObject* o);
    DisplayObject* dragTarget() const { return drag_.lock().get(); }

protected:
    void treeChanged() override { ++version_; }

private:
    void dispatchPointer(DisplayObject* target, const char* type, double x, double y);
    void updateDrag();
    int width_, height_;
    std::vector<Rect> lostPaint_;
    std::vector<DisplayObject*> frameObjects_;
    static void collectFrameObjects(DisplayObject* o, std::vector<DisplayObject*>& out);
    bool holds(const DisplayObject& o) const;
    std::uint64_t version_ = 0;
    bool pressed_ = false;
    Point pointer_;
    std::weak_ptr<DisplayObject> pressTarget_;
    std::weak_ptr<DisplayObject> drag_;
    Point grab_;
    std::optional<Rect> dragBounds_;
};

}  // namespace platform
