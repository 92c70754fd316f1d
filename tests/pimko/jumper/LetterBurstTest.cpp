// A letter picked up bursts where it stood: stars and a copy of the letter
// in its own colour swelling away; short, in nobody's way, and the game's
// score and end as they always were.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "JumperGame.h"
#include "pimko/Config.h"
#include "pimko/toolkit/display/Feedback.h"
#include "platform/display/Stage.h"

using pimko::Burst;
using pimko::Config;
using pimko::jumper::BitmapLetter;

namespace {

class LetterBurst : public JumperGame, public testing::WithParamInterface<std::pair<int, int>> {
protected:
    std::vector<std::shared_ptr<Burst>> bursts() {
        std::vector<std::shared_ptr<Burst>> out;
        for (auto& c : world().children())
            if (auto b = std::dynamic_pointer_cast<Burst>(c)) out.push_back(b);
        return out;
    }
    static platform::Point middle(const platform::DisplayObject& o) {
        const platform::Rect r = o.localBounds();
        return o.localToGlobal({r.x + r.w / 2, r.y + r.h / 2});
    }
};

TEST_P(LetterBurst, APickUpBurstsAtTheLetterInItsColourAndIsGoneInUnderHalfASecond) {
    play(GetParam().first, GetParam().second);
    frames(5);
    const std::size_t sounds = ctx_->sound()->log().size();
    auto letter = world().letters[3];
    world().contactFound(letter);
    EXPECT_EQ(jumper->points, 1);
    EXPECT_EQ(soundsPlayed("jumper", "ok", sounds), 1);
    auto shown = bursts();
    ASSERT_EQ(shown.size(), 1u);
    auto burst = shown[0];
    EXPECT_EQ(burst->name, "letter_burst");
    EXPECT_EQ(burst->kind(), Burst::Kind::ring);
    const platform::Point at = burst->localToGlobal({0, 0}), mid = middle(*letter);
    EXPECT_NEAR(at.x, mid.x, 0.5);
    EXPECT_NEAR(at.y, mid.y, 0.5);
    EXPECT_NEAR(burst->globalMatrix().a, Config::SCALE_RATIO, 1e-9);
    // The copy at its heart is the same letter, as large as the one picked up.
    auto core = std::dynamic_pointer_cast<platform::Container>(burst->getChildByName("core"));
    ASSERT_TRUE(core);
    auto glyph = core->child<BitmapLetter>("glyph");
    ASSERT_TRUE(glyph);
    EXPECT_EQ(glyph->letter, letter->letter);
    EXPECT_NEAR(glyph->globalMatrix().a, letter->globalMatrix().a, 1e-9);
    const platform::Point heart = middle(*glyph);
    EXPECT_NEAR(heart.x, mid.x, 0.5);
    EXPECT_NEAR(heart.y, mid.y, 0.5);
    // Nothing of it takes a tap: a press on Pimko through it finds Pimko.
    burst->setPosition(middle(pimko()).x - world().x(), middle(pimko()).y - world().y());
    const platform::Point p = middle(pimko());
    platform::DisplayObject* hit = ctx_->stage().hitTarget(p.x, p.y);
    ASSERT_NE(hit, nullptr);
    EXPECT_TRUE(pimko().contains(hit)) << hit->name;
    EXPECT_FALSE(burst->contains(hit));
    wait(250);
    EXPECT_EQ(bursts().size(), 1u);
    for (auto& piece : burst->children()) {
        const platform::Point q = piece->localToGlobal({0, 0});
        EXPECT_FALSE(burst->contains(ctx_->stage().hitTarget(q.x, q.y))) << piece->name;
    }
    wait(250);
    EXPECT_TRUE(bursts().empty());
    // The letter itself goes as it always did.
    EXPECT_NE(letter->parent(), nullptr);
    wait(300);
    EXPECT_EQ(letter->parent(), nullptr);
    EXPECT_EQ(jumper->points, 1);
}

INSTANTIATE_TEST_SUITE_P(Sizes, LetterBurst,
                         testing::Values(std::pair{1280, 720}, std::pair{800, 480}, std::pair{2048, 1536},
                                         std::pair{2400, 1080}));

// The last letter ends the game at once: the world is cleared as before and
// no burst is left behind in it.
TEST_F(LetterBurst, TheLastLetterEndsTheGameWithNothingLeftBehind) {
    play();
    jumper->points = 31;
    world().contactFound(world().letters[31]);
    EXPECT_TRUE(jumper->ended);
    EXPECT_EQ(jumper->points, 32);
    EXPECT_TRUE(bursts().empty());
    ASSERT_EQ(world().numChildren(), 1);
    EXPECT_EQ(world().getChildAt(0), world().pimko);
}

}  // namespace
