#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace platform {

class Context;
class DisplayObject;

// What a game gives the platform. The backend or the headless driver makes
// the Context, checks the assets, then calls start().
class Application {
public:
    virtual ~Application() = default;

    // Every layout symbol, sound clip and font the app will need; start-up
    // names each one that is missing and stops.
    virtual std::vector<std::string> requiredSymbols() const { return {}; }
    virtual std::vector<std::string> requiredSounds() const { return {}; }
    virtual std::vector<std::string> requiredFonts() const { return {}; }

    // Builds the application object and puts it on the stage.
    virtual void start(Context& ctx) = 0;

    // The game's own fields of the driver's dump (config, app, popup,
    // screens, store, ...), added to the top-level object.
    virtual void dump(nlohmann::json&) const {}

    // Pieces that are composed in code rather than drawn in one file, for
    // the gallery: name and a factory.
    struct GalleryPiece {
        std::string name;
        std::function<std::shared_ptr<DisplayObject>()> make;
    };
    virtual std::vector<GalleryPiece> galleryPieces() const { return {}; }

    // The name of the progress record in the data folder, for the dump.
    virtual std::string storeName() const { return ""; }
};

}  // namespace platform
