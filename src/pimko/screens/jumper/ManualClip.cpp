#include "pimko/screens/jumper/ManualClip.h"

#include <algorithm>
#include <cmath>

namespace pimko::jumper {

namespace {
const char* const POSES[] = {"jumper_pimko_idle", "jumper_pimko_diagonal", "jumper_pimko_flying",
                             "jumper_pimko_landing", "jumper_pimko_vertical"};
const char* const POSE_NAMES[] = {"idle", "diagonal", "flying", "landing", "vertical"};
enum { IDLE, DIAGONAL, FLYING, LANDING };

constexpr double PIMKO_SCALE = 0.6;
constexpr double POSE_W = 154 * PIMKO_SCALE, POSE_H = 192 * PIMKO_SCALE;
constexpr double BEAM_SCALE = 0.55;
// The panel's own beam (its middle and top) and the beam above, up and to
// the left; where Pimko stands on them (its canvas' top left).
constexpr double LOW_BEAM_MIDDLE = 300, LOW_BEAM_TOP = 252;
constexpr double HIGH_BEAM_X = 72, HIGH_BEAM_Y = 132;
constexpr double LOW_X = LOW_BEAM_MIDDLE - POSE_W / 2, LOW_Y = LOW_BEAM_TOP - POSE_H + 4;
constexpr double HIGH_X = HIGH_BEAM_X + 126 * BEAM_SCALE - POSE_W / 2, HIGH_Y = HIGH_BEAM_Y - POSE_H + 4;
// How far the hand pulls, in the instruction's pixels, and its size.
constexpr double PULL_X = 60, PULL_Y = 36;
constexpr double HAND_SCALE = 0.8;
// The fingertip on the hand picture, as a fraction of its size.
constexpr double TIP_X = 0.3, TIP_Y = 0.03;
// The frames of the story.
constexpr int HAND_IN = 1, PRESS = 18, PULL = 26, HOLD = 56, LET_GO = 66, LANDS = 94, LANDED = 108;

double ease(double t) { return 1 - std::pow(1 - std::clamp(t, 0.0, 1.0), 3); }
double lerp(double a, double b, double t) { return a + (b - a) * t; }
double progress(int frame, int from, int to) { return std::clamp(double(frame - from) / (to - from), 0.0, 1.0); }
}  // namespace

ManualClip::ManualClip() {
    name = "manual";
    setTotalFrames(FRAMES);
    panel = platform::Bitmap::fromSymbol("jumper_manual_panel");
    if (platform::Rect r = panel->localBounds(); r.w > 0 && r.h > 0)
        panel->setScale(std::min(WIDTH / r.w, HEIGHT / r.h));
    addChild(panel);
    auto beam = platform::Bitmap::fromSymbol("belka");
    beam->setScale(BEAM_SCALE);
    beam->setPosition(HIGH_BEAM_X, HIGH_BEAM_Y);
    addChild(beam);
    pimko = std::make_shared<platform::Container>();
    pimko->name = "pimko";
    for (int i = 0; i < 5; ++i) {
        poses_[i] = platform::Bitmap::fromSymbol(POSES[i]);
        poses_[i]->setX(-POSE_W / 2 / PIMKO_SCALE);
        poses_[i]->setVisible(false);
        pimko->addChild(poses_[i]);
    }
    // The origin is the middle of the canvas' top, so a mirror stays in place.
    pimko->setScale(PIMKO_SCALE);
    addChild(pimko);
    hand = platform::Bitmap::fromSymbol("jumper_hand");
    hand->name = "hand";
    addChild(hand);
    gotoAndStop(1);
    frameEntered(1);
}

std::string ManualClip::pose() const { return POSE_NAMES[pose_]; }

void ManualClip::showPose(int which, int frame) {
    pose_ = which;
    for (int i = 0; i < 5; ++i) poses_[i]->setVisible(i == which);
    poses_[which]->setFrame(frame);
}

void ManualClip::frameEntered(int f) {
    // Pimko stands on the low beam, aims, flies up and to the left, lands.
    const double pull = ease(progress(f, PULL, HOLD));
    double px = LOW_X, py = LOW_Y;
    if (f < PULL) {
        showPose(IDLE, 1 + (f / 4) % std::max(1, poses_[IDLE]->totalFrames()));
    } else if (f < LET_GO) {
        int step = 1 + std::min(3, static_cast<int>(pull * 4));
        showPose(DIAGONAL, std::min(step, poses_[DIAGONAL]->totalFrames()));
        px += pull * PULL_X * 0.15;
        py += pull * PULL_Y * 0.2;
    } else if (f < LANDS) {
        const double t = progress(f, LET_GO, LANDS);
        showPose(FLYING, 1 + (f / 3) % std::max(1, poses_[FLYING]->totalFrames()));
        px = lerp(LOW_X, HIGH_X, t);
        // Up over the beam above and down onto it.
        py = lerp(LOW_Y, HIGH_Y, t) - 90 * std::sin(t * 3.14159265358979);
    } else if (f < LANDED) {
        const int n = poses_[LANDING]->totalFrames();
        showPose(LANDING, 1 + std::min(n - 1, (f - LANDS) * n / (LANDED - LANDS)));
        px = HIGH_X, py = HIGH_Y;
    } else {
        showPose(IDLE, 1 + (f / 4) % std::max(1, poses_[IDLE]->totalFrames()));
        px = HIGH_X, py = HIGH_Y;
    }
    pimko->setPosition(px + POSE_W / 2, py);
    // Drawn for a pull to the right; flying off to the left it faces left.
    pimko->setScaleX(f >= LET_GO ? -PIMKO_SCALE : PIMKO_SCALE);

    // The hand: in from the lower right, presses on the belly, pulls, lets go and leaves.
    const platform::Rect hr = hand->localBounds();
    const double bellyX = LOW_X + POSE_W * 0.5, bellyY = LOW_Y + POSE_H * 0.55;
    double hx, hy, alpha = 1, scale = 1;
    if (f < PRESS) {
        const double t = ease(progress(f, HAND_IN, PRESS));
        hx = lerp(WIDTH - 40, bellyX, t), hy = lerp(HEIGHT + 20, bellyY, t);
    } else if (f < PULL) {
        hx = bellyX, hy = bellyY;
        scale = 1 - 0.08 * std::sin(progress(f, PRESS, PULL) * 3.14159265358979);
    } else if (f < LET_GO) {
        hx = bellyX + pull * PULL_X, hy = bellyY + pull * PULL_Y;
    } else {
        const double t = progress(f, LET_GO, LET_GO + 15);
        hx = bellyX + PULL_X + t * 40, hy = bellyY + PULL_Y + t * 30;
        alpha = 1 - t;
    }
    // The hand points up: its fingertip presses where it is placed.
    scale *= HAND_SCALE;
    hand->setScale(scale);
    hand->setPosition(hx - hr.w * TIP_X * scale, hy - hr.h * TIP_Y * scale);
    hand->setAlpha(alpha);
    hand->setVisible(alpha > 0);
}

}  // namespace pimko::jumper
