// Traces the outline of a picture of ours into convex pieces for the body
// templates: rasterises the SVG at design size as the app does, follows the
// edge of each patch of opaque pixels, simplifies it without letting it
// cross itself, cuts it into convex pieces of at most eight corners and
// writes them as one initializer of the outline table.
//
//   pimko_trace --assets DIR --symbol NAME --key KEY [--mirror]
//               [--bounds X0,Y0,X1,Y1] [--tolerance PX] [--min-patch PX]
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Partition_traits_2.h>
#include <CGAL/Polygon_2.h>
#include <CGAL/Polyline_simplification_2/simplify.h>
#include <CGAL/partition_2.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <list>
#include <map>
#include <queue>
#include <string>
#include <vector>

#include "pimko/toolkit/physics/OutlineFit.h"
#include "platform/assets/SymbolLibrary.h"

namespace {

using K = CGAL::Exact_predicates_inexact_constructions_kernel;
using Point = K::Point_2;
using Polygon = CGAL::Polygon_2<K>;
using Part = CGAL::Partition_traits_2<K>::Polygon_2;
namespace PS = CGAL::Polyline_simplification_2;
using pimko::physics::OpaqueMask;

struct Options {
    std::string assets, symbol, key;
    bool mirror = false;
    bool bounded = false;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    double tolerance = 1.0;  // design pixels the outline may stray
    int minPatch = 12;       // smaller patches of pixels are specks
};

[[noreturn]] void usage(const char* why) {
    std::fprintf(stderr, "pimko_trace: %s\n", why);
    std::fprintf(stderr,
                 "usage: pimko_trace --assets DIR --symbol NAME --key KEY [--mirror] [--bounds X0,Y0,X1,Y1]\n"
                 "                   [--tolerance PX] [--min-patch PX]\n");
    std::exit(2);
}

Options parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) usage(("missing value for " + a).c_str());
            return argv[++i];
        };
        if (a == "--assets") o.assets = value();
        else if (a == "--symbol") o.symbol = value();
        else if (a == "--key") o.key = value();
        else if (a == "--mirror") o.mirror = true;
        else if (a == "--tolerance") o.tolerance = std::atof(value().c_str());
        else if (a == "--min-patch") o.minPatch = std::atoi(value().c_str());
        else if (a == "--bounds") {
            std::string v = value();
            if (std::sscanf(v.c_str(), "%lf,%lf,%lf,%lf", &o.x0, &o.y0, &o.x1, &o.y1) != 4 || o.x1 <= o.x0 ||
                o.y1 <= o.y0)
                usage("--bounds wants X0,Y0,X1,Y1");
            o.bounded = true;
        } else usage(("unknown option " + a).c_str());
    }
    if (o.assets.empty() || o.symbol.empty() || o.key.empty()) usage("--assets, --symbol and --key are needed");
    if (!(o.tolerance > 0)) usage("--tolerance must be positive");
    return o;
}

