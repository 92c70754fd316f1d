#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace platform {

struct Options {
    bool headless = false;
    std::string script;      // with headless; "-" is standard input
    bool interactive = false;  // with headless: commands one at a time from standard input
    int width = 1280, height = 720;
    bool sizeGiven = false;
    std::string dataDir;     // empty: the platform's per-user folder
    std::string clock;       // YYYY-MM-DDTHH:MM:SS, empty: the real clock
    std::optional<std::uint32_t> seed;
    bool fullscreen = false;  // given: windowed runs start full screen anyway
    bool window = false;      // a window of --size in place of full screen
    std::string renderer = "auto";  // windowed runs: auto, software or accelerated
    std::string gallery;     // folder
    std::string assets;      // folder of assets; empty: next to the program
    std::int64_t quitAfterMs = -1;  // windowed runs: end after this long
    int dpi = 0;  // the device's dots per inch; 0: the display's (headless 160)
    bool help = false, version = false;
};

struct ParseResult {
    Options options;
    std::string error;  // empty when the command line is good
};

ParseResult parseOptions(int argc, const char* const* argv);
std::string usage(const std::string& program);

}  // namespace platform
