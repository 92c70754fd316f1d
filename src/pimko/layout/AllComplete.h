#pragma once
#include <set>
#include <string>

#include "platform/display/Container.h"

namespace pimko {

// The panel of the home screen when the catcher, tickle and jumper games are
// complete: a trophy among the four games' badges, each ticked when its own
// game is complete (memory is not part of the condition and may not be).
class AllComplete : public platform::Container {
public:
    // Ticks by the stored progress.
    AllComplete();
    // Ticks the games named.
    explicit AllComplete(const std::set<std::string>& complete);
    std::string className() const override { return "AllComplete"; }
};

}  // namespace pimko