// The patches of opaque pixels (joined along sides), each with its holes
// filled: only the outside edge of a picture matters to the physics.
std::vector<OpaqueMask> patches(const OpaqueMask& m, int minPatch) {
    std::vector<int> label(m.on.size(), -1);
    std::vector<OpaqueMask> out;
    auto idx = [&](int x, int y) { return std::size_t(y) * std::size_t(m.width) + std::size_t(x); };
    for (int sy = 0; sy < m.height; ++sy)
        for (int sx = 0; sx < m.width; ++sx) {
            if (!m.at(sx, sy) || label[idx(sx, sy)] >= 0) continue;
            OpaqueMask p{m.width, m.height, std::vector<std::uint8_t>(m.on.size(), 0)};
            std::queue<std::pair<int, int>> q;
            q.push({sx, sy});
            label[idx(sx, sy)] = int(out.size());
            int count = 0;
            while (!q.empty()) {
                auto [x, y] = q.front();
                q.pop();
                p.on[idx(x, y)] = 1;
                ++count;
                const int d[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
                for (auto& e : d) {
                    int nx = x + e[0], ny = y + e[1];
                    if (m.at(nx, ny) && label[idx(nx, ny)] < 0) {
                        label[idx(nx, ny)] = int(out.size());
                        q.push({nx, ny});
                    }
                }
            }
            // Fill holes: whatever the outside cannot reach is inside.
            std::vector<std::uint8_t> outside(m.on.size(), 0);
            std::queue<std::pair<int, int>> f;
            for (int x = 0; x < m.width; ++x)
                for (int y : {0, m.height - 1})
                    if (!p.on[idx(x, y)] && !outside[idx(x, y)]) outside[idx(x, y)] = 1, f.push({x, y});
            for (int y = 0; y < m.height; ++y)
                for (int x : {0, m.width - 1})
                    if (!p.on[idx(x, y)] && !outside[idx(x, y)]) outside[idx(x, y)] = 1, f.push({x, y});
            while (!f.empty()) {
                auto [x, y] = f.front();
                f.pop();
                const int d[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
                for (auto& e : d) {
                    int nx = x + e[0], ny = y + e[1];
                    if (nx < 0 || ny < 0 || nx >= m.width || ny >= m.height) continue;
                    if (!p.on[idx(nx, ny)] && !outside[idx(nx, ny)]) outside[idx(nx, ny)] = 1, f.push({nx, ny});
                }
            }
            for (std::size_t i = 0; i < p.on.size(); ++i) p.on[i] = !outside[i];
            out.push_back(std::move(p));
            if (count < minPatch) out.pop_back();
        }
    return out;
}

// The edge of one patch round its pixels, clockwise on screen (the sum of
// x(i)·y(i+1) − x(i+1)·y(i) positive), through the middle of each pixel side.
std::vector<Point> edgeOf(const OpaqueMask& p) {
    // Each pixel side with the patch on its right as we walk, keyed by start.
    std::multimap<std::pair<int, int>, std::pair<int, int>> next;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            if (!p.at(x, y)) continue;
            if (!p.at(x, y - 1)) next.insert({{x, y}, {x + 1, y}});
            if (!p.at(x + 1, y)) next.insert({{x + 1, y}, {x + 1, y + 1}});
            if (!p.at(x, y + 1)) next.insert({{x + 1, y + 1}, {x, y + 1}});
            if (!p.at(x - 1, y)) next.insert({{x, y + 1}, {x, y}});
        }
    if (next.empty()) return {};
    std::vector<std::pair<int, int>> loop;
    auto start = next.begin()->first;
    auto at = start;
    std::pair<int, int> dir{1, 0};
    for (;;) {
        auto range = next.equal_range(at);
        if (range.first == range.second) break;
        // Where two sides leave one corner (pixels meeting only there),
        // turn toward the patch so that the walk stays on this pixel.
        auto pick = range.first;
        for (auto it = range.first; it != range.second; ++it) {
            std::pair<int, int> d{it->second.first - at.first, it->second.second - at.second};
            std::pair<int, int> right{-dir.second, dir.first};
            if (d == right) pick = it;
        }
        auto to = pick->second;
        dir = {to.first - at.first, to.second - at.second};
        loop.push_back(at);
        next.erase(pick);
        at = to;
        if (at == start) break;
    }
    // Through the middle of each pixel side: a staircase becomes a near
    // straight slope that the simplification can take as one edge.
    std::size_t n = loop.size();
    std::vector<std::pair<int, int>> mid(n);  // doubled coordinates
    for (std::size_t i = 0; i < n; ++i) {
        auto a = loop[i], b = loop[(i + 1) % n];
        mid[i] = {a.first + b.first, a.second + b.second};
    }
    std::vector<Point> corners;
    for (std::size_t i = 0; i < n; ++i) {
        auto a = mid[(i + n - 1) % n], b = mid[i], c = mid[(i + 1) % n];
        bool straight = (b.first - a.first) * (c.second - b.second) == (b.second - a.second) * (c.first - b.first);
        if (!straight) corners.emplace_back(b.first / 2.0, b.second / 2.0);
    }
    return corners;
}

// Simplified within the tolerance; never crosses itself.
Polygon simplified(const std::vector<Point>& corners, double tolerance) {
    Polygon poly(corners.begin(), corners.end());
    if (poly.size() < 4) return poly;
    PS::Squared_distance_cost cost;
    PS::Stop_above_cost_threshold stop(tolerance * tolerance);
    return PS::simplify(poly, cost, stop);
}

double signedSum(const std::vector<Point>& p) {
    double s = 0;
    for (std::size_t i = 0; i < p.size(); ++i) {
        const Point& a = p[i];
        const Point& b = p[(i + 1) % p.size()];
        s += a.x() * b.y() - b.x() * a.y();
    }
    return s;
}

// A convex piece clipped to the bounds (Sutherland–Hodgman: a convex piece
// stays convex).
std::vector<Point> clip(std::vector<Point> p, const Options& o) {
    if (!o.bounded) return p;
    auto side = [&](auto inside, auto cross) {
        std::vector<Point> out;
        for (std::size_t i = 0; i < p.size(); ++i) {
            const Point& a = p[i];
            const Point& b = p[(i + 1) % p.size()];
            bool ia = inside(a), ib = inside(b);
            if (ia) out.push_back(a);
            if (ia != ib) out.push_back(cross(a, b));
        }
        p = out;
    };
    auto atX = [](const Point& a, const Point& b, double x) {
        double t = (x - a.x()) / (b.x() - a.x());
        return Point(x, a.y() + t * (b.y() - a.y()));
    };
    auto atY = [](const Point& a, const Point& b, double y) {
        double t = (y - a.y()) / (b.y() - a.y());
        return Point(a.x() + t * (b.x() - a.x()), y);
    };
    side([&](const Point& q) { return q.x() >= o.x0; }, [&](auto& a, auto& b) { return atX(a, b, o.x0); });
    side([&](const Point& q) { return q.x() <= o.x1; }, [&](auto& a, auto& b) { return atX(a, b, o.x1); });
    side([&](const Point& q) { return q.y() >= o.y0; }, [&](auto& a, auto& b) { return atY(a, b, o.y0); });
    side([&](const Point& q) { return q.y() <= o.y1; }, [&](auto& a, auto& b) { return atY(a, b, o.y1); });
    return p;
}

// Rounded to hundredths, corners nearer than half a pixel merged and
// corners that barely turn dropped: what is left is strictly convex.
std::vector<Point> tidy(std::vector<Point> p) {
    for (auto& q : p) q = Point(std::round(q.x() * 100) / 100, std::round(q.y() * 100) / 100);
    bool changed = true;
    while (changed && p.size() >= 3) {
        changed = false;
        for (std::size_t i = 0; i < p.size() && p.size() >= 3; ++i) {
            const Point& a = p[(i + p.size() - 1) % p.size()];
            const Point& b = p[i];
            const Point& c = p[(i + 1) % p.size()];
            double ux = b.x() - a.x(), uy = b.y() - a.y(), vx = c.x() - b.x(), vy = c.y() - b.y();
            double lu = std::hypot(ux, uy), lv = std::hypot(vx, vy);
            double turn = ux * vy - uy * vx;
            if (lu < 0.5 || turn <= 0.02 * lu * lv) {
                p.erase(p.begin() + std::ptrdiff_t(i));
                changed = true;
                break;
            }
        }
    }
    return p;
}

// A convex piece of more than eight corners cut into fans of at most eight.
std::vector<std::vector<Point>> atMostEight(const std::vector<Point>& p) {
    std::vector<std::vector<Point>> out;
    if (p.size() <= 8) return {p};
    std::size_t i = 1;
    while (i + 1 < p.size()) {
        std::vector<Point> piece{p[0]};
        std::size_t end = std::min(p.size() - 1, i + 6);
        // Leave no lone corner for a last piece of two.
        if (p.size() - 1 - end == 1) --end;
        for (std::size_t j = i; j <= end; ++j) piece.push_back(p[j]);
        out.push_back(piece);
        i = end;
    }
    return out;
}

double area(const std::vector<Point>& p) { return 0.5 * signedSum(p); }

}  // namespace

