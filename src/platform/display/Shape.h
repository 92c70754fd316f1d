/*
 * Declares a display object whose picture is made of recorded vector commands. Callers draw
 * through the public graphics member, which stores fills and strokes and reports changes back to
 * its Shape. The Shape then invalidates itself, and answers bounds, hit, mask and draw requests
 * from what is stored.
 */
#pragma once
#include <vector>

#include "platform/display/DisplayObject.h"

namespace platform {

class Shape;

// A small vector drawing API: filled outlines (drawn as a fan from their
// first point, so keep them convex or star-shaped from it), lines, rectangles.
class Graphics {
public:
    explicit Graphics(Shape& owner) : owner_(owner) {}

    void clear();
    void beginFill(unsigned color, double alpha = 1);
    void endFill();
    void lineStyle(double thickness, unsigned color = 0, double alpha = 1, bool squareCaps = false);
    void moveTo(double x, double y);
    void lineTo(double x, double y);
    void drawRect(double x, double y, double w, double h);
    void drawCircle(double cx, double cy, double r);

    struct Fill {
        std::vector<Point> pts;
        unsigned color;
        double alpha;
    };
    struct Stroke {
        std::vector<Point> pts;
        double thickness;
        unsigned color;
        double alpha;
        // Lengthens both ends of the path by half the thickness; inner joints are left alone.
        bool squareCaps;
    };
    const std::vector<Fill>& fills() const { return fills_; }
    const std::vector<Stroke>& strokes() const { return strokes_; }
    Rect bounds() const;

private:
    // Stores the pending outline if it has enough points and empties fillPts_, leaving filling_ to
    // the caller.
    void closeFill();
    Shape& owner_;
    std::vector<Fill> fills_;
    std::vector<Stroke> strokes_;
    bool filling_ = false;
    unsigned fillColor_ = 0;
    double fillAlpha_ = 1;
    // Set by lineStyle; a thickness of zero or less turns lines off.
    bool stroking_ = false;
    double thickness_ = 0;
    unsigned lineColor_ = 0;
    double lineAlpha_ = 1;
    bool squareCaps_ = false;
    std::vector<Point> fillPts_;
    Point pen_;
};

class Shape : public DisplayObject {
public:
    Shape() : graphics(*this) {}
    std::string className() const override { return "Shape"; }
    Graphics graphics;

    Rect localBounds() const override { return graphics.bounds(); }
    bool hitLocal(double lx, double ly, bool shape) const override;
    void draw(Renderer& r, const Matrix& m, double alpha) override;
    // Fills alone make the mask; strokes add nothing to it.
    std::vector<std::vector<Point>> maskPolygons() const override;

private:
    friend class Graphics;
    // Called by Graphics when its content changes. A mask has its outline invalidated instead of
    // its own picture.
    void changed() {
        if (isMask())
            invalidateMaskOutline();
        else
            invalidate();
    }
};

}  // namespace platform
