#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/display/DisplayObject.h"

namespace platform {

// A display object with children, drawn in index order (last on top).
class Container : public DisplayObject {
public:
    Container() { container_ = true; }
    std::string className() const override { return "Container"; }
    // Children that live on (someone else holds them) no longer point here.
    ~Container() override;

    // Pointer events go to the children; when false the container itself
    // takes any tap on its children.
    bool mouseChildren = true;

    DisplayObjectPtr addChild(DisplayObjectPtr child);
    DisplayObjectPtr addChildAt(DisplayObjectPtr child, int index);
    DisplayObjectPtr removeChild(const DisplayObjectPtr& child);
    DisplayObjectPtr removeChild(DisplayObject* child);
    DisplayObjectPtr removeChildAt(int index);
    void removeChildren();
    int numChildren() const { return static_cast<int>(children_.size()); }
    DisplayObjectPtr getChildAt(int index) const;
    DisplayObjectPtr getChildByName(const std::string& n) const;
    int getChildIndex(const DisplayObject* child) const;
    void setChildIndex(const DisplayObjectPtr& child, int index);
    bool contains(const DisplayObject* o) const;  // itself or a descendant
    const std::vector<DisplayObjectPtr>& children() const { return children_; }

    // The child of that name as T, or null when missing or of another class.
    template <typename T = DisplayObject>
    std::shared_ptr<T> child(const std::string& n) const {
        return std::dynamic_pointer_cast<T>(getChildByName(n));
    }
    // A descendant by a path of names joined by dots ("inner.close").
    DisplayObjectPtr find(const std::string& path) const;

    Rect localBounds() const override;
    void releasePictures() override;
    Rect paintedBounds() const override { return {}; }
    bool cutsCleanly(const Matrix&) const override { return true; }
    bool hitLocal(double lx, double ly, bool shape) const override;
    void draw(Renderer& r, const Matrix& m, double alpha) override;
    FirstPaint firstPaintOfDrawing(Renderer& r, const Matrix& m, double alpha) override;

protected:
    std::vector<DisplayObjectPtr> children_;

private:
    friend class Stage;
    void attach(DisplayObjectPtr child, int index);
};

// Sends addedToStage / removedFromStage to an object and its descendants.
void broadcastStageEvent(DisplayObject& o, const char* type);

}  // namespace platform
