/*
 * Records pen commands as filled outlines and stroked paths in local coordinates, then replays
 * them for drawing, hit tests, bounds and masks. Points of an open outline gather in fillPts_ and
 * reach fills_ only when closeFill runs, from endFill, moveTo or the next beginFill; stroke
 * segments are stored at once. Drawing maps the stored points through the matrix into device space
 * and hands fans and triangles to the renderer.
 */
#include "platform/display/Shape.h"

#include <cmath>

#include "platform/display/Renderer.h"

namespace platform {

void Graphics::clear() {
    fills_.clear();
    strokes_.clear();
    fillPts_.clear();
    // Stroking stops as well, so lines drawn after this need a new lineStyle first.
    filling_ = stroking_ = false;
    pen_ = {};
    owner_.changed();
}

void Graphics::beginFill(unsigned color, double alpha) {
    closeFill();
    filling_ = true;
    fillColor_ = color;
    fillAlpha_ = alpha;
    // The outline starts at the pen, so lineTo can follow without a moveTo.
    fillPts_ = {pen_};
}

void Graphics::endFill() {
    closeFill();
    filling_ = false;
}

void Graphics::closeFill() {
    // Fewer than three points enclose no area and are dropped: beginFill then drawRect leaves one
    // pen point here, discarded by drawRect's moveTo.
    if (filling_ && fillPts_.size() >= 3) fills_.push_back(Fill{fillPts_, fillColor_, fillAlpha_});
    fillPts_.clear();
    owner_.changed();
}

void Graphics::lineStyle(double thickness, unsigned color, double alpha, bool squareCaps) {
    stroking_ = thickness > 0;
    thickness_ = thickness;
    lineColor_ = color;
    lineAlpha_ = alpha;
    squareCaps_ = squareCaps;
}

void Graphics::moveTo(double x, double y) {
    if (filling_) {
        closeFill();
        filling_ = true;
    }
    pen_ = {x, y};
    // Within a fill, each move starts a separate outline with the same colour and alpha.
    if (filling_) fillPts_ = {pen_};
}

void Graphics::lineTo(double x, double y) {
    Point to{x, y};
    if (stroking_) {
        // A line starting exactly where the last stroke ended lengthens it: from (0,0), lines to
        // (5,0) and (5,5) make one stroke of three points.
        bool extend = !strokes_.empty() && strokes_.back().thickness == thickness_ &&
                      strokes_.back().color == lineColor_ && !strokes_.back().pts.empty() &&
                      strokes_.back().pts.back().x == pen_.x && strokes_.back().pts.back().y == pen_.y;
        if (extend)
            strokes_.back().pts.push_back(to);
        else
            strokes_.push_back(Stroke{{pen_, to}, thickness_, lineColor_, lineAlpha_, squareCaps_});
    }
    if (filling_) fillPts_.push_back(to);
    pen_ = to;
    owner_.changed();
}

void Graphics::drawRect(double x, double y, double w, double h) {
    moveTo(x, y);
    lineTo(x + w, y);
    lineTo(x + w, y + h);
    lineTo(x, y + h);
    lineTo(x, y);
}

void Graphics::drawCircle(double cx, double cy, double r) {
    // More sides for larger circles, within limits: radius 100 gives 80, radius 10 is raised from
    // 8 to 24, radius 300 is held to 180 instead of 240.
    const int n = std::clamp(static_cast<int>(r * 0.8), 24, 180);
    moveTo(cx + r, cy);
    for (int i = 1; i <= n; ++i) lineTo(cx + r * std::cos(2 * M_PI * i / n), cy + r * std::sin(2 * M_PI * i / n));
}

Rect Graphics::bounds() const {
    bool any = false;
    double l = 0, t = 0, r = 0, b = 0;
    auto add = [&](Point p, double pad) {
        if (!any) l = p.x - pad, t = p.y - pad, r = p.x + pad, b = p.y + pad, any = true;
        l = std::min(l, p.x - pad), t = std::min(t, p.y - pad), r = std::max(r, p.x + pad), b = std::max(b, p.y + pad);
    };
    for (auto& f : fills_)
        for (auto& p : f.pts) add(p, 0);
    // The outline still being built counts here, though fills() does not hold it yet.
    if (filling_)
        for (auto& p : fillPts_) add(p, 0);
    for (auto& s : strokes_)
        for (auto& p : s.pts) add(p, s.thickness / 2);
    return any ? Rect{l, t, r - l, b - t} : Rect{};
}

namespace {
bool insidePolygon(const std::vector<Point>& poly, double x, double y) {
    bool in = false;
    for (std::size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
        const Point &a = poly[i], &b = poly[j];
        // Even-odd test: each edge crossing the ray towards larger x flips the answer. A
        // horizontal edge fails the first check, so the division never meets a zero height.
        if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x) in = !in;
    }
    return in;
}
double segmentDistance(Point p, Point a, Point b) {
    double dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
    // Clamping keeps the nearest point on the segment: for (0,0)-(10,0) and the point (13,4), t
    // falls from 1.3 to 1 and the distance is 5. A zero-length segment measures to its one point.
    double t = len2 > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / len2, 0.0, 1.0) : 0;
    return std::hypot(p.x - a.x - t * dx, p.y - a.y - t * dy);
}
}  // namespace

