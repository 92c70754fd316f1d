#include "platform/display/Stage.h"

#include <algorithm>

#include "platform/display/Bitmap.h"
#include "platform/display/Clip.h"
#include "platform/display/TouchTargets.h"

namespace platform {

Stage::Stage(int width, int height) : width_(width), height_(height) { name = ""; }

void Stage::resize(int w, int h) {
    width_ = w;
    height_ = h;
    announceResize();
}

void Stage::announceResize() {
    invalidate();
    Event e(events::RESIZE);
    dispatchEvent(e);
}

void Stage::losePaint(DisplayObject& o) {
    o.forgetPainted(lostPaint_);
    // Many removals between two draws: their bounds will do.
    if (lostPaint_.size() > 64) {
        Rect all;
        for (auto& r : lostPaint_) all = all.united(r);
        lostPaint_ = {all};
    }
}

namespace {
// What the frame tick running on this thread keeps alive (null when none runs).
thread_local std::vector<DisplayObjectPtr>* tickKeeps = nullptr;
}  // namespace

void Stage::keepThroughTick(const DisplayObjectPtr& o) {
    if (tickKeeps && o) tickKeeps->push_back(o);
}

// Only what has work this tick, in tree order: branches where nothing plays
// and nothing listens (most of the hidden screens) are passed by.
void Stage::collectFrameObjects(DisplayObject* o, std::vector<DisplayObject*>& out) {
    if (o->ticking_) out.push_back(o);
    if (o->container_ && o->tickingBelow_ > (o->ticking_ ? 1u : 0u))
        for (auto& k : static_cast<const Container&>(*o).children_)
            if (k->tickingBelow_) collectFrameObjects(k.get(), out);
}

// Still below this stage: a frame script or a listener may have taken it off.
bool Stage::holds(const DisplayObject& o) const {
    for (const DisplayObject* p = o.parent_; p; p = p->parent_)
        if (p == this) return true;
    return false;
}

void Stage::frameTick() {
    // Whatever the scripts take off the tree lives to the end of the tick
    // (of the outermost one, should a listener tick again).
    std::vector<DisplayObjectPtr> kept;
    struct Keeping {
        bool outer = !tickKeeps;
        explicit Keeping(std::vector<DisplayObjectPtr>* k) {
            if (outer) tickKeeps = k;
        }
        ~Keeping() {
            if (outer) tickKeeps = nullptr;
        }
        Keeping(const Keeping&) = delete;
        Keeping& operator=(const Keeping&) = delete;
    } keeping(&kept);
    // The list's room is kept from one tick to the next, never its objects.
    std::vector<DisplayObject*> all = std::move(frameObjects_);
    all.clear();
    for (auto& k : children_)
        if (k->tickingBelow_) collectFrameObjects(k.get(), all);
    // Nothing taken off since the walk: everything walked is still here.
    const std::size_t removals = tickKeeps->size();
    auto here = [&](const DisplayObject& o) { return tickKeeps->size() == removals || holds(o); };
    for (DisplayObject* o : all)
        if (here(*o)) o->tickTimeline();
    static const std::string kEnterFrame = events::ENTER_FRAME;
    Event e(kEnterFrame);
    for (DisplayObject* o : all)
        if (o->hasEventListener(kEnterFrame) && here(*o)) o->dispatchEvent(e);
    notifyListeners(e);
    all.clear();
    frameObjects_ = std::move(all);
}

namespace {
DisplayObject* pick(DisplayObject* o, double sx, double sy) {
    if (!o->visible() || o->isMask()) return nullptr;
    // Scaled to nothing (say, at the start of a pop-in): covers no area.
    if (o->localMatrix().det() == 0) return nullptr;
    auto* c = dynamic_cast<Container*>(o);
    if (c && c->mouseChildren) {
        auto kids = c->children();
        for (auto it = kids.rbegin(); it != kids.rend(); ++it)
            if (DisplayObject* t = pick(it->get(), sx, sy)) return t;
        // A clip's own art lies below its children and takes taps itself.
        auto* clip = dynamic_cast<Clip*>(o);
        if (!clip || !clip->art() || !o->mouseEnabled) return nullptr;
        Point l = o->globalToLocal({sx, sy});
        return clip->art()->hitLocal(l.x, l.y, true) ? o : nullptr;
    }
    if (!o->mouseEnabled) return nullptr;
    Point l = o->globalToLocal({sx, sy});
    return o->hitLocal(l.x, l.y, true) ? o : nullptr;
}

DisplayObject* commonAncestor(DisplayObject* a, DisplayObject* b) {
    for (DisplayObject* x = a; x; x = x->parent())
        for (DisplayObject* y = b; y; y = y->parent())
            if (x == y) return x;
    return nullptr;
}
}  // namespace

DisplayObject* Stage::hitTarget(double x, double y) { return touchTargetAt(*this, x, y, drawnTarget(x, y)); }

DisplayObject* Stage::drawnTarget(double x, double y) {
    for (auto it = children_.rbegin(); it != children_.rend(); ++it)
        if (DisplayObject* t = pick(it->get(), x, y)) return t;
    return this;
}

bool Stage::handCursor() {
    for (DisplayObject* o = hitTarget(pointer_.x, pointer_.y); o; o = o->parent())
        if (o->buttonMode) return true;
    return false;
}

void Stage::dispatchPointer(DisplayObject* target, const char* type, double x, double y) {
    Event e(type, true);
    e.stageX = x, e.stageY = y;
    target->dispatchEvent(e);
}

void Stage::pointerDown(double x, double y) {
    pointer_ = {x, y};
    pressed_ = true;
    DisplayObject* t = hitTarget(x, y);
    pressTarget_ = t->weak_from_this();
    dispatchPointer(t, events::MOUSE_DOWN, x, y);
}

void Stage::pointerMove(double x, double y) {
    pointer_ = {x, y};
    updateDrag();
    dispatchPointer(hitTarget(x, y), events::MOUSE_MOVE, x, y);
}

void Stage::pointerUp(double x, double y) {
    pointer_ = {x, y};
    pressed_ = false;
    updateDrag();
    DisplayObject* t = hitTarget(x, y);
    auto keep = t->shared_from_this();
    dispatchPointer(t, events::MOUSE_UP, x, y);
    auto pressed = pressTarget_.lock();
    pressTarget_.reset();
    if (pressed && pressed->stage() == this && t->stage() == this) {
        if (DisplayObject* c = commonAncestor(pressed.get(), t)) dispatchPointer(c, events::CLICK, x, y);
    }
}

bool Stage::keyDown(const std::string& key) {
    Event e(events::KEY_DOWN);
    e.key = key;
    dispatchEvent(e);
    return e.isDefaultPrevented();
}

void Stage::keyUp(const std::string& key) {
    Event e(events::KEY_UP);
    e.key = key;
    dispatchEvent(e);
}

void Stage::beginDrag(DisplayObject* o, bool lockCenter, std::optional<Rect> bounds) {
    drag_ = o->weak_from_this();
    dragBounds_ = bounds;
    if (lockCenter || !o->parent()) {
        grab_ = {0, 0};
    } else {
        Point p = o->parent()->globalToLocal(pointer_);
        grab_ = {p.x - o->x(), p.y - o->y()};
    }
    updateDrag();
}

void Stage::endDrag(DisplayObject* o) {
    if (drag_.lock().get() == o) drag_.reset();
}

void Stage::updateDrag() {
    auto o = drag_.lock();
    if (!o || !o->parent() || o->stage() != this) return;
    Point p = o->parent()->globalToLocal(pointer_);
    double nx = p.x - grab_.x, ny = p.y - grab_.y;
    if (dragBounds_) {
        const Rect& b = *dragBounds_;
        nx = std::clamp(nx, std::min(b.x, b.right()), std::max(b.x, b.right()));
        ny = std::clamp(ny, std::min(b.y, b.bottom()), std::max(b.y, b.bottom()));
    }
    o->setPosition(nx, ny);
}

}  // namespace platform
