#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <box2d/box2d.h>

namespace platform {
class DisplayObject;
}

namespace pimko::physics {

// A point of an outline as drawn: design pixels, x right, y down, from the
// picture's top-left corner.
struct DesignPoint {
    double x = 0;
    double y = 0;
};
using DesignPolygon = std::vector<DesignPoint>;

// One fixture record of a template. The fields keep the order in which a
// record is read (density first, radius last).
struct FixtureRecord {
    double density = 0;
    double friction = 0;
    double restitution = 0;
    std::uint16_t categoryBits = 1;
    std::uint16_t maskBits = 0xFFFF;
    std::int16_t groupIndex = 0;
    bool isSensor = false;
    std::string shape = "POLYGON";                // "POLYGON" or "CIRCLE"
    std::vector<std::vector<b2Vec2>> polygons;    // "POLYGON": world units, body-local
    b2Vec2 center{0, 0};                          // "CIRCLE": body-local, world units
    double radius = 0;                            // "CIRCLE" only
};

// A template: its fixture records, attached in this order.
using BodyTemplate = std::vector<FixtureRecord>;
using TemplateDict = std::map<std::string, BodyTemplate>;

// The parameters every polygon of a record shares (density to sensor).
struct FixtureParams {
    double density;
    double friction;
    double restitution;
    std::uint16_t categoryBits;
    std::uint16_t maskBits;
    std::int16_t groupIndex = 0;
    bool isSensor = false;
};

// A "POLYGON" record whose vertices are design pixels times `factor`
// (1 / ptm_ratio: world units of 32 design pixels, the same at every scale).
FixtureRecord polygonRecord(const FixtureParams& p, const std::vector<DesignPolygon>& polygons, double factor);
FixtureRecord circleRecord(const FixtureParams& p, b2Vec2 center, double radius);

// Whether Box2D accepts this polygon as it stands: 3 to 8 vertices left
// after its welding (points nearer than half a linear slop merge), convex
// with a positive sum of x(i)·y(i+1) − x(i+1)·y(i), a hull of at least three
// corners, a positive area and edges of non-zero length. Box2D aborts on any
// polygon that fails, so nothing reaches it unchecked.
bool isSafePolygon(const std::vector<b2Vec2>& vertices);

// Attaches the record's fixtures to the body: one per safe polygon, in the
// stored order, or one circle. Returns how many it attached.
int attachRecord(b2Body& body, const FixtureRecord& record);

// Builds a body of the template in the world at the origin, angle 0, with
// `userData` stored unchanged in b2BodyUserData::pointer (the display object
// that stands for the body; it is not owned). A polygon that would fail
// Box2D's checks is left out.
b2Body* buildBody(const BodyTemplate& t, b2World& world, b2BodyType type, platform::DisplayObject* userData);

// The template under `key` built into the world, or nullptr for a key the
// table lacks (nothing is left in the world then).
b2Body* createBody(const TemplateDict& dict, const std::string& key, b2World& world, b2BodyType type,
                   platform::DisplayObject* userData);

// The display object a body was built with, or nullptr.
platform::DisplayObject* displayObjectOf(const b2Body* body);

// The outline traced from a picture: the symbol it was traced from (drawn
// mirrored left to right or not), its canvas size and its convex pieces.
struct Outline {
    const char* key;
    const char* symbol;
    bool mirrored;
    int width;
    int height;
    std::vector<DesignPolygon> pieces;
};

// The traced outline under `key` (tools/trace writes them), or nullptr.
const Outline* tracedOutline(const std::string& key);
// Every traced outline, in the order the tracer wrote them.
const std::vector<Outline>& tracedOutlines();

}  // namespace pimko::physics
