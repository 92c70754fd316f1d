// The jumper's world on a real physics world: the tower, the one-way
// platforms and their notices, pick-ups and the obstacles.
#include <algorithm>

#include "JumperGame.h"
#include "pimko/screens/jumper/JumperConfig.h"
#include "pimko/screens/jumper/LettersData.h"
#include "pimko/screens/jumper/Scrollpane.h"

using pimko::jumper::LettersData;
using pimko::jumper::Platform;

class JumperWorldTest : public JumperGame {
protected:
    Platform& platform(int i) { return *world().platforms.at(i); }
    int index(const std::shared_ptr<Platform>& p) { return world().indexOf(p); }
    int obstacleChildren() {
        int n = 0;
        for (auto& c : world().children()) n += c->name.rfind("obstacle_", 0) == 0;
        return n;
    }
};

TEST_F(JumperWorldTest, TheTowerHas33PlatformsIn3ColumnsAnd32LettersOnThem) {
    for (auto [w, h] : {std::pair{1280, 720}, std::pair{2048, 1536}, std::pair{800, 480}, std::pair{2400, 1080}}) {
        play(w, h);
        const double s = pimko::Config::SCALE_RATIO;
        // The start platform stands on the stage, where a 16:9 stage has it.
        EXPECT_LE(platform(0).y() + platform(0).height(), h) << w;
        ASSERT_EQ(world().platforms.size(), 33u);
        ASSERT_EQ(world().letters.size(), 32u);
        const int middle = static_cast<int>(w / 2.0 - 126 * s);
        const int left = static_cast<int>(w / 4.0 - 126 * s), right = static_cast<int>(3 * w / 4.0 - 126 * s);
        const int spacing = static_cast<int>(250 * s), y0 = static_cast<int>(std::min(630 * s, h - 90 * s));
        if (h * 16 == w * 9) {
            EXPECT_EQ(y0, static_cast<int>(630 * s));
        }
        int sides = 0;
        for (int i = 0; i < 33; ++i) {
            const Platform& p = platform(i);
            EXPECT_EQ(p.y(), y0 - spacing * i) << w << " " << i;
            if (i % 2 == 0) {
                EXPECT_EQ(p.x(), middle) << w << " " << i;
            } else {
                EXPECT_TRUE(p.x() == left || p.x() == right) << w << " " << i;
                sides += p.x() == left;
            }
            EXPECT_EQ(p.masked, i > 1) << i;
            EXPECT_EQ(p.body->GetFixtureList()->GetFilterData().categoryBits, i > 1 ? 4 : 1) << i;
            if (i == 0) continue;
            const auto& l = *world().letters[i - 1];
            EXPECT_EQ(l.letter, LettersData::alphabet[i - 1]);
            EXPECT_NEAR(l.x() + l.width() / 2, p.x() + p.width() / 2, 1) << l.letter;
            EXPECT_NEAR(l.y() + l.height(), p.y() - 10 * s, 1) << l.letter;
            EXPECT_FALSE(l.collected);
        }
        // Both side columns are drawn.
        EXPECT_GT(sides, 0);
        EXPECT_LT(sides, 16);
        EXPECT_EQ(index(world().last_platform), 0);
        EXPECT_EQ(index(world().next_platform), 1);
        // Standing centred on the start platform.
        EXPECT_NEAR(body().GetPosition().x * 32 * s + 77 * s, platform(0).x() + 126 * s, 1);
    }
}

TEST_F(JumperWorldTest, AfterTheEndNothingIsLeftAndTheNextStartBuildsAFreshWorld) {
    play();
    b2World* first = world().world.get();
    world().end();
    EXPECT_TRUE(world().platforms.empty());
    EXPECT_TRUE(world().letters.empty());
    ASSERT_EQ(world().numChildren(), 1);
    EXPECT_EQ(world().getChildAt(0), world().pimko);
    EXPECT_FALSE(pimko().visible());
    EXPECT_EQ(pimko().body, nullptr);
    world().start();
    world().setupPlatforms();
    EXPECT_NE(world().world.get(), first);
    EXPECT_EQ(world().platforms.size(), 33u);
    EXPECT_EQ(pimko().gworld, world().world.get());
    EXPECT_EQ(pimko().scaleX(), pimko::Config::SCALE_RATIO);
}

