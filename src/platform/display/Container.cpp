/*
 * Keeps an ordered list of children and, in step with it, each child's parent pointer and the
 * tickingBelow_ counts of the containers above. Children join through attach and leave through
 * removeChildAt, and both send events part-way, so the code after a dispatch checks again where
 * the child is. Drawing walks the list forwards and hit testing walks it backwards, so the topmost
 * child is hit first. A move within the same parent only reorders the list and sends no added or
 * removed events.
 */
#include "platform/display/Container.h"

#include <algorithm>

#include "platform/display/Renderer.h"
#include "platform/display/Stage.h"

namespace platform {

// The object hears the event before its descendants. The reference in keep holds it alive even if
// a listener drops the last other one.
void broadcastStageEvent(DisplayObject& o, const char* type) {
    auto keep = o.shared_from_this();
    Stage* before = o.stage();
    Event e(type);
    o.dispatchEvent(e);
    // A listener moved the object off (or onto) the stage: that move already
    // told its subtree, so the rest of this news is stale.
    if (o.stage() != before) return;
    if (auto* c = dynamic_cast<Container*>(&o)) {
        auto kids = c->children();  // listeners may change the list
        // A child that a listener took out of this container is still in the copy, so its parent
        // is checked before it is told.
        for (auto& k : kids)
            if (k->parent() == c) broadcastStageEvent(*k, type);
    }
}

Container::~Container() {
    for (auto& c : children_)
        if (c && c->parent_ == this) c->parent_ = nullptr;
}

void Container::attach(DisplayObjectPtr child, int index) {
    index = std::clamp(index, 0, numChildren());
    children_.insert(children_.begin() + index, child);
    child->parent_ = this;
    // Each container from here to the root gains the child's whole count: a subtree counting 3
    // adds 3 at every level. removeChildAt must take off the same amount, or the counts drift.
    for (DisplayObject* o = this; o; o = o->parent_) o->tickingBelow_ += child->tickingBelow_;
    child->invalidate();
    Event added(events::ADDED);
    child->dispatchEvent(added);
    // A listener for ADDED may have taken the child out again; then it gets no stage event from
    // here.
    if (child->parent_ == this && onStage()) broadcastStageEvent(*child, events::ADDED_TO_STAGE);
}

DisplayObjectPtr Container::addChild(DisplayObjectPtr child) { return addChildAt(std::move(child), numChildren()); }

DisplayObjectPtr Container::addChildAt(DisplayObjectPtr child, int index) {
    if (!child || child.get() == this) return child;
    if (auto* c = dynamic_cast<Container*>(child.get()); c && c->contains(this)) return child;  // no cycles
    // Already a child here, so it only changes place. With three children, addChild passes index
    // 3, which becomes 2, the last place.
    if (child->parent_ == this) {
        setChildIndex(child, std::min(index, numChildren() - 1));
        return child;
    }
    // The old parent lets go first, with its removal events, so the child is never in two lists.
    // The pointer held here keeps it alive in between.
    if (child->parent_) child->parent_->removeChild(child.get());
    attach(child, index);
    return child;
}

DisplayObjectPtr Container::removeChild(const DisplayObjectPtr& child) { return removeChild(child.get()); }

DisplayObjectPtr Container::removeChild(DisplayObject* child) {
    int i = getChildIndex(child);
    return i < 0 ? nullptr : removeChildAt(i);
}

// Both removal events go out while the child is still in the list, so listeners can still reach
// its parent and stage. Null for an index out of range.
DisplayObjectPtr Container::removeChildAt(int index) {
    if (index < 0 || index >= numChildren()) return nullptr;
    DisplayObjectPtr child = children_[index];
    Event removed(events::REMOVED);
    child->dispatchEvent(removed);
    if (onStage()) broadcastStageEvent(*child, events::REMOVED_FROM_STAGE);
    // Listeners may have moved it already.
    auto it = std::find(children_.begin(), children_.end(), child);
    // Searched for by pointer, since listeners may have shifted the indices. When it is gone from
    // the list, that other removal has already done the bookkeeping, and doing it twice would
    // spoil the counts.
    if (it != children_.end()) {
        if (Stage* s = stage()) s->losePaint(*child);
        Stage::keepThroughTick(child);
        children_.erase(it);
        for (DisplayObject* o = this; o; o = o->parent_) o->tickingBelow_ -= child->tickingBelow_;
        child->parent_ = nullptr;
        invalidateBelow();
    }
    return child;
}

void Container::removeChildren() {
    while (numChildren() > 0) removeChildAt(numChildren() - 1);
}

DisplayObjectPtr Container::getChildAt(int index) const {
    if (index < 0 || index >= numChildren()) return nullptr;
    return children_[index];
}

DisplayObjectPtr Container::getChildByName(const std::string& n) const {
    for (auto& c : children_)
        if (c->name == n) return c;
    return nullptr;
}

int Container::getChildIndex(const DisplayObject* child) const {
    for (int i = 0; i < numChildren(); ++i)
        if (children_[i].get() == child) return i;
    return -1;
}

// The index is the place in the list after the child is taken out: moving a to 2 in a, b, c gives
// b, c, a. Does nothing for an object that is not a child.
void Container::setChildIndex(const DisplayObjectPtr& child, int index) {
    int i = getChildIndex(child.get());
    if (i < 0) return;
    children_.erase(children_.begin() + i);
    index = std::clamp(index, 0, numChildren());
    children_.insert(children_.begin() + index, child);
    // Only where it lies is the order seen.
    child->invalidate();
}

// Climbs from the object through its parents, so the cost is its depth and not the size of this
// subtree. Null gives false.
bool Container::contains(const DisplayObject* o) const {
    for (; o; o = o->parent()) 
        if (o == this) return true;
    return false;
}

DisplayObjectPtr Container::find(const std::string& path) const {
    const Container* c = this;
    DisplayObjectPtr found;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t dot = path.find('.', start);
        std::string part = path.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        if (!c) return nullptr;
        found = c->getChildByName(part);
        if (!found) return nullptr;
        if (dot == std::string::npos) return found;
        // Null when the object found has no children to offer; a path that goes on past it then
        // ends in null on the next turn.
        c = dynamic_cast<const Container*>(found.get());
        start = dot + 1;
    }
    return found;
}

