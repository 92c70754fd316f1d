// The jumper at every stage size: the world is in design units, so the
// same pull from the same beam flies the same way in design pixels on a
// small phone, a 20:9 phone, a tablet and a 4K screen; and 1280x720 plays
// exactly as it did when the world was counted in stage pixels.
#include <cmath>
#include <vector>

#include "JumperGame.h"

namespace {

// Launch steps; tx > 0 toward the next platform, tx < 0 away from it.
struct Pull {
    int tx, ty;
};
// Body positions (world units) this many frames after each pull.
constexpr int kSampleFrames[] = {3, 8, 15, 22, 30, 40, 55, 75, 100};
constexpr int kSamples = sizeof(kSampleFrames) / sizeof(kSampleFrames[0]);
struct Sample {
    float x, y;
};
struct Recorded {
    std::vector<Pull> pulls;
    std::vector<Sample> at;  // kSamples for each pull
    int points, last_platform;
};
struct ObstacleState {
    float x, y, vx;
};
struct ObstacleRow {
    int frame;
    ObstacleState kite, cloud, rocket;
};

// Recorded at 1280x720 before the worlds moved to design units.
const Recorded kRecorded[] = {
    {{{0, 1}}, {{17.59375, 13.385006}, {17.59375, 13.822506}, {17.59375, 13.9225044}, {17.59375, 13.9225044}, {17.59375, 13.9225044}, {17.59375, 13.9225044}, {17.59375, 13.9225044}, {17.59375, 13.9225044}, {17.59375, 13.9225044}}, 0, 0},
    {{{0, 2}}, {{17.59375, 12.447505}, {17.59375, 11.322504}, {17.59375, 12.5475054}, {17.59375, 13.9225063}, {17.59375, 13.9225044}, {17.59375, 13.9225044}, {17.59375, 13.9225044}, {17.59375, 13.9225044}, {17.59375, 13.9225044}}, 0, 0},
    {{{0, 3}}, {{17.59375, 11.510004}, {17.59375, 8.82250214}, {17.59375, 7.86000347}, {17.59375, 10.1641693}, {17.59375, 13.9225159}, {17.59375, 13.9225044}, {17.59375, 13.9225044}, {17.59375, 13.9225044}, {17.59375, 13.9225044}}, 0, 0},
    {{{0, 4}}, {{17.59375, 10.572504}, {17.59375, 6.32250214}, {17.59375, 3.17250252}, {17.59375, 3.28916931}, {17.59375, 7.42250252}, {17.59375, 13.9225101}, {17.59375, 13.9225044}, {17.59375, 13.9225044}, {17.59375, 13.9225044}}, 0, 0},
    {{{1, 4}}, {{17.78125, 10.572504}, {18.09375, 6.32250214}, {18.53125, 3.17250252}, {18.96875, 3.28916931}, {19.46875, 7.42250252}, {20.09375, 13.9225101}, {21.03125, 13.9225044}, {22.28125, 13.9225044}, {23.84375, 15.322506}}, 0, 0},
    {{{2, 4}}, {{17.96875, 10.572504}, {18.59375, 6.32250214}, {19.46875, 3.17250252}, {20.34375, 3.28916931}, {21.34375, 7.42250252}, {21.7351265, 13.9225101}, {21.7351265, 13.9225044}, {21.7351265, 13.9225044}, {21.7351265, 13.9225044}}, 0, 0},
    {{{3, 4}}, {{18.15625, 10.572504}, {19.09375, 6.32250214}, {20.40625, 3.17250252}, {21.71875, 3.28916931}, {23.3297462, 6.11002445}, {27.59375, 6.11001015}, {27.59375, 6.11000156}, {27.59375, 6.11000156}, {27.59375, 6.11000156}}, 1, 1},
    {{{4, 4}}, {{18.34375, 10.572504}, {19.59375, 6.32250214}, {21.34375, 3.17250252}, {23.09375, 3.28916931}, {25.2047462, 6.11002445}, {27.59375, 6.11000633}, {27.59375, 6.11000156}, {27.59375, 6.11000156}, {27.59375, 6.11000156}}, 1, 1},
    {{{-2, 4}}, {{17.21875, 10.572504}, {16.59375, 6.32250214}, {15.71875, 3.17250252}, {14.84375, 3.28916931}, {13.84375, 7.42250252}, {12.59375, 13.9225101}, {10.71875, 16.322506}, {17.59375, 13.9225044}, {17.59375, 13.9225044}}, 0, 0},
    {{{4, 3}}, {{18.34375, 11.510004}, {19.59375, 8.82250214}, {21.34375, 7.86000347}, {21.7350521, 10.1641693}, {21.7350273, 13.9225159}, {21.7350273, 13.9225044}, {21.7350273, 13.9225044}, {21.7350273, 13.9225044}, {21.7350273, 13.9225044}}, 0, 0},
    {{{2, 3}}, {{17.96875, 11.510004}, {18.59375, 8.82250214}, {19.46875, 7.86000347}, {20.34375, 10.1641693}, {21.34375, 13.9225159}, {22.59375, 13.9225044}, {24.46875, 16.322506}, {17.59375, 13.9225044}, {17.59375, 13.9225044}}, 0, 0},
    {{{-4, 2}}, {{16.84375, 12.447505}, {15.59375, 11.322504}, {13.84375, 12.5475054}, {12.09375, 13.9225063}, {10.09375, 15.322506}, {17.59375, 13.84375}, {17.59375, 13.9225044}, {17.59375, 13.9225044}, {17.59375, 13.9225044}}, 0, 0},
    {{{4, 4}, {4, 4}}, {{18.34375, 10.572504}, {19.59375, 6.32250214}, {21.34375, 3.17250252}, {23.09375, 3.28916931}, {25.2047462, 6.11002445}, {27.59375, 6.11000633}, {27.59375, 6.11000156}, {27.59375, 6.11000156}, {27.59375, 6.11000156}, {26.84375, 2.76000118}, {25.59375, -1.48999929}, {23.84375, -4.63999939}, {22.09375, -4.5233326}, {20.0197525, -1.70247483}, {17.59375, -1.70249355}, {17.59375, -1.70249975}, {17.59375, -1.70249975}, {17.59375, -1.70249975}}, 2, 2},
    {{{4, 4}, {3, 4}}, {{18.34375, 10.572504}, {19.59375, 6.32250214}, {21.34375, 3.17250252}, {23.09375, 3.28916931}, {25.2047462, 6.11002445}, {27.59375, 6.11000633}, {27.59375, 6.11000156}, {27.59375, 6.11000156}, {27.59375, 6.11000156}, {27.03125, 2.76000118}, {26.09375, -1.48999929}, {24.78125, -4.63999939}, {23.46875, -4.5233326}, {21.8947525, -1.70247483}, {17.59375, -1.70248401}, {17.59375, -1.70249975}, {17.59375, -1.70249975}, {17.59375, -1.70249975}}, 2, 2},
    {{{4, 4}, {2, 4}}, {{18.34375, 10.572504}, {19.59375, 6.32250214}, {21.34375, 3.17250252}, {23.09375, 3.28916931}, {25.2047462, 6.11002445}, {27.59375, 6.11000633}, {27.59375, 6.11000156}, {27.59375, 6.11000156}, {27.59375, 6.11000156}, {27.21875, 2.76000118}, {26.59375, -1.48999929}, {25.71875, -4.63999939}, {24.84375, -4.5233326}, {23.84375, -0.38999939}, {23.199131, 6.11001015}, {22.0891685, 6.11000156}, {20.6092186, 14.1100025}, {27.59375, 6.11000156}}, 0, 1},
    {{{4, 4}, {0, 4}}, {{18.34375, 10.572504}, {19.59375, 6.32250214}, {21.34375, 3.17250252}, {23.09375, 3.28916931}, {25.2047462, 6.11002445}, {27.59375, 6.11000633}, {27.59375, 6.11000156}, {27.59375, 6.11000156}, {27.59375, 6.11000156}, {27.59375, 2.76000118}, {27.59375, -1.48999929}, {27.59375, -4.63999939}, {27.59375, -4.5233326}, {27.59375, -0.38999939}, {27.59375, 6.11001015}, {27.59375, 6.11000156}, {27.59375, 6.11000156}, {27.59375, 6.11000156}}, 1, 1},
};

// The kite, the cloud and the rocket: position and horizontal speed.
const ObstacleRow kObstacles[] = {
    {1, {0.100000009, -110.466667, 3}, {11.1937504, -150, 3}, {0.100000009, -210.78125, 3}},
    {10, {1.00000012, -110.166672, 3}, {12.0937538, -150, -3}, {1.00000012, -210.78125, 3}},
    {60, {5.99999666, -110.716797, 3}, {7.09373951, -150, -3}, {5.99999666, -210.78125, 3}},
    {200, {20.0000401, -110.616776, 3}, {9.29374313, -150, -3}, {20.0000401, -210.78125, 3}},
    {420, {41.9999313, -110.283371, 3}, {3.29374313, -150, -3}, {41.9999313, -210.78125, 3}},
    {600, {46.2998657, -110.666786, -3}, {4.29374218, -150, -3}, {30.4000778, -210.78125, -3}},
};

struct Size {
    int w, h;
};
const Size kSizes[] = {{800, 480},   {1280, 720},  {1920, 1080}, {2048, 1536},
                       {2400, 1080}, {2560, 1440}, {3840, 2160}};

// What a climb does: where the body is at each sample, in design pixels
// from the top-left corner of the start beam's picture, and whether the
// character had fallen by then.
struct Flight {
    std::vector<platform::Point> at;
    std::vector<bool> fallen;
    std::vector<Sample> raw;
    int points = 0, last_platform = 0;
};

class JumperSizes : public JumperGame {
protected:
    // A fresh app and a game with the tower of `seed` (letter "A" to the
    // right of the start), the character standing on the start beam.
    void fresh(int w, int h) {
        play(w, h);
        world().end();
        ctx_->random().seed(3);
        jumper->startGame();
        frames(30);
    }
    // The real gesture for the steps: pulled away from where it should go.
    void jump(Pull p) {
        const double s = pimko::Config::SCALE_RATIO;
        const int mult = pimko().mult;
        const double next = world().next_platform->x() + 126 * s;
        const double middle = (body().GetPosition().x * 32 + 77) * s;
        const int toward = next > middle ? 1 : -1;
        const int side = p.tx > 0 ? toward : -toward;
        pull(p.tx == 0 ? 0 : -side * (40 + std::abs(p.tx) * mult), p.ty * mult);
    }
    Flight fly(const std::vector<Pull>& pulls) {
        Flight f;
        const double s = pimko::Config::SCALE_RATIO;
        const double beamX = world().platforms[0]->x() / s, beamY = world().platforms[0]->y() / s;
        bool fallen = false;
        for (const Pull& p : pulls) {
            jump(p);
            int frame = 0;
            for (int n : kSampleFrames) {
                for (; frame < n; ++frame) {
                    frames(1);
                    // Only a fall sets the character down fading in.
                    fallen = fallen || pimko().alpha() < 1;
                }
                const b2Vec2 b = body().GetPosition();
                f.raw.push_back({b.x, b.y});
                f.at.push_back({b.x * 32 - beamX, b.y * 32 - beamY});
                f.fallen.push_back(fallen);
            }
        }
        // Then until it stands (a fall is re-seated wherever the stage ends).
        for (int i = 0; i < 300 && (pimko().alpha() < 1 || body().IsAwake()); ++i) frames(1);
        f.points = jumper->points;
        f.last_platform = world().indexOf(world().last_platform);
        return f;
    }
};

// 1280x720 flies as it flew: every sample of every recorded climb, to the
// float, with the same letters picked up and the same platform reached.
TEST_F(JumperSizes, TheRecordedClimbsAt1280x720AreUnchanged) {
    for (const Recorded& r : kRecorded) {
        fresh(1280, 720);
        std::vector<Sample> at;
        int frame = 0;
        for (const Pull& p : r.pulls) {
            jump(p);
            frame = 0;
            for (int n : kSampleFrames) {
                frames(n - frame);
                frame = n;
                at.push_back({body().GetPosition().x, body().GetPosition().y});
            }
        }
        ASSERT_EQ(at.size(), r.at.size());
        for (std::size_t i = 0; i < at.size(); ++i) {
            EXPECT_FLOAT_EQ(at[i].x, r.at[i].x) << r.pulls.back().tx << "," << r.pulls.back().ty << " #" << i;
            EXPECT_FLOAT_EQ(at[i].y, r.at[i].y) << r.pulls.back().tx << "," << r.pulls.back().ty << " #" << i;
        }
        EXPECT_EQ(jumper->points, r.points);
        EXPECT_EQ(world().indexOf(world().last_platform), r.last_platform);
    }
}

TEST_F(JumperSizes, TheObstaclesAt1280x720MoveAsRecorded) {
    fresh(1280, 720);
    for (const char* l : {"U", "K", "Ń"}) world().checkObstacleMovement(l);
    int frame = 0;
    for (const ObstacleRow& row : kObstacles) {
        frames(row.frame - frame);
        frame = row.frame;
        const std::pair<b2Body*, ObstacleState> bodies[] = {
            {world().kite_body, row.kite}, {world().cloud_body, row.cloud}, {world().rocket_body, row.rocket}};
        for (const auto& [b, want] : bodies) {
            ASSERT_TRUE(b);
            EXPECT_FLOAT_EQ(b->GetPosition().x, want.x) << frame;
            EXPECT_FLOAT_EQ(b->GetPosition().y, want.y) << frame;
            EXPECT_FLOAT_EQ(b->GetLinearVelocity().x, want.vx) << frame;
        }
    }
}

class JumperAtSize : public JumperSizes, public testing::WithParamInterface<Size> {};

// The same pulls from the same beam at this size as at 1280x720: the same
// path in design pixels (within what whole stage pixels of the layout
// allow) until a fall, which the stage's own bottom decides, and the same
// letters and platform in the end.
TEST_P(JumperAtSize, TheSamePullFliesTheSameWayInDesignPixels) {
    const auto [w, h] = GetParam();
    double worst = 0;
    for (const Recorded& r : kRecorded) {
        fresh(1280, 720);
        const Flight want = fly(r.pulls);
        fresh(w, h);
        const Flight got = fly(r.pulls);
        ASSERT_EQ(got.at.size(), want.at.size());
        for (std::size_t i = 0; i < got.at.size(); ++i) {
            if (got.fallen[i] || want.fallen[i]) break;
            const double d = std::hypot(got.at[i].x - want.at[i].x, got.at[i].y - want.at[i].y);
            worst = std::max(worst, d);
            EXPECT_LT(d, 2.0) << w << "x" << h << " pull " << r.pulls.back().tx << "," << r.pulls.back().ty
                              << " sample " << i << ": " << got.at[i].x << "," << got.at[i].y << " for "
                              << want.at[i].x << "," << want.at[i].y;
        }
        EXPECT_EQ(got.points, want.points) << w << "x" << h << " pull " << r.pulls.back().tx << "," << r.pulls.back().ty;
        EXPECT_EQ(got.last_platform, want.last_platform)
            << w << "x" << h << " pull " << r.pulls.back().tx << "," << r.pulls.back().ty;
    }
    RecordProperty("worst_design_px", std::to_string(worst));
}

// The obstacles cross their gaps at the same speed in design pixels. The
// cloud's turning point and the kite's band (10 design pixels either side
// of its line) are whole stage pixels, so the cloud may turn a frame apart
// and the kite bob up and down out of step, within its band.
TEST_P(JumperAtSize, TheObstaclesMoveTheSameWayInDesignPixels) {
    const auto [w, h] = GetParam();
    auto path = [this](int sw, int sh) {
        fresh(sw, sh);
        const double s = pimko::Config::SCALE_RATIO;
        for (const char* l : {"U", "K", "Ń"}) world().checkObstacleMovement(l);
        std::vector<platform::Point> at;
        int frame = 0;
        for (const ObstacleRow& row : kObstacles) {
            frames(row.frame - frame);
            frame = row.frame;
            // Heights from the beam of each one's letter, the top of its gap.
            const std::pair<b2Body*, int> bodies[] = {
                {world().kite_body, 17}, {world().cloud_body, 22}, {world().rocket_body, 30}};
            for (const auto& [b, beam] : bodies)
                at.push_back({b->GetPosition().x * 32, b->GetPosition().y * 32 - world().platforms[beam]->y() / s});
        }
        return at;
    };
    const auto want = path(1280, 720);
    const auto got = path(w, h);
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        const bool kite = i % 3 == 0, cloud = i % 3 == 1;
        EXPECT_NEAR(got[i].x, want[i].x, cloud ? 8 : 2) << w << "x" << h << " #" << i;
        EXPECT_NEAR(got[i].y, want[i].y, kite ? 22 : 2) << w << "x" << h << " #" << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, JumperAtSize, testing::ValuesIn(kSizes), [](const auto& info) {
    return std::to_string(info.param.w) + "x" + std::to_string(info.param.h);
});

}  // namespace