// Rising through the solid platform above, then landing on it.
TEST_F(JumperWorldTest, ThePlatformAboveLetsTheCharacterUpThroughAndCatchesItFromAbove) {
    play();
    frames(20);
    Platform& a = platform(1);
    pimko().direction = "none";
    // Under the middle of "A"'s platform, its top 10 pixels below the beam, rising fast.
    place({static_cast<float>((a.x() + 126 - 77) / 32), static_cast<float>((a.y() + 27 + 10) / 32)}, {0, -35});
    bool wentUp = false;
    for (int i = 0; i < 60; ++i) {
        frames(1);
        if (pimko().direction == "up") wentUp = true;
        if (wentUp && body().GetLinearVelocity().y > 0) break;
    }
    EXPECT_TRUE(wentUp);
    EXPECT_FALSE(world().collider->platform_contact);
    EXPECT_LT(body().GetPosition().y * 32 + 186, a.y());
    frames(60);
    EXPECT_EQ(pimko().direction, "down");
    EXPECT_TRUE(world().collider->platform_contact);
    EXPECT_NEAR(body().GetPosition().y * 32 + 186, a.y() + 2, 1);
}

TEST_F(JumperWorldTest, ASlowTouchOnTheUndersidePassesAndASlowTouchOnTopStands) {
    play();
    frames(20);
    Platform& a = platform(1);
    pimko().direction = "none";
    // Its top just inside the beam's bottom edge, nearly still.
    place({static_cast<float>((a.x() + 126 - 77) / 32), static_cast<float>((a.y() + 26.8) / 32)}, {0, -0.5f});
    frames(1);
    EXPECT_EQ(pimko().direction, "up");
    EXPECT_FALSE(world().collider->platform_contact);
    frames(10);
    EXPECT_GT(body().GetPosition().y * 32, a.y() + 27);
    // Set down on it: the upper part, slowly.
    pimko().recreateInPlace(a);
    EXPECT_EQ(pimko().direction, "none");
    frames(20);
    EXPECT_EQ(pimko().direction, "down");
    EXPECT_NEAR(body().GetPosition().y * 32 + 186, a.y() + 2, 1);
}

TEST_F(JumperWorldTest, ThePlatformsBelowTheLastLetTheCharacterFallThrough) {
    play();
    frames(10);
    // The third platform is pass-through: placed on it, the character falls.
    Platform& b = platform(3);
    place(standingOn(b), {0, 2});
    frames(10);
    EXPECT_GT(body().GetPosition().y * 32 + 186, b.y() + 40);
}

TEST_F(JumperWorldTest, ARestingCharacterSendsANoticeEachStepUntilItSleeps) {
    play();
    frames(40);
    std::vector<std::int64_t> at;
    std::vector<int> which;
    auto forward = world().collider->platform_callback;
    world().collider->platform_callback = [&, forward](Platform& p) {
        at.push_back(now());
        which.push_back(p.index);
        forward(p);
    };
    const std::int64_t from = now();
    pimko().recreateInPlace(platform(0));
    frames(90);
    ASSERT_GE(at.size(), 10u);
    EXPECT_FALSE(body().IsAwake());
    for (std::size_t i = 0; i < at.size(); ++i) {
        // 100 ms after a step of the world.
        std::int64_t step = at[i] - 100;
        EXPECT_GE(step, from);
        std::int64_t n = (step * 30 + 999) / 1000;
        EXPECT_EQ(platform::Scheduler::frameTime(n), step) << i;
        EXPECT_EQ(which[i], 0);
    }
    // Asleep, the notices stop.
    const std::size_t asleep = at.size();
    frames(30);
    EXPECT_EQ(at.size(), asleep);
}

TEST_F(JumperWorldTest, LandingOnTheLetterPlatformPicksTheLetterUpAndMovesTheSolidPair) {
    play();
    frames(20);
    std::size_t sounds = ctx_->sound()->log().size();
    Platform& a = platform(1);
    // Landing off-centre, still over the letter.
    place(standingOn(a, 60), {0, 1});
    for (int i = 0; i < 40 && !world().letters[0]->collected; ++i) frames(1);
    EXPECT_TRUE(world().letters[0]->collected);
    EXPECT_EQ(jumper->points, 1);
    EXPECT_EQ(soundsPlayed("jumper", "ok", sounds), 1);
    wait(120);
    EXPECT_EQ(index(world().last_platform), 1);
    EXPECT_EQ(index(world().next_platform), 2);
    EXPECT_TRUE(platform(0).masked);
    EXPECT_FALSE(platform(1).masked);
    EXPECT_FALSE(platform(2).masked);
    EXPECT_EQ(std::count_if(world().platforms.begin(), world().platforms.end(), [](auto& p) { return !p->masked; }),
              2);
    // Re-seated in the middle of its platform.
    EXPECT_NEAR(body().GetPosition().x * 32 + 77, a.x() + 126, 1);
    // A letter met again gives nothing.
    world().contactFound(world().letters[0]);
    EXPECT_EQ(jumper->points, 1);
    // The letter shrinks away and leaves the tree.
    wait(700);
    EXPECT_EQ(world().letters[0]->parent(), nullptr);
    EXPECT_EQ(world().letters.size(), 32u);
}

