/*
 * Runs a game's clock from a repeating one-second timer and ends the game through the screen that
 * holds the wheel. start, pause and resume only arm or disarm that timer, while end and reset also
 * take the count back to 0. The timer id tells whether the wheel is counting, so arming and
 * disarming both go through one pair of methods. The ring and the face follow the score, not the
 * clock.
 */
#include "pimko/layout/GameProgressWheel.h"

#include "pimko/PimkoMain.h"
#include "pimko/Screen.h"
#include "pimko/layout/ProgressWheelEmot.h"
#include "pimko/toolkit/utils/Formatter.h"
#include "pimko/utils/SfxMan.h"
#include "platform/Context.h"
#include "platform/display/Bitmap.h"
#include "platform/display/TextField.h"

namespace pimko {

using platform::Context;
namespace events = platform::events;

namespace {
constexpr double TIME_SIZE = 40;
constexpr unsigned TIME_COLOR = 0x1B2A59;
constexpr double TIME_BOX = 260;  // as wide as the ring, so the wheel's width stays the ring's
}  // namespace

GameProgressWheel::GameProgressWheel(int maxTime) : maxTime(maxTime) {
    name = "progress";
    setPosition(AUTHORED_X, AUTHORED_Y);

    back = platform::Bitmap::fromSymbol("wheel_back");
    filled_circle = platform::Bitmap::fromSymbol("wheel_ring");
    filled_circle->name = "filled_circle";
    emot = std::make_shared<ProgressWheelEmot>();
    time = std::make_shared<platform::TextField>();
    time->name = "time";
    time->setFormat("Comfortaa-Bold", TIME_SIZE, TIME_COLOR, "center");
    time->setBox(TIME_BOX, 0);
    // Half the box to the left, -130, which centres the time on the wheel's origin.
    time->setX(-TIME_BOX / 2);
    time->setText(Formatter::convertToMMSS(maxTime));
    addChild(back);
    addChild(filled_circle);
    addChild(emot);
    addChild(time);

    options["align_top"] = true;
    options["align_right"] = true;
    options["proportional_from_original"] = true;
    oversize = true;

    // The art is drawn round the wheel's origin.
    circle_options.cx = 0;
    circle_options.cy = 0;
    circle_options.to_mask = filled_circle;
    circle_options.callback = [this] { emot->change(getPercent()); };

    addEventListener(events::ADDED_TO_STAGE, [this](platform::Event&) { added(); });
}

GameProgressWheel::~GameProgressWheel() { disarm(); }

void GameProgressWheel::added() {
    owner_.reset();
    // Climbs to the nearest game screen above the wheel. It is kept as a weak pointer, since the
    // screen holds the wheel and a strong one back would keep both alive.
    for (platform::Container* p = parent(); p; p = p->parent())
        if (auto* screen = dynamic_cast<GameScreen*>(p)) {
            owner_ = std::static_pointer_cast<GameScreen>(screen->shared_from_this());
            break;
        }
    time->setText(Formatter::convertToMMSS(maxTime));
    time->setY(TIME_Y);
}

SfxMan* GameProgressWheel::sfx() const {
    auto* app = dynamic_cast<PimkoMain*>(root());
    return app ? app->sfx.get() : nullptr;
}

void GameProgressWheel::arm() {
    // Drops a timer that is still running, so that one second is not counted twice.
    disarm();
    timerScheduler_ = &Context::current().scheduler();
    std::weak_ptr<platform::DisplayObject> weak = weak_from_this();
    // Held for the tick: the owner's endGame may let go of the wheel.
    timer_ = timerScheduler_->setInterval(
        TICK_MS,
        [weak] {
            if (auto self = weak.lock()) static_cast<GameProgressWheel*>(self.get())->tick();
        },
        weak);
}

void GameProgressWheel::disarm() {
    // Only the scheduler that armed it may be asked (tests run many contexts).
    if (timer_ && Context::exists() && &Context::current().scheduler() == timerScheduler_)
        timerScheduler_->cancel(timer_);
    timer_ = 0;
    timerScheduler_ = nullptr;
}

// Counts on from currentTime as it stands; end or reset is what brings it back to 0.
void GameProgressWheel::start() { arm(); }

void GameProgressWheel::pause() {
    // Read before disarm, which clears the timer id that counting() looks at. A wheel that was not
    // counting is thus not set going by resume.
    pausedWhileArmed_ = counting();
    disarm();
}

void GameProgressWheel::resume() {
    // The new interval runs its full length: a second cut short by the pause starts over.
    if (pausedWhileArmed_) arm();
}

void GameProgressWheel::end() {
    // The time on show is left as it is; reset is what writes the full time again.
    disarm();
    pausedWhileArmed_ = false;
    currentTime = 0;
}

void GameProgressWheel::reset() {
    disarm();
    pausedWhileArmed_ = false;
    // A ring animation still running would reveal the ring again.
    removeTweens().clear();
    time->setText(Formatter::convertToMMSS(maxTime));
    emot->reset();
    currentTime = 0;
}

void GameProgressWheel::tick() {
    ++currentTime;
    // Worked out once, before endGame, which may reach end() and set currentTime to 0. With
    // maxTime 60, the first tick shows 59 seconds; the sixtieth gives 0, plays its sounds, ends
    // the game and still writes zero rather than the full time.
    const int remaining = maxTime - currentTime;
    timeSounds(remaining);
    if (remaining == 0)
        if (auto screen = owner()) screen->endGame();
    time->setText(Formatter::convertToMMSS(remaining));
}

}  // namespace pimko
