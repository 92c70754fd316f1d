/*
 * Finds SVG symbols on disk, reads their size and origin, and rasterises them at the pixel size
 * asked for. frameCount and source remember what they learned about a file, failures included, so
 * a file changed later is not noticed. raster builds on source and keeps pictures in a cache that
 * holds each one both strongly and weakly. trim runs after each successful request and lets go of
 * strong references that nobody else shares, while a picture still in use stays findable through
 * the weak one.
 */
#include "platform/assets/SymbolLibrary.h"

#include <SDL2/SDL_image.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "platform/assets/SvgTags.h"
#include "platform/display/Texture.h"

namespace fs = std::filesystem;

namespace platform {

SymbolLibrary::SymbolLibrary(fs::path assetDir) : dir_(std::move(assetDir)) {}

// Frame 0 stands for the unnumbered file: ("box", 0) gives box.svg and ("box", 3) gives box-3.svg.
fs::path SymbolLibrary::file(const std::string& name, int frame) const {
    if (frame == 0) return symbolDir() / (name + ".svg");
    return symbolDir() / (name + "-" + std::to_string(frame) + ".svg");
}

int SymbolLibrary::frameCount(const std::string& name) const {
    // Names become file names, so one that could lead out of the symbol folder has no frames.
    if (name.empty() || name.find('/') != std::string::npos || name.find("..") != std::string::npos) return 0;
    auto it = frames_.find(name);
    if (it != frames_.end()) return it->second;
    std::error_code ec;
    int n = 0;
    // An unnumbered file wins and counts as one frame. Otherwise frames are counted from 1 up to
    // the first gap: with walk-1, walk-2 and walk-4 the count is 2.
    if (fs::is_regular_file(file(name, 0), ec)) {
        n = 1;
    } else {
        while (fs::is_regular_file(file(name, n + 1), ec)) ++n;
    }
    frames_[name] = n;
    return n;
}

const SymbolLibrary::Source& SymbolLibrary::source(const std::string& name, int frame) const {
    auto it = sources_.find(std::pair<std::string_view, int>(name, frame));
    if (it != sources_.end()) return it->second;
    Source s;
    int frames = frameCount(name);
    if (frames > 0 && frame >= 1 && frame <= frames) {
        // A count of 1 can mean box.svg or a lone box-1.svg, so the disk decides which is read.
        const fs::path path = file(name, frames == 1 && fs::exists(file(name, 0)) ? 0 : frame);
        std::ifstream in(path, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        s.svg = ss.str();
        // Set ahead of the checks, so it stands if the size cannot be read; a gradient fault
        // replaces it below.
        s.fault = "unreadable: no width and height in " + path.string();
        // The space required before the name keeps stroke-width from matching. A unit after the
        // digits is ignored: "120px" reads as 120.
        static const std::regex wRe(R"re(<svg[^>]*\swidth\s*=\s*"([0-9.]+))re");
        static const std::regex hRe(R"re(<svg[^>]*\sheight\s*=\s*"([0-9.]+))re");
        std::smatch mw, mh;
        if (std::regex_search(s.svg, mw, wRe) && std::regex_search(s.svg, mh, hRe)) {
            s.rect = Rect{0, 0, std::atof(mw[1].str().c_str()), std::atof(mh[1].str().c_str())};
            s.ok = !s.rect.empty();
            // The rasteriser reads out of bounds on some faults; such a file
            // is refused rather than drawn.
            if (const auto faults = svgGradientFaults(scanSvgTags(s.svg)); !faults.empty()) {
                s.ok = false;
                s.fault = "refused: " + path.string() + ": " + faults.front();
            }
            // The viewBox's corner is the symbol's registration point: a box of
            // "-60 -60 120 120" puts the origin at the picture's centre.
            static const std::regex vbRe(
                R"re(<svg[^>]*\sviewBox\s*=\s*"\s*(-?[0-9.]+)[\s,]+(-?[0-9.]+)[\s,]+([0-9.]+)[\s,]+([0-9.]+))re");
            std::smatch mv;
            if (s.ok && std::regex_search(s.svg, mv, vbRe)) {
                double vw = std::atof(mv[3].str().c_str()), vh = std::atof(mv[4].str().c_str());
                if (vw > 0 && vh > 0) {
                    // The corner is in viewBox units and is scaled to the symbol's own size: width
                    // 240 with viewBox "-60 -60 120 120" gives x = -60 * 240 / 120 = -120. Without
                    // a usable viewBox the corner stays at 0, 0.
                    s.rect.x = std::atof(mv[1].str().c_str()) * s.rect.w / vw;
                    s.rect.y = std::atof(mv[2].str().c_str()) * s.rect.h / vh;
                }
            }
        }
    }
    return sources_.emplace(std::make_pair(name, frame), std::move(s)).first->second;
}

std::optional<Rect> SymbolLibrary::designRect(const std::string& name, int frame) const {
    const Source& s = source(name, frame);
    if (!s.ok) return std::nullopt;
    return s.rect;
}

std::shared_ptr<Texture> SymbolLibrary::raster(const std::string& name, int frame, double scale) {
    const Source& s = source(name, frame);
    if (!s.ok) return nullptr;
    // At the very pixel size shown: such a picture is copied 1:1, which keeps
    // it sharp and costs the software renderer far less than a scaled copy.
    const double b = std::max(scale, 1.0 / 32);
    // A 100 by 40 symbol at scale 1.5 becomes 150 by 60. At scale 0 the lower bound of 1/32 gives
    // 3 by 1, so a side never falls below one pixel.
    const int w = std::max(1, static_cast<int>(std::lround(s.rect.w * b)));
    const int h = std::max(1, static_cast<int>(std::lround(s.rect.h * b)));
    // Keyed by pixel size, not scale, so that nearby scales rounding to the same size share one
    // picture.
    auto key = std::make_tuple(name, frame, w, h);
    // A count of requests, not a time; trim uses it to order pictures by last use.
    ++clock_;
    auto it = cache_.find(key);
    if (it != cache_.end()) {
        Entry& e = it->second;
        // A picture that failed at this size is not tried again.
        if (e.failed) return nullptr;
        // One whose pixels went with a renderer that is gone is made again.
        if (auto t = e.live.lock(); t && !t->lost()) {
            e.used = clock_;
            if (!e.kept) e.kept = t;
            // t still holds the picture here, so trim sees it as in use and cannot drop it.
            trim();
            return t;
        }
        cache_.erase(it);
    }
    // Reads straight from the text in s, without a copy, so s.svg must stay unchanged until the
    // close below.
    SDL_RWops* rw = SDL_RWFromConstMem(s.svg.data(), static_cast<int>(s.svg.size()));
    SDL_Surface* surf = rw ? IMG_LoadSizedSVG_RW(rw, w, h) : nullptr;
    if (rw) SDL_RWclose(rw);
    std::shared_ptr<Texture> tex;
    if (surf) tex = std::make_shared<Texture>(surf, s.rect);
    Entry& e = cache_[key];
    e.failed = !tex;
    e.live = tex;
    e.kept = tex;
    // Four bytes a pixel: 150 by 60 counts as 36000.
    e.bytes = tex ? static_cast<std::size_t>(tex->pixelWidth()) * static_cast<std::size_t>(tex->pixelHeight()) * 4 : 0;
    e.used = clock_;
    trim();
    return tex;
}

void SymbolLibrary::trim() {
    // Only the cache holds these: of earlier stage sizes they go at once,
    // of the rest the least recently used go past the budget.
    std::vector<std::pair<std::uint64_t, Entry*>> idle;
    std::size_t idleBytes = 0;
    for (auto it = cache_.begin(); it != cache_.end();) {
        Entry& e = it->second;
        // A use count of 1 means that the cache is the sole owner.
        if (e.kept && e.kept.use_count() == 1) {
            if (e.used < resizedAt_) {
                e.kept.reset();
            } else {
                // The pointer stays good through the sweep: this entry still has its picture, so
                // the erase below passes it by.
                idle.emplace_back(e.used, &e);
                idleBytes += e.bytes;
            }
        }
        // Failed entries have no live picture either, but must stay, or raster would try them
        // again.
        if (!e.failed && e.live.expired()) {
            it = cache_.erase(it);
            continue;
        }
        ++it;
    }
    if (idleBytes <= budget_) return;
    std::sort(idle.begin(), idle.end(), [](auto& a, auto& b) { return a.first < b.first; });
    // Oldest first, and no further than needed: with a budget of 100 and idle sizes 60, 50 and 30,
    // dropping the 60 leaves 80 and the loop ends.
    for (auto& [used, e] : idle) {
        if (idleBytes <= budget_) break;
        idleBytes -= e->bytes;
        e->kept.reset();
    }
    // A second sweep, since the entries just released are now empty. It waits until the pointers
    // in idle are no longer used.
    for (auto it = cache_.begin(); it != cache_.end();)
        it = !it->second.failed && it->second.live.expired() ? cache_.erase(it) : std::next(it);
}

void SymbolLibrary::setBudget(std::size_t bytes) {
    budget_ = bytes;
    trim();
}

std::size_t SymbolLibrary::cachedCount() const {
    std::size_t n = 0;
    // Pictures in use count as well as idle ones; failed entries do not. cachedBytes follows the
    // same rule, while idleBytes adds up just those that the cache alone holds.
    for (auto& [k, e] : cache_) n += !e.live.expired();
    return n;
}

std::vector<std::pair<std::string, std::size_t>> SymbolLibrary::largest(std::size_t n) const {
    std::vector<std::pair<std::string, std::size_t>> out;
    for (auto& [k, e] : cache_)
        if (!e.live.expired())
            out.emplace_back(std::get<0>(k) + "-" + std::to_string(std::get<1>(k)) + " " + std::to_string(std::get<2>(k)) +
                                 "x" + std::to_string(std::get<3>(k)),
                             e.bytes);
    std::sort(out.begin(), out.end(), [](auto& a, auto& b) { return a.second > b.second; });
    if (out.size() > n) out.resize(n);
    return out;
}

std::size_t SymbolLibrary::cachedBytes() const {
    std::size_t n = 0;
    for (auto& [k, e] : cache_) n += e.live.expired() ? 0 : e.bytes;
    return n;
}

std::size_t SymbolLibrary::idleBytes() const {
    std::size_t n = 0;
    for (auto& [k, e] : cache_) n += e.kept && e.kept.use_count() == 1 ? e.bytes : 0;
    return n;
}

std::vector<std::string> SymbolLibrary::names() const {
    std::set<std::string> out;
    std::error_code ec;
    static const std::regex frameRe(R"((.+)-([0-9]+))");
    // With ec given, a folder that cannot be opened yields an empty list instead of an exception.
    for (auto& e : fs::directory_iterator(symbolDir(), ec)) {
        if (e.path().extension() != ".svg") continue;
        std::string stem = e.path().stem().string();
        std::smatch m;
        if (std::regex_match(stem, m, frameRe) && !fs::exists(symbolDir() / (stem + ".svg")) &&
            fs::exists(file(m[1].str(), 1)))
            out.insert(m[1].str());
        else
            out.insert(stem);
    }
    return {out.begin(), out.end()};
}

std::vector<std::string> SymbolLibrary::missing(const std::vector<std::string>& names) const {
    // The highest frame number on disk for each clip: a clip counts its
    // frames up to the first gap, so a lost middle frame would otherwise
    // shorten it without a word.
    std::map<std::string, int> lastOnDisk;
    std::error_code ec;
    for (fs::directory_iterator it(symbolDir(), ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path().extension() != ".svg") continue;
        const std::string stem = it->path().stem().string();
        const auto dash = stem.rfind('-');
        // At most five characters may follow the dash, so the number always fits an int in stoi
        // below. The digit check after it leaves out names such as left-arrow.
        if (dash == std::string::npos || dash + 1 == stem.size() || stem.size() - dash > 6) continue;
        if (!std::all_of(stem.begin() + dash + 1, stem.end(), [](unsigned char c) { return std::isdigit(c); }))
            continue;
        int& last = lastOnDisk[stem.substr(0, dash)];
        last = std::max(last, std::stoi(stem.substr(dash + 1)));
    }
    std::vector<std::string> out;
    for (auto& n : names) {
        if (!has(n)) {
            out.push_back(n + " (looked for " + file(n, 0).string() + " and " + file(n, 1).string() + ")");
            continue;
        }
        // With walk-1, walk-2 and walk-4 on disk the count is 2 but the last is 4, so frame 3 of 4
        // is reported. A symbol with an unnumbered file is exempt, as its numbered files are not
        // used.
        if (auto it = lastOnDisk.find(n); it != lastOnDisk.end() && !fs::exists(file(n, 0)) &&
                                          it->second > frameCount(n)) {
            out.push_back(n + " (frame " + std::to_string(frameCount(n) + 1) + " of " + std::to_string(it->second) +
                          " missing: looked for " + file(n, frameCount(n) + 1).string() + ")");
            continue;
        }
        // Reads each frame now, so that a bad file shows up here rather than when it is first
        // drawn. The first fault is enough to list the symbol.
        for (int f = 1; f <= frameCount(n); ++f)
            if (const Source& s = source(n, f); !s.ok) {
                out.push_back(n + " (" + s.fault + ")");
                break;
            }
    }
    return out;
}

}  // namespace platform
