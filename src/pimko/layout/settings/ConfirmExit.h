#pragma once
#include <memory>

#include "platform/display/Container.h"

namespace pimko {

// "Leave the app?" inside the settings panel: yes ends the app, no hides it.
class ConfirmExit : public platform::Container {
public:
    ConfirmExit();
    std::string className() const override { return "ConfirmExit"; }

    std::shared_ptr<platform::Container> yes, no;
};

}  // namespace pimko
