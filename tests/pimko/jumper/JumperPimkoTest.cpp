// The jumper's character: strength steps, the cancel rule, mirroring and
// leaving the stage, on a real world.
#include "JumperGame.h"

using pimko::jumper::Pimko;
using platform::Point;

TEST(JumperPimkoSteps, PullLengthsGiveTheStrengthStepsAtBothScales) {
    struct Case {
        int mult;
        Point d;  // press point - release point
        int tx, ty;
    } cases[] = {
        // S = 1, mult 20: halves round up, so -2.5 gives -2.
        {20, {0, -50}, 0, 2}, {20, {0, -70}, 0, 3}, {20, {0, -71}, 0, 4}, {20, {0, -400}, 0, 4},
        {20, {-40, -60}, 0, 3}, {20, {-49, -60}, 0, 3}, {20, {-50, -60}, -1, 3}, {20, {50, -60}, 1, 3},
        {20, {-110, -60}, -4, 3}, {20, {300, -60}, 4, 3}, {20, {0, 30}, 0, 0},
        // S = 1.5, mult 30; the sideways dead zone stays 40 pixels.
        {30, {0, -75}, 0, 2}, {30, {0, -105}, 0, 3}, {30, {0, -106}, 0, 4},
        {30, {-54, -60}, 0, 2}, {30, {-55, -60}, -1, 2}, {30, {145, -60}, 4, 2},
    };
    for (const auto& c : cases) {
        Point t = Pimko::translateDistance(c.d, c.mult);
        EXPECT_EQ(t.x, c.tx) << c.mult << " " << c.d.x << "," << c.d.y;
        EXPECT_EQ(t.y, c.ty) << c.mult << " " << c.d.x << "," << c.d.y;
        EXPECT_EQ(Pimko::distanceToFrame(c.d, c.mult), c.ty);
    }
}

TEST(JumperPimkoSteps, APullShorterThanOneStepDownLaunchesNothing) {
    struct Case {
        int mult;
        Point r;
        bool launches;
    } cases[] = {{20, {-200, -19}, false}, {20, {0, -20}, true},  {20, {0, 0}, false}, {20, {0, 50}, false},
                 {30, {0, -29}, false},    {30, {200, -30}, true}, {15, {0, -15}, true}, {15, {0, -14}, false}};
    for (const auto& c : cases) EXPECT_EQ(Pimko::launches(c.r, c.mult), c.launches) << c.mult << " " << c.r.y;
}

class JumperPimkoTest : public JumperGame {};

// A pull on the character gives it the velocity of its steps at once:
// 1.875 x tx world units a second sideways and 9.375 x ty up (32 design
// pixels a unit) at every scale, whatever its mass.
TEST_F(JumperPimkoTest, ALaunchChangesTheVelocityByTheStepsAtEitherScale) {
    struct Case {
        int w, h;
        double dx, dy;  // the pull: pointer - press point
        int tx, ty;
    } cases[] = {{1280, 720, 0, 50, 0, 2},   {1280, 720, 0, 71, 0, 4},    {1280, 720, 110, 70, -4, 3},
                 {1280, 720, -50, 30, 1, 1}, {1920, 1080, 0, 105, 0, 3}, {1920, 1080, -145, 106, 4, 4}};
    int shownW = 0;
    for (const auto& c : cases) {
        if (c.w != shownW) {
            play(c.w, c.h);
            shownW = c.w;
        }
        const double s = pimko::Config::SCALE_RATIO;
        EXPECT_EQ(pimko().mult, static_cast<int>(20 * s));
        pimko().recreateInPlace(*world().last_platform);
        frames(30);
        ASSERT_TRUE(pimko().can_click);
        std::size_t sounds = ctx_->sound()->log().size();
        b2Vec2 before = body().GetLinearVelocity();
        pull(c.dx, c.dy);
        b2Vec2 dv = body().GetLinearVelocity() - before;
        EXPECT_NEAR(dv.x, 1.875 * c.tx, 1e-3) << c.w << " " << c.dx << "," << c.dy;
        EXPECT_NEAR(dv.y, -9.375 * c.ty, 1e-3) << c.w << " " << c.dx << "," << c.dy;
        EXPECT_EQ(pimko().pose(), "flying");
        EXPECT_FALSE(pimko().can_click);
        EXPECT_EQ(soundsPlayed("jumper", "jump", sounds), 1);
        // No second jump in the air.
        frames(3);
        b2Vec2 air = body().GetLinearVelocity();
        pull(0, 80);
        EXPECT_LT(body().GetLinearVelocity().y - air.y, 0.1f);
    }
}

