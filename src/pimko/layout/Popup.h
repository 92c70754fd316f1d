#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "platform/display/Container.h"

namespace pimko {

class PimkoMain;
class FullBackground;
class Inner;

// The one modal overlay: dims the stage, slides a panel in with a text or a
// piece of content, and once told to close slides it out, removes the
// dimming and only then calls the caller back.
class Popup : public platform::Container {
public:
    using Callback = std::function<void()>;

    Popup();
    std::string className() const override { return "Popup"; }

    // Opens with a text or a piece of content (the content wins when both
    // are given); dropped while busy or with neither.
    void show(std::optional<std::string> text = std::nullopt, Callback slideout_callback = nullptr,
              std::shared_ptr<platform::DisplayObject> custom_content = nullptr,
              Callback content_init_action = nullptr);
    // Closes the open popup; the event is not read. Dropped while busy,
    // while closed and while the panel is still sliding in.
    void hide(platform::Event* event = nullptr);
    // Hides the close button until the popup has next closed.
    Popup& hideCloseButton();
    void setAnimating(bool value) { animating = value; }
    bool getAnimating() const { return animating; }

    // The driver's "popup" entry: {visible, busy, text, content}.
    void dumpPopup(nlohmann::json& j) const;

    PimkoMain* main = nullptr;
    std::shared_ptr<Inner> inner;
    std::shared_ptr<FullBackground> bg;
    Callback slideout_callback;
    bool animating = false;

    static constexpr double FADE_TIME = 0.3;
    static constexpr double DIM_ALPHA = 0.4;

private:
    void closingStep();
};

}  // namespace pimko