bool Shape::hitLocal(double lx, double ly, bool shape) const {
    if (!shape) return localBounds().contains(lx, ly);
    for (auto& f : graphics.fills())
        if (insidePolygon(f.pts, lx, ly)) return true;
    for (auto& s : graphics.strokes())
        for (std::size_t i = 1; i < s.pts.size(); ++i)
            if (segmentDistance({lx, ly}, s.pts[i - 1], s.pts[i]) <= s.thickness / 2) return true;
    return false;
}

std::vector<std::vector<Point>> Shape::maskPolygons() const {
    std::vector<std::vector<Point>> out;
    for (auto& f : graphics.fills()) out.push_back(f.pts);
    return out;
}

void Shape::draw(Renderer& r, const Matrix& m, double alpha) {
    for (auto& f : graphics.fills()) {
        std::vector<Point> pts;
        pts.reserve(f.pts.size());
        for (auto& p : f.pts) pts.push_back(m.apply(p));
        r.fillPolygon(pts, rgb(f.color), alpha * f.alpha);
    }
    // Thickness is one number, so unequal scales are averaged: 2 and 4 widen lines threefold.
    double k = (m.scaleX() + m.scaleY()) / 2;
    for (auto& s : graphics.strokes()) {
        double half = s.thickness * k / 2;
        std::vector<Point> tris;
        for (std::size_t i = 1; i < s.pts.size(); ++i) {
            Point a = m.apply(s.pts[i - 1]), b = m.apply(s.pts[i]);
            double dx = b.x - a.x, dy = b.y - a.y, len = std::hypot(dx, dy);
            // A zero length has no direction and would divide by zero below.
            if (len == 0) continue;
            double ux = dx / len, uy = dy / len;
            if (s.squareCaps) {
                if (i == 1) a = {a.x - ux * half, a.y - uy * half};
                if (i + 1 == s.pts.size()) b = {b.x + ux * half, b.y + uy * half};
            }
            // The normal, half a thickness long, turns the segment into a quad of two triangles:
            // (0,0)-(10,0) with half 2 spans y from -2 to 2.
            double nx = -uy * half, ny = ux * half;
            Point q0{a.x + nx, a.y + ny}, q1{b.x + nx, b.y + ny}, q2{b.x - nx, b.y - ny}, q3{a.x - nx, a.y - ny};
            tris.insert(tris.end(), {q0, q1, q2, q0, q2, q3});
        }
        r.fillTriangles(tris, rgb(s.color), alpha * s.alpha);
    }
}

}  // namespace platform
