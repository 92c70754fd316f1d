#pragma once
#include "platform/display/Container.h"

namespace pimko {

// The panel of the home screen when every game is complete: all drawing.
class AllComplete : public platform::Container {
public:
    AllComplete();
    std::string className() const override { return "AllComplete"; }
};

}  // namespace pimko