TEST_F(JumperWorldTest, StandingOnTheLastPlatformDisablesPickUpAndALetterOutOfReachStays) {
    play();
    frames(20);
    place(standingOn(platform(1)), {0, 1});
    for (int i = 0; i < 40 && !world().letters[0]->collected; ++i) frames(1);
    ASSERT_TRUE(world().letters[0]->collected);
    wait(200);
    ASSERT_EQ(index(world().last_platform), 1);
    world().allow_letter_hittest = true;
    frames(10);
    EXPECT_FALSE(world().allow_letter_hittest);
    // Pick-up allowed (and no notice to change that), but "Ą"'s letter is
    // not under the character.
    world().collider->platform_callback = [](Platform&) {};
    wait(150);
    world().allow_letter_hittest = true;
    // (The overlap is tested before the pictures move to their bodies.)
    place(standingOn(platform(2), 115));
    frames(2);
    EXPECT_FALSE(world().letters[1]->collected);
    place(standingOn(platform(2)));
    frames(2);
    EXPECT_TRUE(world().letters[1]->collected);
    EXPECT_EQ(jumper->points, 2);
}

TEST_F(JumperWorldTest, TheLastLetterPlaysWinAndEndsTheGameBeforeItsOwnPoint) {
    play();
    const double before = pimko::Storage::_get("jumper").get<double>();
    std::size_t sounds = ctx_->sound()->log().size();
    jumper->points = 31;
    world().contactFound(world().letters[31]);
    EXPECT_EQ(soundsPlayed("app", "win", sounds), 1);
    EXPECT_TRUE(jumper->ended);
    EXPECT_EQ(jumper->points, 32);
    EXPECT_NEAR(pimko::Storage::_get("jumper").get<double>() - before, 0.15, 1e-9);
    EXPECT_TRUE(world().platforms.empty());
    // The pick-up's timers find the game over.
    wait(200);
    EXPECT_EQ(pimko().body, nullptr);
    EXPECT_FALSE(world().running());
}

TEST_F(JumperWorldTest, TheViewFollowsUpwardAndNeverBelowTheStart) {
    play();
    frames(5);
    EXPECT_EQ(world().y(), 0);
    // High above the start, still rising.
    place({20, -1500.0f / 32}, {0, -1});
    frames(1);
    EXPECT_NEAR(world().y(), -pimko().y() + 360, 1e-6);
    EXPECT_GT(world().y(), 1000);
    const auto& pane = *jumper->scrollpane;
    EXPECT_GE(pane.y(), 0);
    EXPECT_LE(pane.y(), std::max(0.0, pane.height() - 720) + 1e-6);
}

TEST_F(JumperWorldTest, ObstaclesComeAndGoWithTheirLettersPickedUp) {
    play();
    const int kite = LettersData::indexOf("M"), cloud = LettersData::indexOf("P"), rocket = LettersData::indexOf("Z");
    for (int i = 0; i < 32; ++i) {
        world().checkObstacleMovement(std::string(LettersData::alphabet[i]));
        frames(1);
        const bool k = kite - 3 <= i && i < kite + 3, c = cloud - 3 <= i && i < cloud + 3, r = i >= rocket - 3;
        EXPECT_EQ(world().allow_kite, k) << i;
        EXPECT_EQ(world().allow_cloud, c) << i;
        EXPECT_EQ(world().allow_rocket, r) << i;
        EXPECT_EQ(obstacleChildren(), k + c + r) << i;
        if (i == kite - 3) {
            // Starts drifting down at 1 unit a second, 3 x S sideways.
            EXPECT_FLOAT_EQ(world().kite_body->GetLinearVelocity().y, 1);
            EXPECT_FLOAT_EQ(world().kite_body->GetLinearVelocity().x, 3);
        }
    }
    // The letters' windows: kite after "K" to "O", cloud "Ń" to "Ś", rocket from "U".
    EXPECT_EQ(LettersData::alphabet[kite - 3], "K");
    EXPECT_EQ(LettersData::alphabet[cloud - 3], "Ń");
    EXPECT_EQ(LettersData::alphabet[rocket - 3], "U");
}

