/*
 * Shows a number on a game's panel and takes it from 3 down by one each second, calling
 * countdownFinished when it reaches 0. init starts the count, and reset only puts the number back
 * to 3.
 */
#include "pimko/layout/Countdown.h"

#include "platform/Context.h"
#include "platform/display/Bitmap.h"
#include "platform/display/TextField.h"

namespace pimko {

using platform::Context;

namespace {
// The round window of both panels, where the number stands.
constexpr double NUMBER_CX = 300, NUMBER_CY = 150;
constexpr double NUMBER_SIZE = 150;
}  // namespace

Countdown::Countdown(const std::string& symbol) {
    name = symbol;
    mouseChildren = false;
    addChild(platform::Bitmap::fromSymbol(symbol));
    counter = std::make_shared<platform::TextField>();
    counter->name = "counter";
    // Each panel's number in the colour of its own art.
    counter->setFormat("Comfortaa-Bold", NUMBER_SIZE, symbol == "memory_popup_content" ? 0x3D3B8E : 0xA2351C, "center");
    counter->setBox(240, 0);
    addChild(counter);
    showNumber();
}

void Countdown::showNumber() {
    counter->setText(std::to_string(currentTime));
    // The box is 240 wide, so half of it, 120, centres the number on NUMBER_CX. The height is read
    // after the new text is set.
    counter->setPosition(NUMBER_CX - 120, NUMBER_CY - counter->textHeight() / 2);
}

void Countdown::reset() {
    currentTime = 3;
    showNumber();
}

void Countdown::init() {
    currentTime = 3;
    showNumber();
    auto& scheduler = Context::current().scheduler();
    // A second init replaces the running timer; two together would count twice a second.
    if (interval) scheduler.cancel(interval);
    interval = scheduler.setInterval(1000, [this] { tick(); }, weak_from_this());
}

void Countdown::tick() {
    --currentTime;
    // The third tick ends the count without drawing 0, so the panel still shows 1.
    if (currentTime == 0) {
        if (countdownFinished) countdownFinished();
        if (interval) Context::current().scheduler().cancel(interval);
        interval = 0;
        return;
    }
    showNumber();
}

}  // namespace pimko
