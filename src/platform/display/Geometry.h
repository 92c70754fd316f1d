#pragma once
#include <algorithm>
#include <cmath>
#include <limits>

namespace platform {

struct Point {
    double x = 0, y = 0;
};

struct Rect {
    double x = 0, y = 0, w = 0, h = 0;
    bool empty() const { return w <= 0 || h <= 0; }
    double right() const { return x + w; }
    double bottom() const { return y + h; }
    bool contains(double px, double py) const { return px >= x && py >= y && px < x + w && py < y + h; }
    Rect united(const Rect& o) const {
        if (empty()) return o;
        if (o.empty()) return *this;
        double l = std::min(x, o.x), t = std::min(y, o.y);
        return {l, t, std::max(right(), o.right()) - l, std::max(bottom(), o.bottom()) - t};
    }
};

// 2D affine transform: x' = a*x + c*y + tx, y' = b*x + d*y + ty.
struct Matrix {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    static Matrix fromProps(double x, double y, double sx, double sy, double rotationDeg) {
        // Most objects never turn: no cosine for them, walked many times a frame.
        if (rotationDeg == 0) return {sx, 0, 0, sy, x, y};
        double r = rotationDeg * M_PI / 180.0;
        double cs = std::cos(r), sn = std::sin(r);
        return {cs * sx, sn * sx, -sn * sy, cs * sy, x, y};
    }
    // this * o: apply o first, then this.
    Matrix operator*(const Matrix& o) const {
        return {a * o.a + c * o.b, b * o.a + d * o.b, a * o.c + c * o.d,
                b * o.c + d * o.d, a * o.tx + c * o.ty + tx, b * o.tx + d * o.ty + ty};
    }
    Point apply(Point p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    double det() const { return a * d - b * c; }
    Matrix inverted() const {
        double k = det();
        if (k == 0) return {0, 0, 0, 0, 0, 0};
        return {d / k, -b / k, -c / k, a / k, (c * ty - d * tx) / k, (b * tx - a * ty) / k};
    }
    // Bounding box of a rectangle after the transform.
    Rect apply(const Rect& r) const {
        if (r.empty()) return {};
        Point p[4] = {apply(Point{r.x, r.y}), apply(Point{r.right(), r.y}), apply(Point{r.x, r.bottom()}),
                      apply(Point{r.right(), r.bottom()})};
        double l = p[0].x, t = p[0].y, rr = p[0].x, bb = p[0].y;
        for (auto& q : p) l = std::min(l, q.x), t = std::min(t, q.y), rr = std::max(rr, q.x), bb = std::max(bb, q.y);
        return {l, t, rr - l, bb - t};
    }
    // The scale that lengths get (for choosing a raster size).
    double scaleX() const { return std::hypot(a, b); }
    double scaleY() const { return std::hypot(c, d); }
    bool axisAligned() const { return b == 0 && c == 0; }
    // Turned and scaled, maybe mirrored, but not skewed: the axes stay square.
    bool orthogonal() const { return std::abs(a * c + b * d) < 1e-9 * (std::hypot(a, b) * std::hypot(c, d) + 1); }
};

}  // namespace platform
