#pragma once
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/display/Geometry.h"

namespace platform {

class Texture;

// Layout symbols by name: assets/symbols/<name>.svg, or for a clip with
// several frames <name>-1.svg, <name>-2.svg, ... Each is rasterised at the
// scale it is shown and cached per name, frame and pixel size: a picture stays
// while anything shows it, and of the rest the most recently used stay up to
// a budget, except those of stage sizes gone by.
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

    // Pictures in memory, and their bytes (those in use and those kept).
    std::size_t cachedCount() const;
    std::size_t cachedBytes() const;
    // Bytes of those kept that nothing shows.
    std::size_t idleBytes() const;
    void clearCache() { cache_.clear(); }
    // The largest pictures in memory: "<name>-<frame> <w>x<h>" and bytes.
    std::vector<std::pair<std::string, std::size_t>> largest(std::size_t n) const;
    // Bytes of pictures that nothing shows, kept for reuse.
    void setBudget(std::size_t bytes);
    static constexpr std::size_t kDefaultBudget = 8u << 20;
    // The stage took a new size: pictures not used since are dropped as soon
    // as nothing shows them.
    void stageResized() { resizedAt_ = clock_; }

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
    // By name, then frame; looked up by a name not copied (clips ask every frame).
    struct SourceOrder {
        using is_transparent = void;
        template <typename A, typename B>
        bool operator()(const A& a, const B& b) const {
            const int c = std::string_view(a.first).compare(std::string_view(b.first));
            return c < 0 || (c == 0 && a.second < b.second);
        }
    };
    mutable std::map<std::pair<std::string, int>, Source, SourceOrder> sources_;
    struct Entry {
        std::weak_ptr<Texture> live;  // found again while anything shows it
        std::shared_ptr<Texture> kept;  // held for reuse
        std::size_t bytes = 0;
        std::uint64_t used = 0;  // when last asked for
        bool failed = false;     // the SVG would not rasterise: not tried again
    };
    void trim();
    std::map<std::tuple<std::string, int, int, int>, Entry> cache_;
    std::size_t budget_ = kDefaultBudget;
    std::uint64_t clock_ = 0, resizedAt_ = 0;
};

}  // namespace platform
