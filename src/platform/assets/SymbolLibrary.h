#pragma once
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/display/Geometry.h"

namespace platform {

class Texture;

// Layout symbols by name: assets/symbols/<name>.svg, or for a clip with
// several frames <name>-1.svg, <name>-2.svg, ... Each is rasterised at the
// scale it is shown and cached per name, frame and scale.
class SymbolLibrary {
public:
    explicit SymbolLibrary(std::filesystem::path assetDir);

    const std::filesystem::path& assetDir() const { return dir_; }
    std::filesystem::path symbolDir() const { return dir_ / "symbols"; }

    bool has(const std::string& name) const { return frameCount(name) > 0; }
    // 0 when the symbol does not exist.
    int frameCount(const std::string& name) const;
    // Design size (the SVG's width and height); empty when unreadable.
    std::optional<Rect> designRect(const std::string& name, int frame = 1) const;
    // The picture at a scale (1 = design pixels); null when it cannot be read.
    std::shared_ptr<Texture> raster(const std::string& name, int frame, double scale);
    // Every symbol name, sorted.
    std::vector<std::string> names() const;
    // For each name that is missing: "<name> (looked for <path> and <path>)";
    // for one with a frame that cannot be drawn safely, "<name> (<why>, naming the file)".
    std::vector<std::string> missing(const std::vector<std::string>& names) const;

    std::filesystem::path fontPath(const std::string& font) const { return dir_ / "fonts" / (font + ".ttf"); }

    // Scales are rounded to steps of 1/32 so that a tween of scale does not
    // rasterise on every frame.
    static double bucket(double scale);
    std::size_t cachedCount() const { return cache_.size(); }
    void clearCache() { cache_.clear(); }

private:
    std::filesystem::path file(const std::string& name, int frame) const;
    struct Source {
        std::string svg;
        Rect rect;
        bool ok = false;
        std::string fault;  // why it is not ok
    };
    const Source& source(const std::string& name, int frame) const;

    std::filesystem::path dir_;
    mutable std::map<std::string, int> frames_;
    mutable std::map<std::pair<std::string, int>, Source> sources_;
    std::map<std::tuple<std::string, int, int>, std::shared_ptr<Texture>> cache_;
};

}  // namespace platform