int main(int argc, char** argv) {
    Options o = parse(argc, argv);
    platform::SymbolLibrary lib(o.assets);
    OpaqueMask mask = pimko::physics::opaqueMask(lib, o.symbol, o.mirror);
    if (mask.width == 0) {
        std::fprintf(stderr, "pimko_trace: cannot draw %s from %s\n", o.symbol.c_str(), o.assets.c_str());
        return 1;
    }
    std::vector<std::vector<Point>> pieces;
    for (const OpaqueMask& patch : patches(mask, o.minPatch)) {
        std::vector<Point> edge = edgeOf(patch);
        if (edge.size() < 3) continue;
        Polygon poly = simplified(edge, o.tolerance);
        if (!poly.is_simple()) {
            std::fprintf(stderr, "pimko_trace: %s: an outline crosses itself\n", o.key.c_str());
            return 1;
        }
        // CGAL wants counter-clockwise in its own terms: the same positive
        // sum, as both read the numbers alike.
        if (poly.orientation() != CGAL::COUNTERCLOCKWISE) poly.reverse_orientation();
        std::list<Part> parts;
        CGAL::optimal_convex_partition_2(poly.vertices_begin(), poly.vertices_end(), std::back_inserter(parts));
        for (const Part& part : parts) {
            std::vector<Point> v(part.vertices_begin(), part.vertices_end());
            if (signedSum(v) < 0) std::reverse(v.begin(), v.end());
            auto t = tidy(clip(v, o));
            if (t.size() < 3) continue;
            for (auto& piece : atMostEight(t))
                if (area(piece) >= 1.0) pieces.push_back(piece);
        }
    }
    if (pieces.empty()) {
        std::fprintf(stderr, "pimko_trace: %s: nothing opaque to trace\n", o.key.c_str());
        return 1;
    }
    // Largest first, so that a body's first piece is a solid one.
    std::stable_sort(pieces.begin(), pieces.end(), [](auto& a, auto& b) { return area(a) > area(b); });
    std::printf("{\"%s\", \"%s\", %s, %d, %d, {\n", o.key.c_str(), o.symbol.c_str(), o.mirror ? "true" : "false",
                mask.width, mask.height);
    for (const auto& p : pieces) {
        std::printf("  {");
        for (std::size_t i = 0; i < p.size(); ++i) std::printf("%s{%g, %g}", i ? ", " : "", p[i].x(), p[i].y());
        std::printf("},\n");
    }
    std::printf("}},\n");
    std::size_t corners = 0;
    for (const auto& p : pieces) corners += p.size();
    std::fprintf(stderr, "%s: %zu pieces, %zu corners\n", o.key.c_str(), pieces.size(), corners);
    return 0;
}