void Container::releasePictures() {
    DisplayObject::releasePictures();
    for (auto& c : children_) c->releasePictures();
}

Rect Container::localBounds() const {
    Rect r;
    for (auto& c : children_) {
        if (!c->visible() || c->isMask()) continue;
        r = r.united(c->boundsInParent());
    }
    return r;
}

bool Container::hitLocal(double lx, double ly, bool shape) const {
    for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
        const auto& c = *it;
        if (!c->visible() || c->isMask()) continue;
        // Scaled to nothing it covers no area (its inverse would map every
        // point onto its origin).
        Matrix cm = c->localMatrix();
        if (cm.det() == 0) continue;
        // Takes the point into the child's own space: for a child at x 100 scaled by 2, a point at
        // 140 becomes 20.
        Point p = cm.inverted().apply(Point{lx, ly});
        if (c->hitLocal(p.x, p.y, shape)) return true;
    }
    return false;
}

void Container::draw(Renderer& r, const Matrix& m, double alpha) {
    for (std::size_t i = 0; i < children_.size(); ++i) {
        DisplayObject* c = children_[i].get();
        // Passed by as render would pass it, before its matrix is made: each
        // rectangle of a frame walks the whole tree.
        if (!c->visible_ || c->maskOwner_ || c->alpha_ <= 0) continue;
        // A plain container is walked even when its own painted area is out of view, because
        // paintedBounds leaves its children out. One that is masked or cached as a bitmap can be
        // passed over whole.
        if ((c->mask_ || c->cacheAsBitmap_ || !c->container_) && !r.shows(c->painted_)) continue;
        c->render(r, m * c->localMatrix(), alpha);
    }
}

DisplayObject::FirstPaint Container::firstPaintOfDrawing(Renderer& r, const Matrix& m, double alpha) {
    // In the order draw takes them: the first child that paints there decides.
    for (auto& c : children_)
        if (FirstPaint f = c->firstPaint(r, m * c->localMatrix(), alpha); f != FirstPaint::none) return f;
    return FirstPaint::none;
}

}  // namespace platform
