/*
 * Builds Box2D bodies from the two games' template tables and reads the fixtures back, checking
 * vertices, parameters, filters and display links, then lets some bodies fall to see the filters
 * at work. The tests down to the ingredients one go through the tables' createBody; the rest hand
 * records made in place to buildBody, or bare corner lists to isSafePolygon. Config's scale is
 * shared by the whole process, so a test that varies it sets it before constructing a table.
 */
#include <gtest/gtest.h>

#include <box2d/box2d.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "pimko/Config.h"
#include "pimko/screens/catcher/IngredientsExport.h"
#include "pimko/screens/jumper/B2DExport.h"
#include "pimko/toolkit/physics/BodyTemplates.h"
#include "platform/display/Container.h"

namespace {

using pimko::Config;
using pimko::catcher::IngredientsExport;
using pimko::jumper::B2DExport;
namespace physics = pimko::physics;

// Some tests set SCALE_RATIO; each puts it back.
class BodyTemplates : public ::testing::Test {
protected:
    // An ASSERT that fails leaves only the test body, so this still runs and the next test does
    // not inherit the scale.
    void TearDown() override { Config::reset(); }
    // Googletest makes a new fixture object for each test, so body counts start at zero. Gravity
    // is positive because y grows downwards, as in the pictures: a falling body's y increases.
    b2World world{b2Vec2(0, 10)};
};

int fixtureCount(const b2Body* b) {
    int n = 0;
    for (const b2Fixture* f = b->GetFixtureList(); f; f = f->GetNext()) ++n;
    return n;
}

// Looks only at the first polygon of the first record, so it cannot serve "latawiec", whose first
// record is empty. A missing key or index throws from at(), which fails the test rather than
// reading past the end.
b2Vec2 vertexOf(const physics::TemplateDict& d, const std::string& key, std::size_t i) {
    return d.at(key).at(0).polygons.at(0).at(i);
}

// The worlds are in design units: a vertex is its design pixels over 32,
// whatever the stage's scale.
TEST_F(BodyTemplates, VerticesAreDesignPixelsOverPtmAtEveryScale) {
    // Expected values are pixels over 32 written out: the letter's corner (55, 46) gives 1.71875
    // and 1.4375, the rocket's (77, 40) gives 2.40625 and 1.25. Repeating a corner at several
    // scales is what shows that the scale has no part in it.
    struct Case {
        double scale;
        const char* key;
        std::size_t vertex;
        double x, y;
    } cases[] = {
        {1, "letter", 1, 1.71875, 1.4375},
        {1.5, "letter", 1, 1.71875, 1.4375},
        {0.625, "letter", 1, 1.71875, 1.4375},
        {2, "belka_collision", 2, 250 / 32.0, 2 / 32.0},
        {0.5, "pimko", 3, 15 / 32.0, 0},
        {0.5, "rocket", 1, 2.40625, 1.25},
        {1, "rocket", 1, 2.40625, 1.25},
        {2.5, "rocket", 1, 2.40625, 1.25},
    };
    for (const auto& c : cases) {
        // The scale must be in place before the table is constructed, or a table that read it
        // while filling its dictionary would go unnoticed.
        Config::SCALE_RATIO = c.scale;
        B2DExport t;
        b2Vec2 v = vertexOf(t.dict, c.key, c.vertex);
        EXPECT_FLOAT_EQ(v.x, float(c.x)) << c.key << " at " << c.scale;
        EXPECT_FLOAT_EQ(v.y, float(c.y)) << c.key << " at " << c.scale;
    }
    Config::SCALE_RATIO = 2;
    IngredientsExport ing;
    EXPECT_EQ(ing.ptm_ratio, Config::PTM_RATIO);
    // Salt's (32, 79), its seventh corner.
    EXPECT_FLOAT_EQ(vertexOf(ing.dict, "salt", 6).x, 1.0f);
    EXPECT_FLOAT_EQ(vertexOf(ing.dict, "salt", 6).y, 79 / 32.0f);
}

// Corners are compared index by index, so a polygon that starts at another corner or runs the
// other way round fails even though it covers the same area.
TEST_F(BodyTemplates, ExactTemplatesKeepTheirCornersInOrder) {
    B2DExport t;
    struct Case {
        const char* key;
        std::vector<b2Vec2> corners;  // design pixels
    } cases[] = {
        {"belka_no_collision", {{2, 26}, {1, 2}, {250, 2}, {249, 27}}},
        {"belka_collision", {{2, 26}, {1, 2}, {250, 2}, {249, 27}}},
        {"letter", {{55, 0}, {55, 46}, {0, 46}, {0, 0}}},
        {"pimko", {{139, 0}, {139, 186}, {15, 186}, {15, 0}}},
        {"rocket", {{76, -44}, {77, 40}, {-83, 40}, {-84, -45}}},
    };
    for (const auto& c : cases) {
        const auto& poly = t.dict.at(c.key).at(0).polygons.at(0);
        ASSERT_EQ(poly.size(), c.corners.size()) << c.key;
        for (std::size_t i = 0; i < poly.size(); ++i) {
            // Dividing by 32, a power of two, loses nothing in a float, so multiplying gives the
            // pixel back: 139 is stored as 4.34375 and returns as 139.
            EXPECT_FLOAT_EQ(poly[i].x * 32, c.corners[i].x) << c.key << " #" << i;
            EXPECT_FLOAT_EQ(poly[i].y * 32, c.corners[i].y) << c.key << " #" << i;
        }
    }
    IngredientsExport ing;
    ASSERT_EQ(ing.dict.at("salt").at(0).polygons.size(), 1u);
    EXPECT_EQ(ing.dict.at("salt").at(0).polygons[0].size(), 8u);
}

// Every key of both tables, its records and the parameters its fixtures get.
TEST_F(BodyTemplates, EveryKeyBuildsWithItsRecordsParameters) {
    B2DExport jumper;
    IngredientsExport catcher;
    const char* jumperKeys[] = {"belka_no_collision", "belka_collision", "cielak", "cielakr", "letter", "pimko",
                                "jumper_obstacle_cloud", "rocket", "latawiec", "latawiec_r", "falcon"};
    const char* catcherKeys[] = {"banana", "butter", "cucumber", "egg",    "eggplant", "grapefruit", "ham", "icecream",
                                 "kiwi",   "onion",  "orange",   "salt",   "shoe",     "spoon",      "tomato"};
    // Equal sizes here, with the presence check on each listed key below, prove that the tables
    // hold no key these lists omit. A new template must therefore be added to its list.
    EXPECT_EQ(jumper.dict.size(), std::size(jumperKeys));
    EXPECT_EQ(catcher.dict.size(), std::size(catcherKeys));
    struct Expect {
        float density, friction, restitution;
        uint16 category, mask;
    };
    // An ASSERT inside this lambda returns from the lambda alone, so one bad key does not stop the
    // loops from checking the others. The body is dynamic because Box2D gives static ones no mass,
    // and the mass is checked too.
    auto check = [&](const auto& table, const std::string& key, Expect e) {
        ASSERT_TRUE(table.dict.count(key)) << key;
        std::size_t pieces = 0;
        for (const auto& r : table.dict.at(key)) pieces += r.polygons.size();
        b2Body* b = table.createBody(key, world, b2_dynamicBody, nullptr);
        ASSERT_NE(b, nullptr) << key;
        EXPECT_EQ(std::size_t(fixtureCount(b)), pieces) << key << ": a piece was left out at scale 1";
        EXPECT_GT(b->GetMass(), 0) << key;
        for (const b2Fixture* f = b->GetFixtureList(); f; f = f->GetNext()) {
            EXPECT_EQ(f->GetDensity(), e.density) << key;
            EXPECT_EQ(f->GetFriction(), e.friction) << key;
            EXPECT_EQ(f->GetRestitution(), e.restitution) << key;
            EXPECT_EQ(f->GetFilterData().categoryBits, e.category) << key;
            EXPECT_EQ(f->GetFilterData().maskBits, e.mask) << key;
            // Two fixtures sharing a non-zero group bypass the category and mask bits, so the
            // filtering tested further down relies on zero here.
            EXPECT_EQ(f->GetFilterData().groupIndex, 0) << key;
            EXPECT_FALSE(f->IsSensor()) << key;
            EXPECT_EQ(f->GetType(), b2Shape::e_polygon) << key;
        }
        EXPECT_EQ(b->GetPosition(), b2Vec2(0, 0));
        EXPECT_EQ(b->GetAngle(), 0);
    };
    // Box2D lets two fixtures collide only if each one's mask holds the other's category. The
    // pass-through beam is category 4 with mask 2, so a category 1 body misses it (2 & 1 is 0),
    // while the other jumper templates accept every category.
    for (const char* k : jumperKeys)
        check(jumper, k, std::string(k) == "belka_no_collision" ? Expect{2, 0, 0, 4, 2} : Expect{2, 0, 0, 1, 0xFFFF});
    for (const char* k : catcherKeys) check(catcher, k, {1, 1, 0.5f, 2, 4});

    for (const char* k : {"belka_no_collision", "belka_collision", "letter", "pimko", "rocket"})
        EXPECT_EQ(fixtureCount(jumper.createBody(k, world, b2_staticBody, nullptr)), 1) << k;
    EXPECT_EQ(fixtureCount(catcher.createBody("salt", world, b2_staticBody, nullptr)), 1);
    // The kite: three records, the first with no pieces at all.
    const auto& kite = jumper.dict.at("latawiec");
    ASSERT_EQ(kite.size(), 3u);
    EXPECT_TRUE(kite[0].polygons.empty());
    EXPECT_FALSE(kite[1].polygons.empty());
    EXPECT_FALSE(kite[2].polygons.empty());
    // The comparison is with the whole key, so "latawiec_r" counts among those with a single
    // record.
    for (const char* k : jumperKeys) EXPECT_EQ(jumper.dict.at(k).size(), std::string(k) == "latawiec" ? 3u : 1u) << k;
}

// No scale a device can have makes Box2D refuse a piece of ours.
TEST_F(BodyTemplates, EveryKeyBuildsAtEveryScale) {
    for (double scale : {0.5, 0.625, 1.0, 1.5, 1.875, 2.5}) {
        Config::SCALE_RATIO = scale;
        B2DExport jumper;
        IngredientsExport catcher;
        b2World w(b2Vec2(0, 10));
        auto buildAll = [&](const auto& table) {
            for (const auto& [key, records] : table.dict) {
                std::size_t pieces = 0;
                for (const auto& r : records) pieces += r.polygons.size();
                for (b2BodyType type : {b2_staticBody, b2_kinematicBody, b2_dynamicBody}) {
                    b2Body* b = table.createBody(key, w, type, nullptr);
                    ASSERT_NE(b, nullptr) << key;
                    // Each apart from the others, so that stepping stays cheap.
                    b->SetTransform(b2Vec2(float(60 * w.GetBodyCount()), type == b2_dynamicBody ? -2.0f : 0.0f), 0);
                    // A refused piece is skipped while the body is still returned, so a non-null
                    // body proves little; only the count shows that a piece was dropped.
                    EXPECT_EQ(std::size_t(fixtureCount(b)), pieces) << key << " at " << scale;
                }
            }
        };
        buildAll(jumper);
        buildAll(catcher);
        for (int i = 0; i < 10; ++i) w.Step(1 / 30.0f, 3, 5);
        // Eleven jumper and fifteen catcher keys, each built in three body types, make 78 bodies.
        // The world is new for each scale, so nothing carries over.
        EXPECT_EQ(w.GetBodyCount(), int(3 * (jumper.dict.size() + catcher.dict.size())));
    }
}

TEST_F(BodyTemplates, UnknownKeyLeavesNoBody) {
    B2DExport jumper;
    IngredientsExport catcher;
    for (const char* key : {"", "bananas", "Banana", "latawiec "}) {
        EXPECT_EQ(catcher.createBody(key, world, b2_dynamicBody, nullptr), nullptr) << key;
        EXPECT_EQ(jumper.createBody(key, world, b2_dynamicBody, nullptr), nullptr) << key;
    }
    EXPECT_EQ(catcher.createBody("salt", world, b2_dynamicBody, nullptr) != nullptr, true);
    EXPECT_EQ(jumper.createBody("salt", world, b2_dynamicBody, nullptr), nullptr);
    // Only the catcher's salt was built. A lookup that created the body before finding the key
    // missing would leave an empty one in the world and raise this count.
    EXPECT_EQ(world.GetBodyCount(), 1);
}

// The bodies are given raw pointers, so the shared pointers here must keep the containers alive
// while they are compared. Building "egg" both with and without an object shows that the link
// belongs to the body, not to the template.
TEST_F(BodyTemplates, BodyCarriesTheDisplayObjectItWasBuiltWith) {
    B2DExport jumper;
    IngredientsExport catcher;
    auto a = std::make_shared<platform::Container>();
    auto b = std::make_shared<platform::Container>();
    b2Body* ba = jumper.createBody("pimko", world, b2_dynamicBody, a.get());
    b2Body* bb = catcher.createBody("egg", world, b2_dynamicBody, b.get());
    b2Body* none = catcher.createBody("egg", world, b2_staticBody, nullptr);
    EXPECT_EQ(physics::displayObjectOf(ba), a.get());
    EXPECT_EQ(physics::displayObjectOf(bb), b.get());
    EXPECT_EQ(physics::displayObjectOf(none), nullptr);
    EXPECT_EQ(physics::displayObjectOf(nullptr), nullptr);
    EXPECT_EQ(ba->GetType(), b2_dynamicBody);
    EXPECT_EQ(none->GetType(), b2_staticBody);
}

// A category-1 body falls through the pass-through beam onto the solid one.
TEST_F(BodyTemplates, PassThroughBeamLetsTheCharacterOntoTheSolidOne) {
    B2DExport t;
    b2Body* upper = t.createBody("belka_no_collision", world, b2_staticBody, nullptr);
    upper->SetTransform(b2Vec2(0, 4), 0);
    b2Body* lower = t.createBody("belka_collision", world, b2_staticBody, nullptr);
    lower->SetTransform(b2Vec2(0, 10), 0);
    b2Body* letter = t.createBody("letter", world, b2_dynamicBody, nullptr);
    letter->SetTransform(b2Vec2(2, 0), 0);
    // Five seconds in all. The letter's bottom starts at 46 / 32 = 1.4375 and has about 8.6 units
    // to fall, which takes some 1.3 seconds, leaving the rest to settle. Stopped by the upper
    // beam, it would stay near 4.06.
    for (int i = 0; i < 150; ++i) world.Step(1 / 30.0f, 3, 5);
    // Resting with its bottom (46 px) on the solid beam's top (2 px).
    float bottom = letter->GetPosition().y + 46 / 32.0f;
    EXPECT_NEAR(bottom, 10 + 2 / 32.0f, 0.05f);
    EXPECT_NEAR(letter->GetLinearVelocity().y, 0, 0.05f);
}

// Ingredients never touch each other but do land on the bowl's category.
TEST_F(BodyTemplates, IngredientsOverlapWithoutTouching) {
    IngredientsExport t;
    b2Body* a = t.createBody("orange", world, b2_dynamicBody, nullptr);
    b2Body* b = t.createBody("tomato", world, b2_dynamicBody, nullptr);
    b->SetTransform(b2Vec2(0.5f, 0.3f), 0);
    b2BodyDef floorDef;
    floorDef.position.Set(0, 12);
    b2Body* bowl = world.CreateBody(&floorDef);
    b2PolygonShape box;
    // SetAsBox takes half sizes: the bowl is 40 wide and 1 thick, so with its centre at 12 its top
    // lies at 11.5.
    box.SetAsBox(20, 0.5f);
    b2FixtureDef fd;
    fd.shape = &box;
    fd.filter.categoryBits = 4;
    fd.filter.maskBits = 2;
    bowl->CreateFixture(&fd);
    for (int i = 0; i < 300; ++i) {
        world.Step(1 / 30.0f, 3, 5);
        for (b2Contact* c = world.GetContactList(); c; c = c->GetNext()) {
            // A contact is listed as soon as the bounding boxes overlap, so being in the list does
            // not yet mean the shapes meet. Every step is examined because a touch could come and
            // go before the end.
            if (!c->IsTouching()) continue;
            const b2Body* p = c->GetFixtureA()->GetBody();
            const b2Body* q = c->GetFixtureB()->GetBody();
            EXPECT_TRUE(p == bowl || q == bowl) << "two ingredients touched at step " << i;
        }
    }
    // Both came to rest on the bowl, overlapping.
    EXPECT_NEAR(a->GetLinearVelocity().y, 0, 0.1f);
    EXPECT_NEAR(b->GetLinearVelocity().y, 0, 0.1f);
    EXPECT_GT(a->GetPosition().y, 9);
    EXPECT_NEAR(a->GetPosition().y, b->GetPosition().y, 0.6f);
}

TEST(BodyTemplateRecords, CircleAndEmptyRecordsAndUnknownShapes) {
    b2World world(b2Vec2(0, 10));
    physics::FixtureParams p{3, 0.2, 0.1, 8, 16};
    physics::FixtureRecord odd = physics::polygonRecord(p, {{{0, 0}, {32, 0}, {32, 32}}}, 1 / 32.0);
    // The triangle itself is valid, so the unknown shape name is the only reason for it to give no
    // fixture.
    odd.shape = "EDGE";
    physics::BodyTemplate t = {physics::polygonRecord(p, {}, 1), physics::circleRecord(p, b2Vec2(1, 2), 0.5), odd};
    b2Body* b = physics::buildBody(t, world, b2_dynamicBody, nullptr);
    ASSERT_EQ(fixtureCount(b), 1);
    const b2Fixture* f = b->GetFixtureList();
    ASSERT_EQ(f->GetType(), b2Shape::e_circle);
    const auto* c = static_cast<const b2CircleShape*>(f->GetShape());
    EXPECT_EQ(c->m_p, b2Vec2(1, 2));
    EXPECT_FLOAT_EQ(c->m_radius, 0.5f);
    EXPECT_FLOAT_EQ(f->GetDensity(), 3);
    EXPECT_EQ(f->GetFilterData().categoryBits, 8);
    // Density times the disc's area: 3 x pi x 0.5 squared, about 2.356. A skipped record that
    // still added mass would show here.
    EXPECT_NEAR(b->GetMass(), 3 * b2_pi * 0.25, 1e-4);
}

// What Box2D would abort on is refused; what it takes is kept.
TEST(SafePolygon, RefusesWhatBox2DAbortsOn) {
    struct Case {
        const char* what;
        std::vector<b2Vec2> v;
        bool safe;
    } cases[] = {
        {"square, stored order", {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, true},
        {"triangle", {{0, 0}, {1, 0}, {0, 1}}, true},
        {"eight corners", {{1, 0}, {2, 0}, {3, 1}, {3, 2}, {2, 3}, {1, 3}, {0, 2}, {0, 1}}, true},
        {"collinear middle point", {{0, 0}, {0.5f, 0}, {1, 0}, {1, 1}}, true},
        {"twin corner welds away", {{0, 0}, {1, 0}, {1.001f, 0.001f}, {1, 1}}, true},
        {"two points", {{0, 0}, {1, 0}}, false},
        {"nine corners", {{1, 0}, {2, 0}, {3, 1}, {3, 2}, {2, 3}, {1, 3}, {0, 2}, {0, 1}, {0.5f, 0.2f}}, false},
        {"welds to two points", {{0, 0}, {1, 0}, {1.001f, 0}, {0.001f, 0.001f}}, false},
        {"all on a line", {{0, 0}, {1, 0}, {2, 0}}, false},
        {"opposite winding", {{0, 0}, {0, 1}, {1, 1}, {1, 0}}, false},
        {"not convex", {{0, 0}, {2, 0}, {1, 0.5f}, {2, 2}, {0, 2}}, false},
        {"smaller than the welding", {{0, 0}, {0.002f, 0}, {0, 0.002f}}, false},
        {"sliver of no area", {{0, 0}, {10, 0}, {10, 1e-6f}}, false},
        {"not a number", {{0, 0}, {1, 0}, {NAN, 1}}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(physics::isSafePolygon(c.v), c.safe) << c.what;
        if (c.safe) {
            b2PolygonShape s;
            // Set may abort the run on a bad polygon, so only those judged safe reach it. It may
            // drop corners: the twin corner case goes in with four points and keeps three.
            s.Set(c.v.data(), int32(c.v.size()));
            EXPECT_GE(s.m_count, 3) << c.what;
        }
    }
}

// Random near-degenerate pieces at the sizes a scaled outline has, each
// built alone into a dynamic body and all of them into one: an assert in
// Box2D ends the test run.
TEST(SafePolygon, NearDegenerateFuzz) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> unit(0, 1);
    auto world = std::make_unique<b2World>(b2Vec2(0, 10));
    physics::BodyTemplate all(1);
    int safe = 0;
    for (int i = 0; i < 6000; ++i) {
        int n = 3 + int(rng() % 6);
        // Sizes run from about 0.003 to 3.2 units, spread evenly by magnitude so that tiny pieces
        // are as common as large ones. The offset of up to 40 then costs the small ones float
        // precision.
        float size = std::pow(10.0f, -2.5f + 3.0f * unit(rng));
        b2Vec2 off(40 * unit(rng), 40 * unit(rng));
        std::vector<float> angles(n);
        for (auto& a : angles) a = 2 * b2_pi * unit(rng);
        // Rising angles give the winding isSafePolygon accepts; unsorted, nearly every piece would
        // be refused for its order alone.
        std::sort(angles.begin(), angles.end());
        std::vector<b2Vec2> v;
        for (float a : angles) {
            float r = size * (rng() % 8 == 0 ? 1e-3f : 1.0f);
            v.emplace_back(off.x + r * std::cos(a), off.y + r * std::sin(a) * (rng() % 10 == 0 ? 1e-3f : 1.0f));
        }
        if (rng() % 4 == 0) v[1] = v[0] + b2Vec2(size * 1e-3f, 0);
        // Added before the safety check on purpose: the record collects the unsafe pieces too, and
        // the last build has to leave out exactly those for its count to equal the safe ones.
        all[0].polygons.push_back(v);
        all[0].density = 1;
        if (!physics::isSafePolygon(v)) continue;
        ++safe;
        b2PolygonShape s;
        s.Set(v.data(), int32(v.size()));
        physics::FixtureRecord one = all[0];
        one.polygons = {v};
        b2Body* b = physics::buildBody({one}, *world, b2_dynamicBody, nullptr);
        EXPECT_EQ(fixtureCount(b), 1);
        EXPECT_GT(b->GetMass(), 0);
        // Replacing the world destroys its bodies and keeps it small. The pointer b dangles from
        // here on, so nothing may use it after this line.
        if (i % 200 == 0) world = std::make_unique<b2World>(b2Vec2(0, 10));
    }
    b2Body* b = physics::buildBody(all, *world, b2_dynamicBody, nullptr);
    EXPECT_EQ(fixtureCount(b), safe);
    EXPECT_FALSE(b->IsFixedRotation());
    // Enough of them pass for the run to mean something.
    EXPECT_GT(safe, 1500);
}

}  // namespace
