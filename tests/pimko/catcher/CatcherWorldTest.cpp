#include <gtest/gtest.h>

#include <cmath>

#include "CatcherApp.h"
#include "pimko/Config.h"
#include "pimko/screens/catcher/Collider.h"

using pimko::Config;
using pimko::catcher::BodyTag;
using pimko::catcher::Hittester;

namespace {

class CatcherWorld : public CatcherApp {
protected:
    // The game runs, but only the test drops and steps.
    void startStill(int w = 1280, int h = 720) {
        startGame(w, h);
        b2d().pause();
    }
    // The bowl's bodies and the drawn bowl, as stage points.
    platform::Point stagePoint(const b2Body* body, const b2Vec2& local) {
        b2Vec2 p = body->GetWorldPoint(local);
        const double unit = 32 * Config::SCALE_RATIO;
        return {p.x * unit, p.y * unit};
    }
};

struct StageSize {
    int w, h, onStage;
};

class BowlFit : public CatcherWorld, public testing::WithParamInterface<StageSize> {};

// Each vertex of the rims and of the hit zone lies on the drawn bowl, where
// the outline's design coordinates put it on the picture, at every size.
TEST_P(BowlFit, BodiesSitOnTheDrawnBowl) {
    const auto [w, h, onStage] = GetParam();
    startStill(w, h);
    auto& s = screen();
    auto& hit = *b2d().hittester;
    EXPECT_EQ(b2d().howManyOnStage, onStage);
    // The bodies follow the bowl wherever it is dragged.
    for (double x : {s.bowl->x(), 0.0, w - s.cook->width()}) {
        s.bowl->setX(x);
        hit.move(x);
        struct BowlBody {
            const b2Body* body;
            const Hittester::Outline& outline;
        };
        const BowlBody bodies[] = {{hit.left, Hittester::bowlDataL},
                                   {hit.right, Hittester::bowlDataR},
                                   {hit.bowlHittest, Hittester::hittestData}};
        for (const BowlBody& part : bodies) {
            ASSERT_NE(part.body, nullptr);
            int fixtures = 0;
            for (const b2Fixture* f = part.body->GetFixtureList(); f; f = f->GetNext()) ++fixtures;
            EXPECT_EQ(fixtures, 1);
            double minY = 1e9;
            for (const b2Fixture* f = part.body->GetFixtureList(); f; f = f->GetNext()) {
                auto* poly = static_cast<const b2PolygonShape*>(f->GetShape());
                for (int i = 0; i < poly->m_count; ++i) {
                    platform::Point p = stagePoint(part.body, poly->m_vertices[i]);
                    platform::Point local = s.bowl->globalToLocal(p);
                    // A corner of the outline, where the picture has it (3 stage pixels).
                    double best = 1e9;
                    for (auto [ox, oy] : part.outline) best = std::min(best, std::hypot(local.x - ox, local.y - oy));
                    EXPECT_LT(best * Config::SCALE_RATIO, 3) << w << "x" << h << " at " << local.x << "," << local.y;
                    EXPECT_TRUE(s.bowl->art->hitTestPoint(p.x, p.y, true))
                        << "not on the drawn bowl: " << local.x << "," << local.y;
                    minY = std::min(minY, p.y);
                }
            }
            // Just above a rim's top there is sky, not bowl.
            if (part.body != hit.bowlHittest) {
                platform::Point above = s.bowl->globalToLocal({0, minY - 16 * Config::SCALE_RATIO});
                platform::Point top = s.bowl->localToGlobal({part.outline.front().first, above.y});
                EXPECT_FALSE(s.bowl->art->hitTestPoint(top.x, top.y, true)) << w << "x" << h;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, BowlFit,
                         testing::Values(StageSize{1280, 720, 19}, StageSize{800, 480, 12},
                                         StageSize{2048, 1536, 35}, StageSize{2400, 1080, 34}));

TEST_F(CatcherWorld, FirstIngredientOneSecondAfterStartAndNeverMoreThanTheCap) {
    start(1280, 720, "2026-12-23T12:00:00");
    waitUntil(kHomeShown);
    main().navigate("catcher");
    ASSERT_TRUE(until(State::running));
    EXPECT_TRUE(b2d().ingredients.empty());
    wait(999);
    EXPECT_TRUE(b2d().ingredients.empty());
    wait(1);
    ASSERT_EQ(b2d().ingredients.size(), 1u);
    b2d().pause();
    for (int i = 0; i < 30; ++i) b2d().createNewIngredient();
    EXPECT_EQ(b2d().ingredients.size(), 19u);
    EXPECT_EQ(b2d().numChildren(), 19);
    // Each starts wholly above the stage, its left edge on a whole world unit,
    // at least 100 pixels in from either side.
    for (auto& i : b2d().ingredients) {
        b2Vec2 p = i->body->GetPosition();
        EXPECT_FLOAT_EQ(p.x, std::trunc(p.x));
        EXPECT_GE(p.x * 32, 100 - 32);
        EXPECT_LE(p.x * 32 + i->width(), 1280 - 100 + 32);
        EXPECT_NEAR(p.y, -(i->height() / 32) * 1.2, 1e-4);
    }
}

TEST_F(CatcherWorld, AnIngredientGoesOnceItsTopLeftIsBelowTheStage) {
    startStill();
    auto item = drop("tomato", 5, 22.4);
    ASSERT_TRUE(item);
    item->body->SetGravityScale(0);
    b2d().update();
    EXPECT_EQ(item->parent(), &b2d());
    item->body->SetTransform(b2Vec2(5, 22.52f), 0);
    b2d().update();
    EXPECT_EQ(item->parent(), nullptr);
    EXPECT_EQ(item->body, nullptr);
    EXPECT_TRUE(b2d().ingredients.empty());
    // The world has the bowl's three bodies left.
    EXPECT_EQ(b2d().world()->GetBodyCount(), 3);
}

// A rim touch marks the item to be pushed off that rim's side; the next
// walk pushes it that way and clears the mark.
TEST_F(CatcherWorld, ARimPushesOffToItsOwnSide) {
    startStill();
    auto& hit = *b2d().hittester;
    for (auto [rim, side] : {std::pair{hit.left, -1}, std::pair{hit.right, 1}}) {
        b2AABB box = rim->GetFixtureList()->GetAABB(0);
        auto item = drop("orange", 0, 0);
        ASSERT_TRUE(item);
        // Straight above the rim's top, so it lands on it.
        const float w = static_cast<float>(sizeOf(*item).x / 32), h = static_cast<float>(sizeOf(*item).y / 32);
        item->body->SetTransform(
            b2Vec2((box.lowerBound.x + box.upperBound.x) / 2 - w / 2, box.lowerBound.y - h - 0.3f), 0);
        int frames = 0;
        while (!item->pushdown && frames++ < 60) b2d().world()->Step(1.0f / 30, 3, 5);
        ASSERT_TRUE(item->pushdown) << "side " << side;
        EXPECT_EQ(item->pushside, side);
        ASSERT_FALSE(item->collided);
        b2d().update();
        EXPECT_FALSE(item->pushdown);
        EXPECT_GT(item->body->GetLinearVelocity().x * side, 1) << "side " << side;
        item->destroy();
    }
}

TEST_F(CatcherWorld, PushSizeIsTheWholePartOfEightTimesTheMass) {
    startStill();
    auto item = drop("kiwi", 10, 5);
    ASSERT_TRUE(item);
    for (float mass : {2.53f, 6.4f}) {
        b2MassData md;
        item->body->GetMassData(&md);
        md.I *= mass / md.mass;
        md.mass = mass;
        item->body->SetMassData(&md);
        item->body->SetLinearVelocity(b2Vec2(0, 0));
        item->body->SetGravityScale(0);
        item->pushdown = true;
        item->pushside = -1;
        b2d().update();
        const float size = mass == 2.53f ? 20 : 51;
        EXPECT_NEAR(item->body->GetLinearVelocity().x, -size / mass, 1e-3) << mass;
        EXPECT_NEAR(item->body->GetLinearVelocity().y, size / mass, 1e-3) << mass;
    }
}

// A right one dropped into the bowl scores once, in the frame it lands,
// and its picture goes in that same frame; a wrong one at 0 stays at 0.
TEST_F(CatcherWorld, ACatchScoresOnceAndTheItemGoesInTheSameFrame) {
    startStill();
    struct Case {
        const char* name;
        double points;
        const char* sound;
    };
    for (const Case& c : {Case{"salt", 0, "wrong"}, Case{"egg", 0.5, "ok"}}) {
        auto& hit = *b2d().hittester;
        b2Vec2 zone = hit.bowlHittest->GetFixtureList()->GetAABB(0).GetCenter();
        auto item = drop(c.name, 0, 0);
        ASSERT_TRUE(item) << c.name;
        item->body->SetTransform(
            b2Vec2(zone.x - static_cast<float>(sizeOf(*item).x / 64), zone.y - static_cast<float>(sizeOf(*item).y / 32) - 2),
            0);
        const int before = plays("catcher", c.sound);
        int frames = 0;
        while (item->parent() && frames++ < 90) {
            const double had = screen().points;
            b2d().update();
            if (screen().points != had || plays("catcher", c.sound) != before) {
                EXPECT_EQ(item->parent(), nullptr);
            }
        }
        EXPECT_EQ(item->parent(), nullptr) << c.name;
        EXPECT_TRUE(item->collided);
        EXPECT_DOUBLE_EQ(screen().points, c.points) << c.name;
        EXPECT_EQ(plays("catcher", c.sound), before + 1) << c.name;
        // Touching the hit zone again counts for nothing.
        for (int f = 0; f < 10; ++f) b2d().update();
        EXPECT_DOUBLE_EQ(screen().points, c.points);
    }
}

TEST_F(CatcherWorld, EndClearsThePicturesAtOnceAndTheWorldAfter300Ms) {
    startGame();
    wait(5000);
    ASSERT_GT(b2d().numChildren(), 0);
    screen().endGame(false);
    EXPECT_EQ(b2d().numChildren(), 0);
    EXPECT_TRUE(b2d().ingredients.empty());
    EXPECT_NE(b2d().world(), nullptr);
    wait(299);
    EXPECT_NE(b2d().world(), nullptr);
    wait(1);
    EXPECT_EQ(b2d().world(), nullptr);
    EXPECT_EQ(b2d().hittester, nullptr);
    // No world: the bowl moves no body and nothing drops.
    b2d().createNewIngredient();
    EXPECT_EQ(b2d().numChildren(), 0);
}

// A new start, even over a game still on or within the 300 ms of a release,
// begins from an empty world (the sanitizer build checks nothing old is read).
TEST_F(CatcherWorld, EveryStartHasAWorldOfItsOwn) {
    startGame();
    wait(4000);
    ASSERT_FALSE(b2d().ingredients.empty());
    for (int round = 0; round < 2; ++round) {
        b2d().start();
        EXPECT_TRUE(b2d().ingredients.empty());
        EXPECT_EQ(b2d().numChildren(), 0);
        EXPECT_EQ(b2d().world()->GetBodyCount(), 3);
        wait(3500);
        EXPECT_FALSE(b2d().ingredients.empty());
        b2d().end();
        wait(100);
    }
    b2d().start();
    wait(400);  // the earlier game's release must leave this world alone
    ASSERT_NE(b2d().world(), nullptr);
    EXPECT_EQ(b2d().world()->GetBodyCount(), 3 + static_cast<int>(b2d().ingredients.size()));
}

// The catch that reaches 20 ends the game inside the step: the items still
// in the world must not be reached afterwards (the sanitizer build checks).
TEST_F(CatcherWorld, TheWinningCatchEndsTheGameInsideTheStep) {
    startStill();
    screen().points = 19.5;
    auto& hit = *b2d().hittester;
    b2Vec2 zone = hit.bowlHittest->GetFixtureList()->GetAABB(0).GetCenter();
    for (const char* n : {"orange", "tomato", "kiwi"}) {
        auto item = drop(n, 0, 0);
        ASSERT_TRUE(item);
        item->body->SetTransform(b2Vec2(zone.x - static_cast<float>(sizeOf(*item).x / 64), zone.y - 3), 0);
    }
    for (int f = 0; f < 90 && screen().current() == State::running; ++f) b2d().update();
    EXPECT_EQ(screen().current(), State::ended);
    EXPECT_EQ(b2d().numChildren(), 0);
    EXPECT_FALSE(b2d().updating());
    wait(300);
    EXPECT_EQ(b2d().world(), nullptr);
}

}  // namespace