TEST_F(JumperWorldTest, AGameEndedWithObstaclesActiveStartsTheNextWithNone) {
    play();
    for (const char* l : {"K", "Ń"}) world().checkObstacleMovement(l);
    frames(1);
    ASSERT_TRUE(world().allow_kite && world().allow_cloud);
    ASSERT_EQ(obstacleChildren(), 2);
    jumper->endGame(false);
    jumper->startGame();
    EXPECT_FALSE(world().allow_kite || world().allow_cloud || world().allow_rocket);
    EXPECT_EQ(obstacleChildren(), 0);
    EXPECT_TRUE(world().scheduled_destroy_other.empty());
    frames(5);
    world().checkObstacleMovement("K");
    frames(1);
    EXPECT_TRUE(world().allow_kite);
    EXPECT_EQ(obstacleChildren(), 1);
}

TEST_F(JumperWorldTest, ObstaclesMoveAsTheirRulesSayAndPushTheCharacterOnlyWhileContactsAreOn) {
    play(1920, 1080);
    const double s = pimko::Config::SCALE_RATIO;
    world().checkObstacleMovement("U");
    frames(1);
    ASSERT_TRUE(world().rocket_body);
    // World units a second: 3 x 32 design pixels at every scale.
    EXPECT_FLOAT_EQ(world().rocket_body->GetLinearVelocity().x, 3);
    // Off the right side it turns and flies back, nose first.
    auto& rocket = *world().rocket_ud;
    world().rocket_body->SetTransform(b2Vec2(static_cast<float>((1920 + rocket.width() + 5) / (32 * s)),
                                             world().rocket_body->GetPosition().y),
                                      0);
    frames(2);
    EXPECT_FLOAT_EQ(world().rocket_body->GetLinearVelocity().x, -3);
    EXPECT_EQ(rocket.rotation(), -90);

    // The kite: its band round its home line, its body rebuilt at a turn.
    world().checkObstacleMovement("K");
    frames(1);
    auto& kite = *world().kite_ud;
    const int d = static_cast<int>(10 * s);
    world().kite_body->SetTransform(b2Vec2(1, static_cast<float>((world().kite_oy + d + 2) / (32 * s))), 0);
    frames(2);
    EXPECT_FLOAT_EQ(world().kite_body->GetLinearVelocity().y, -0.5f);
    world().kite_body->SetTransform(b2Vec2(static_cast<float>((1920 + kite.width() + 5) / (32 * s)), 0), 0);
    frames(2);
    EXPECT_FLOAT_EQ(world().kite_body->GetLinearVelocity().y, 1);
    EXPECT_FLOAT_EQ(world().kite_body->GetLinearVelocity().x, -3);

    // A character in the rocket's way is pushed while contacts are on...
    world().rocket_body->SetLinearVelocity(b2Vec2(3, 0));
    world().rocket_body->SetTransform(b2Vec2(10, 10), 0);
    rocket.setRotation(90);
    auto pushAfter = [&](bool contacts) {
        world().collider->platform_contact = contacts;
        // Just right of the rocket's nose.
        place({static_cast<float>(10 + 77.0 / 32 + 0.1 - 15.0 / 32), 9}, {0, 0});
        const std::string dir = pimko().direction;
        frames(3);
        EXPECT_EQ(pimko().direction, dir);
        return body().GetLinearVelocity().x;
    };
    world().rocket_body->SetTransform(b2Vec2(10, 10), 0);
    EXPECT_GT(pushAfter(true), 1);
    world().rocket_body->SetTransform(b2Vec2(10, 10), 0);
    // ... and passes through it while they are off.
    EXPECT_NEAR(pushAfter(false), 0, 1e-4);
}

// The push toward the next platform waits while the character falls.
TEST_F(JumperWorldTest, AMagnetSetWhileFallingIsAppliedOnceTheFallStops) {
    play();
    frames(20);
    // Falling from above onto the start platform.
    place(standingOn(platform(0)) + b2Vec2(0, -3), {0, 4});
    frames(1);
    ASSERT_GT(body().GetLinearVelocity().y, 0);
    const b2Vec2 push(2, -4);
    world().magnet = push;
    const float mass = body().GetMass();
    bool applied = false;
    for (int i = 0; i < 40 && !applied; ++i) {
        const bool falling = body().GetLinearVelocity().y > 0;
        frames(1);
        if (!world().magnet) {
            applied = true;
            // Not while it still fell.
            EXPECT_FALSE(falling && body().GetLinearVelocity().y > 0);
            EXPECT_NEAR(body().GetLinearVelocity().x, push.x * 5 / mass, 0.05);
        }
    }
    EXPECT_TRUE(applied);
}
