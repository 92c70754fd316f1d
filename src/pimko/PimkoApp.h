#pragma once
#include <memory>

#include "platform/Application.h"

namespace pimko {

class PimkoMain;

// The game as the platform sees it: its assets, its start and its dump.
class PimkoApp : public platform::Application {
public:
    PimkoApp();
    ~PimkoApp() override;
    std::vector<std::string> requiredSymbols() const override;
    std::vector<std::string> requiredSounds() const override;
    std::vector<std::string> requiredFonts() const override;
    void start(platform::Context& ctx) override;
    void dump(nlohmann::json& j) const override;
    std::vector<GalleryPiece> galleryPieces() const override;
    std::string storeName() const override;

    const std::shared_ptr<PimkoMain>& main() const { return main_; }

private:
    std::shared_ptr<PimkoMain> main_;
};

}  // namespace pimko
