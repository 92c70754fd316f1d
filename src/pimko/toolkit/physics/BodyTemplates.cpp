#include "pimko/toolkit/physics/BodyTemplates.h"

#include <cstdint>

namespace pimko::physics {

FixtureRecord polygonRecord(const FixtureParams& p, const std::vector<DesignPolygon>& polygons, double factor) {
    FixtureRecord r;
    r.density = p.density;
    r.friction = p.friction;
    r.restitution = p.restitution;
    r.categoryBits = p.categoryBits;
    r.maskBits = p.maskBits;
    r.groupIndex = p.groupIndex;
    r.isSensor = p.isSensor;
    r.shape = "POLYGON";
    for (const auto& poly : polygons) {
        std::vector<b2Vec2> v;
        v.reserve(poly.size());
        for (auto q : poly) v.emplace_back(float(q.x * factor), float(q.y * factor));
        r.polygons.push_back(std::move(v));
    }
    return r;
}

FixtureRecord circleRecord(const FixtureParams& p, b2Vec2 center, double radius) {
    FixtureRecord r = polygonRecord(p, {}, 1);
    r.shape = "CIRCLE";
    r.center = center;
    r.radius = radius;
    return r;
}

namespace {

// Box2D's own welding distance and its float arithmetic: the checks below
// follow b2PolygonShape::Set and ComputeMass step by step so that they
// refuse exactly what would trip an assert there, and a little more.
constexpr float kWeld = 0.5f * b2_linearSlop;
// Pieces below this area (a tenth of a design pixel square at the smallest
// scale) add nothing a child could see and invite round-off in the mass.
constexpr float kMinArea = 2.5e-5f;

float triangleFanArea(const b2Vec2* v, int n) {
    float area = 0;
    b2Vec2 s = v[0];
    for (int i = 0; i < n; ++i) {
        b2Vec2 e1 = v[i] - s;
        b2Vec2 e2 = (i + 1 < n ? v[i + 1] : v[0]) - s;
        area += 0.5f * b2Cross(e1, e2);
    }
    return area;
}

// Box2D's centring of the inertia about the centre of mass, as it will run
// it: a body of nothing but a speck far from its origin rounds to no
// inertia at all, which Box2D asserts against. Such a body cannot turn.
bool hasTurningInertia(b2Body& body) {
    float mass = 0, inertia = 0;
    b2Vec2 centre(0, 0);
    for (b2Fixture* f = body.GetFixtureList(); f; f = f->GetNext()) {
        if (f->GetDensity() == 0.0f) continue;
        b2MassData md;
        f->GetMassData(&md);
        mass += md.mass;
        centre += md.mass * md.center;
        inertia += md.I;
    }
    if (!(inertia > 0.0f)) return true;  // nothing to centre: Box2D skips it
    if (mass > 0.0f) {
        centre *= 1.0f / mass;
    } else {
        mass = 1.0f;
    }
    float centred = inertia - mass * b2Dot(centre, centre);
    return centred > 1e-4f * inertia;
}

}  // namespace

bool isSafePolygon(const std::vector<b2Vec2>& vertices) {
    int count = int(vertices.size());
    if (count < 3 || count > b2_maxPolygonVertices) return false;
    for (auto v : vertices)
        if (!v.IsValid()) return false;

    b2Vec2 ps[b2_maxPolygonVertices];
    int n = 0;
    for (auto v : vertices) {
        bool unique = true;
        for (int j = 0; j < n; ++j)
            if (b2DistanceSquared(v, ps[j]) < kWeld * kWeld) unique = false;
        if (unique) ps[n++] = v;
    }
    if (n < 3) return false;

    // Convex in the stored order, turning the positive way at every corner.
    double sum = 0;
    for (int i = 0; i < n; ++i) {
        b2Vec2 a = ps[i], b = ps[(i + 1) % n], c = ps[(i + 2) % n];
        sum += double(a.x) * b.y - double(b.x) * a.y;
        double turn = (double(b.x) - a.x) * (double(c.y) - b.y) - (double(b.y) - a.y) * (double(c.x) - b.x);
        if (turn < 0) return false;
    }
    if (!(sum > 0)) return false;

    // Box2D's gift wrap, as it runs: rightmost point first, then round.
    int i0 = 0;
    float x0 = ps[0].x;
    for (int i = 1; i < n; ++i) {
        float x = ps[i].x;
        if (x > x0 || (x == x0 && ps[i].y < ps[i0].y)) {
            i0 = i;
            x0 = x;
        }
    }
    int hull[b2_maxPolygonVertices];
    int m = 0;
    int ih = i0;
    for (;;) {
        if (m >= b2_maxPolygonVertices) return false;
        hull[m] = ih;
        int ie = 0;
        for (int j = 1; j < n; ++j) {
            if (ie == ih) {
                ie = j;
                continue;
            }
            b2Vec2 r = ps[ie] - ps[hull[m]];
            b2Vec2 v = ps[j] - ps[hull[m]];
            float c = b2Cross(r, v);
            if (c < 0.0f) ie = j;
            if (c == 0.0f && v.LengthSquared() > r.LengthSquared()) ie = j;
        }
        ++m;
        ih = ie;
        if (ie == i0) break;
    }
    if (m < 3) return false;

    b2Vec2 hv[b2_maxPolygonVertices];
    for (int i = 0; i < m; ++i) hv[i] = ps[hull[i]];
    for (int i = 0; i < m; ++i) {
        b2Vec2 edge = hv[(i + 1) % m] - hv[i];
        if (!(edge.LengthSquared() > b2_epsilon * b2_epsilon)) return false;
    }
    float area = triangleFanArea(hv, m);
    return area > b2_epsilon && area > kMinArea;
}

int attachRecord(b2Body& body, const FixtureRecord& record) {
    b2FixtureDef def;
    def.density = float(record.density);
    def.friction = float(record.friction);
    def.restitution = float(record.restitution);
    def.filter.categoryBits = record.categoryBits;
    def.filter.maskBits = record.maskBits;
    def.filter.groupIndex = record.groupIndex;
    def.isSensor = record.isSensor;
    int attached = 0;
    if (record.shape == "POLYGON") {
        for (const auto& poly : record.polygons) {
            if (!isSafePolygon(poly)) continue;
            b2PolygonShape shape;
            shape.Set(poly.data(), int32(poly.size()));
            def.shape = &shape;
            body.CreateFixture(&def);
            ++attached;
        }
    } else if (record.shape == "CIRCLE") {
        if (!(record.radius > 0) || !record.center.IsValid()) return 0;
        b2CircleShape shape;
        shape.m_p = record.center;
        shape.m_radius = float(record.radius);
        def.shape = &shape;
        body.CreateFixture(&def);
        ++attached;
    }
    return attached;
}

b2Body* buildBody(const BodyTemplate& t, b2World& world, b2BodyType type, platform::DisplayObject* userData) {
    b2BodyDef def;
    def.type = b2_staticBody;
    def.position.Set(0, 0);
    def.angle = 0;
    def.userData.pointer = reinterpret_cast<std::uintptr_t>(userData);
    b2Body* body = world.CreateBody(&def);
    // Built static, then given its type: Box2D works the mass out once for
    // the whole body, not after each piece, where a lone sliver far from
    // the origin could round its inertia down to nothing.
    for (const auto& record : t) attachRecord(*body, record);
    if (type == b2_dynamicBody && !hasTurningInertia(*body)) body->SetFixedRotation(true);
    body->SetType(type);
    return body;
}

b2Body* createBody(const TemplateDict& dict, const std::string& key, b2World& world, b2BodyType type,
                   platform::DisplayObject* userData) {
    auto it = dict.find(key);
    if (it == dict.end()) return nullptr;
    return buildBody(it->second, world, type, userData);
}

platform::DisplayObject* displayObjectOf(const b2Body* body) {
    if (!body) return nullptr;
    return reinterpret_cast<platform::DisplayObject*>(const_cast<b2Body*>(body)->GetUserData().pointer);
}

}  // namespace pimko::physics
