// What a catch looks like at the bowl: a sparkle for a right item, a puff
// for a wrong one; short, under the child's finger but never in its way, and
// with the score and the sounds as they always were.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <ostream>
#include <vector>

#include "CatcherApp.h"
#include "pimko/Config.h"
#include "pimko/toolkit/display/Feedback.h"
#include "platform/display/Stage.h"

using pimko::Burst;
using pimko::Config;

namespace {

// The middle of the bowl's mouth on the cook's canvas, in design pixels.
constexpr double MOUTH_X = 148, MOUTH_Y = 208;

class CatchFeedback : public CatcherApp {
protected:
    std::vector<std::shared_ptr<Burst>> effects() {
        std::vector<std::shared_ptr<Burst>> out;
        for (auto& c : screen().feedback->children())
            if (auto b = std::dynamic_pointer_cast<Burst>(c)) out.push_back(b);
        return out;
    }
    platform::Point mouth() { return screen().bowl->localToGlobal({MOUTH_X, MOUTH_Y}); }
};

struct Catch {
    bool ok;
    const char* effect;
    Burst::Kind kind;
    const char* sound;
    double points;  // from 1
    int width, height;
};
// Named, not dumped as bytes (whose padding holds nothing set).
void PrintTo(const Catch& c, std::ostream* os) { *os << c.effect << " at " << c.width << "x" << c.height; }

class EachCatch : public CatchFeedback, public testing::WithParamInterface<Catch> {};

TEST_P(EachCatch, AnswersAtTheBowlAndIsGoneInUnderHalfASecond) {
    const Catch& c = GetParam();
    startGame(c.width, c.height);
    // Nothing else falls: the catch is the test's.
    b2d().pause();
    screen().points = 1;
    screen().pointsChange(c.ok);
    auto shown = effects();
    ASSERT_EQ(shown.size(), 1u);
    auto burst = shown[0];
    EXPECT_EQ(burst->name, c.effect);
    EXPECT_EQ(burst->kind(), c.kind);
    // At the bowl's mouth, drawn at the stage's scale.
    const platform::Point at = burst->localToGlobal({0, 0});
    EXPECT_NEAR(at.x, mouth().x, 0.5);
    EXPECT_NEAR(at.y, mouth().y, 0.5);
    EXPECT_NEAR(burst->globalMatrix().a, Config::SCALE_RATIO, 1e-9);
    // The score and the sound as without it.
    EXPECT_NEAR(screen().points, c.points, 1e-9);
    EXPECT_EQ(plays("catcher", c.sound), 1);
    // A finger at the bowl's mouth still takes the bowl.
    EXPECT_EQ(ctx_->stage().hitTarget(at.x, at.y), screen().bowl.get());
    wait(200);
    ASSERT_EQ(effects().size(), 1u);
    EXPECT_GT(burst->progress(), 0.3);
    EXPECT_LT(burst->progress(), 0.7);
    // Nor where its stars and puffs are drawn now.
    for (auto& piece : burst->children()) {
        const platform::Point p = piece->localToGlobal({0, 0});
        EXPECT_FALSE(burst->contains(ctx_->stage().hitTarget(p.x, p.y))) << piece->name;
    }
    wait(300);
    EXPECT_TRUE(effects().empty());
    EXPECT_EQ(burst->parent(), nullptr);
    EXPECT_EQ(screen().current(), State::running);
    wait(1000);
    EXPECT_NEAR(screen().progress->getPercent(), c.points / 20, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(
    RightAndWrong, EachCatch,
    testing::Values(Catch{true, "catch_sparkle", Burst::Kind::sparkle, "ok", 1.5, 1280, 720},
                    Catch{false, "catch_puff", Burst::Kind::puff, "wrong", 0.8, 1280, 720},
                    Catch{true, "catch_sparkle", Burst::Kind::sparkle, "ok", 1.5, 800, 480},
                    Catch{false, "catch_puff", Burst::Kind::puff, "wrong", 0.8, 2400, 1080}));

// The answer keeps to the bowl while the child drags it on.
TEST_F(CatchFeedback, TheSparkleMovesWithTheBowl) {
    startGame();
    b2d().pause();
    screen().pointsChange(true);
    auto& stage = ctx_->stage();
    const double grabY = screen().bowl->y() + 150;
    stage.pointerDown(640, grabY);
    stage.pointerMove(440, grabY);
    stage.pointerMove(440, grabY);
    ASSERT_NEAR(screen().bowl->x(), 490 - 200, 1e-9);
    wait(100);
    ASSERT_EQ(effects().size(), 1u);
    const platform::Point at = effects()[0]->localToGlobal({0, 0});
    EXPECT_NEAR(at.x, mouth().x, 0.5);
    EXPECT_NEAR(at.y, mouth().y, 0.5);
    stage.pointerUp(440, grabY);
}

// Catches in a row show one answer at a time, the last; the catch that wins
// still sparkles, and the game ends on it as it always did.
TEST_F(CatchFeedback, CatchesInARowShowTheLastAndTheWinningOneToo) {
    startGame();
    b2d().pause();
    for (int i = 0; i < 3; ++i) screen().pointsChange(true);
    EXPECT_EQ(effects().size(), 1u);
    screen().pointsChange(false);
    ASSERT_EQ(effects().size(), 2u);
    EXPECT_EQ(effects()[1]->name, "catch_puff");
    screen().points = 19.5;
    screen().pointsChange(true);
    EXPECT_EQ(screen().current(), State::ended);
    EXPECT_EQ(plays("app", "win"), 1);
    auto shown = effects();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1]->name, "catch_sparkle");
    EXPECT_DOUBLE_EQ(shown[1]->progress(), 0);
    wait(500);
    EXPECT_TRUE(effects().empty());
}

}  // namespace
