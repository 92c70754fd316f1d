#include "platform/display/TouchTargets.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "platform/display/Container.h"
#include "platform/display/Stage.h"

namespace platform {

namespace {
struct Layout {
    std::vector<TouchArea> areas;
    std::vector<int> first;  // drawing-order index of each area's target
    std::unordered_map<const DisplayObject*, int> order;
    bool anyGrown = false;

    // Objects numbered in drawing order (a parent before its children, each
    // child's subtree before the next child's). Only what a press can reach
    // is numbered: the path the exact hit test takes.
    std::vector<std::pair<DisplayObject*, std::pair<int, int>>> targets;
    int next = 0;
    void walk(DisplayObject* o) {
        if (!o->visible() || o->isMask() || o->localMatrix().det() == 0) return;
        int i = next++;
        order[o] = i;
        std::size_t slot = targets.size();
        bool target = o->touchTarget && o->mouseEnabled;
        if (target) targets.push_back({o, {i, i}});
        if (auto* c = dynamic_cast<Container*>(o); c && c->mouseChildren)
            for (auto& k : c->children()) walk(k.get());
        if (target) targets[slot].second.second = next - 1;
    }
    int indexOf(const DisplayObject* o) const {
        auto it = order.find(o);
        return it == order.end() ? -1 : it->second;
    }
};

bool overlap(const Rect& a, const Rect& b) {
    return a.x < b.right() && b.x < a.right() && a.y < b.bottom() && b.y < a.bottom();
}

// Grows `r` to at least `size` on each axis round its middle, moved back
// inside the stage where it would stick out.
Rect grow(const Rect& r, double size, double stageW, double stageH) {
    Rect g = r;
    auto axis = [size](double& pos, double& len, double limit) {
        if (len >= size) return;
        pos += len / 2 - size / 2;
        len = size;
        if (len <= limit) pos = std::clamp(pos, 0.0, limit - len);
    };
    axis(g.x, g.w, stageW);
    axis(g.y, g.h, stageH);
    return g.united(r);
}

// Cuts two overlapping areas apart between their drawings, along the axis on
// which the drawings lie further apart: halfway, or where the other area
// ends when it does not reach halfway. Drawings that overlap each other are
// left alone: the nearer drawing takes a press there.
void split(const Rect& ra, const Rect& fa, Rect& a, const Rect& rb, const Rect& fb, Rect& b) {
    double gapX = std::max(rb.x - ra.right(), ra.x - rb.right());
    double gapY = std::max(rb.y - ra.bottom(), ra.y - rb.bottom());
    if (gapX <= 0 && gapY <= 0) return;
    // low ends before high begins; fullLowEnd and fullHighStart are where
    // their grown areas reach before any cut.
    auto cut = [](double lowEnd, double fullLowEnd, double& lowPos, double& lowLen, double highStart,
                  double fullHighStart, double& highPos, double& highLen) {
        double m = (lowEnd + highStart) / 2;
        if (fullHighStart > m) m = fullHighStart;
        else if (fullLowEnd < m) m = fullLowEnd;
        if (lowPos + lowLen > m) lowLen = std::max(0.0, m - lowPos);
        if (highPos < m) {
            highLen = std::max(0.0, highPos + highLen - m);
            highPos = m;
        }
    };
    if (gapX >= gapY) {
        if (ra.right() <= rb.x)
            cut(ra.right(), fa.right(), a.x, a.w, rb.x, fb.x, b.x, b.w);
        else
            cut(rb.right(), fb.right(), b.x, b.w, ra.x, fa.x, a.x, a.w);
    } else {
        if (ra.bottom() <= rb.y)
            cut(ra.bottom(), fa.bottom(), a.y, a.h, rb.y, fb.y, b.y, b.h);
        else
            cut(rb.bottom(), fb.bottom(), b.y, b.h, ra.y, fa.y, a.y, a.h);
    }
}

Layout layout(Stage& stage) {
    Layout l;
    l.walk(&stage);
    const double size = stage.minTargetSize, w = stage.stageWidth(), h = stage.stageHeight();
    for (auto& [o, range] : l.targets) {
        Rect r = o->globalMatrix().apply(o->localBounds());
        if (r.empty()) continue;
        // Covered where it is drawn (a popup's backdrop over a screen): it
        // takes no presses and leaves its neighbours the room.
        double cx = std::clamp(r.x + r.w / 2, 0.0, std::max(0.0, w - 1));
        double cy = std::clamp(r.y + r.h / 2, 0.0, std::max(0.0, h - 1));
        if (l.indexOf(stage.drawnTarget(cx, cy)) > range.second) continue;
        TouchArea a;
        a.target = o;
        a.drawn = a.area = r;
        if (size > 0 && (r.w < size || r.h < size)) {
            a.area = grow(r, size, w, h);
            a.grown = l.anyGrown = true;
        }
        l.areas.push_back(a);
        l.first.push_back(range.first);
    }
    if (!l.anyGrown) return l;
    // Cut where the grown areas would overlap; each cut only shrinks an area
    // and never into its own drawing, so the order of the pairs is of no matter.
    std::vector<Rect> full;
    for (auto& a : l.areas) full.push_back(a.area);
    for (std::size_t i = 0; i < l.areas.size(); ++i)
        for (std::size_t j = i + 1; j < l.areas.size(); ++j) {
            if (!l.areas[i].grown && !l.areas[j].grown) continue;
            if (!overlap(full[i], full[j])) continue;
            split(l.areas[i].drawn, full[i], l.areas[i].area, l.areas[j].drawn, full[j], l.areas[j].area);
        }
    return l;
}

double distance(const Rect& r, double x, double y) {
    double dx = std::max({r.x - x, 0.0, x - r.right()});
    double dy = std::max({r.y - y, 0.0, y - r.bottom()});
    return std::hypot(dx, dy);
}
}  // namespace

std::vector<TouchArea> touchAreas(Stage& stage) { return layout(stage).areas; }

DisplayObject* touchTargetAt(Stage& stage, double x, double y, DisplayObject* drawn) {
    if (stage.minTargetSize <= 0) return drawn;
    for (DisplayObject* o = drawn; o; o = o->parent())
        if (o->touchTarget) return drawn;
    Layout l = layout(stage);
    if (!l.anyGrown) return drawn;
    const int under = l.indexOf(drawn);
    DisplayObject* best = drawn;
    double bestDistance = 0;
    for (std::size_t i = 0; i < l.areas.size(); ++i) {
        const TouchArea& a = l.areas[i];
        if (!a.grown || !a.area.contains(x, y) || l.first[i] <= under) continue;
        double d = distance(a.drawn, x, y);
        // Equal distances (drawings that overlap): the one drawn on top.
        if (best == drawn || d <= bestDistance) best = a.target, bestDistance = d;
    }
    return best;
}

}  // namespace platform
