#pragma once
#include <functional>
#include <memory>
#include <string>

#include "platform/display/Container.h"
#include "platform/time/Scheduler.h"

namespace platform {
class TextField;
}

namespace pimko {

// 3-2-1 in a game's intro popup; closes the popup when it has run.
class Countdown : public platform::Container {
public:
    // symbol: the game's panel, "catcher_popup_content" or "memory_popup_content".
    explicit Countdown(const std::string& symbol);
    std::string className() const override { return "Countdown"; }

    void init();
    void reset();

    std::shared_ptr<platform::TextField> counter;
    int currentTime = 3;
    platform::Scheduler::TimerId interval = 0;
    std::function<void()> countdownFinished;

private:
    void tick();
    void showNumber();
};

}  // namespace pimko
