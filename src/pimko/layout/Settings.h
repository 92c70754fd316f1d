#pragma once
#include <memory>

#include "platform/display/Clip.h"
#include "platform/display/Container.h"

namespace pimko {

class ConfirmExit;
class PimkoMain;

// The settings panel (layout symbol "popup_settings"): the music switch,
// the game-sound switch and the way out.
class Settings : public platform::Container {
public:
    Settings();
    std::string className() const override { return "Settings"; }

    std::shared_ptr<platform::Clip> bg, game, exit;
    std::shared_ptr<ConfirmExit> confirm;

private:
    void showState();
    void bgClick();
    void gameClick();
    PimkoMain* main() const;
};

}  // namespace pimko
