#pragma once
#include <memory>

#include "platform/Application.h"

namespace platform {
class KeyValueStore;
}

namespace demo {

// A small scene that shows the engine at work until the game exists: SVG
// art, a clip with labels, a tween, a drag, a sound, text and a stored count.
class DemoApp : public platform::Application {
public:
    DemoApp();
    ~DemoApp() override;
    std::vector<std::string> requiredSymbols() const override;
    std::vector<std::string> requiredSounds() const override;
    std::vector<std::string> requiredFonts() const override;
    void start(platform::Context& ctx) override;
    void dump(nlohmann::json& j) const override;
    std::string storeName() const override { return "pimko-demo"; }

private:
    std::shared_ptr<class DemoScene> scene_;
    std::unique_ptr<platform::KeyValueStore> store_;
};

}  // namespace demo