TEST_F(JumperPimkoTest, ACancelledPullLeavesTheAimingPoseAndNoJump) {
    play();
    frames(30);
    std::size_t sounds = ctx_->sound()->log().size();
    b2Vec2 before = body().GetLinearVelocity();
    pull(200, 19);
    EXPECT_EQ(body().GetLinearVelocity().y, before.y);
    EXPECT_EQ(pimko().pose(), "diagonal");
    EXPECT_TRUE(pimko().can_click);
    EXPECT_EQ(soundsPlayed("jumper", "jump", sounds), 0);
    // A new press on a character standing still stands it up again.
    platform::Point p = pimkoCentre();
    ctx_->stage().pointerDown(p.x, p.y);
    EXPECT_EQ(pimko().pose(), "idle");
    ctx_->stage().pointerUp(p.x, p.y);
}

TEST_F(JumperPimkoTest, ThePoseAndTheMirrorFollowThePullAndTheDrawingStaysOverTheBody) {
    struct Case {
        double dx, dy;
        const char* pose;
        bool mirrored;
        int frame;
    } cases[] = {{0, 50, "vertical", true, 2},   {1, 50, "vertical", false, 2},  {-1, 50, "vertical", true, 2},
                 {40, 90, "vertical", false, 4}, {41, 90, "diagonal", false, 4}, {-41, 10, "diagonal", true, 1},
                 {-200, 30, "diagonal", true, 1}};
    for (int w : {1280, 2048}) {
        play(w, w == 1280 ? 720 : 1536);
        frames(30);
        const double s = pimko::Config::SCALE_RATIO;
        for (const auto& c : cases) {
            pull(c.dx, c.dy, false);
            EXPECT_EQ(pimko().pose(), c.pose) << c.dx << "," << c.dy;
            EXPECT_EQ(pimko().mirrored(), c.mirrored) << c.dx << "," << c.dy;
            auto& clip = c.pose == std::string("vertical") ? *pimko().vertical : *pimko().diagonal;
            if (w == 1280) {
                EXPECT_EQ(clip.currentFrame(), c.frame) << c.dx << "," << c.dy;
            }
            // The picture's middle is the body box's middle, mirrored or not.
            platform::Rect shown = pimko().boundsInParent();
            double bodyMiddle = (body().GetPosition().x * 32 + 77) * s;
            EXPECT_NEAR(shown.x + shown.w / 2, bodyMiddle, 1.0) << w << " " << c.dx;
            EXPECT_NEAR(shown.w, 154 * s, 1e-6);
            // Let go without launching.
            platform::Point p = ctx_->stage().pointer();
            ctx_->stage().pointerUp(p.x, p.y - c.dy);
        }
    }
}

TEST_F(JumperPimkoTest, LeavingThroughASideOrTheBottomIsAFallButNotThroughTheTop) {
    play();
    struct Case {
        const char* where;
        double x, y;  // stage point of the character's origin
        bool fall;
    } cases[] = {{"left", -5, 300, true},  {"right", 1285, 300, true}, {"bottom", 600, 730, true},
                 {"top", 600, -400, false}, {"inside", 600, 300, false}};
    for (const auto& c : cases) {
        pimko().recreateInPlace(*world().last_platform);
        frames(2);
        jumper->points = 5;
        const int offset = pimko().offset;
        place({static_cast<float>(c.x / 32 + offset), static_cast<float>((c.y - world().y()) / 32)});
        frames(1);
        EXPECT_EQ(jumper->points, c.fall ? 4 : 5) << c.where;
        // A fall sets the character back on its platform, fading in.
        b2Vec2 seat = body().GetPosition();
        if (c.fall) {
            EXPECT_NEAR(seat.y * 32 + 186, world().last_platform->y() + 2, 6) << c.where;
            EXPECT_LT(pimko().alpha(), 1);
        }
        EXPECT_GE(world().y(), 0) << c.where;
    }
    // With no points a fall keeps the score at 0.
    jumper->points = 0;
    place({20, 40});
    frames(1);
    EXPECT_EQ(jumper->points, 0);
}

TEST_F(JumperPimkoTest, AWorldIsRememberedUntilTheBodyIsDestroyed) {
    play();
    b2World other(b2Vec2(0, 10));
    b2World* first = pimko().gworld;
    b2Body* original = pimko().body;
    pimko().createBody(other, {1, 1});
    EXPECT_EQ(body().GetWorld(), first);
    EXPECT_EQ(other.GetBodyCount(), 0);
    first->DestroyBody(pimko().body);
    pimko().body = original;
    pimko().destroyBody();
    EXPECT_FALSE(pimko().visible());
    pimko().createBody(other, {1, 1});
    EXPECT_EQ(body().GetWorld(), &other);
    pimko().destroyBody();
}
