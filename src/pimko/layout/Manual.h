#pragma once
#include <functional>
#include <memory>

#include "platform/display/Clip.h"
#include "platform/display/Container.h"

namespace pimko {

// An animated instruction in a game's intro popup; closes the popup when
// its clip reaches the last frame.
class Manual : public platform::Container {
public:
    explicit Manual(std::shared_ptr<platform::Clip> clip);
    std::string className() const override { return "Manual"; }

    void init();
    void reset();

    std::shared_ptr<platform::Clip> manual;
    std::function<void()> finished;
};

}  // namespace pimko
