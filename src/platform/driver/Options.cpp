/*
 * Turns the command line into an Options value or a single error message. parseOptions walks the
 * arguments once and checks each value as it meets it; which options go together is checked after
 * the loop, because they may come in any order. The first problem ends the parse, and an option
 * given twice keeps its later value. The ranges and defaults are repeated in the usage text, so a
 * change to one has to be made in the other.
 */
#include "platform/driver/Options.h"

#include <charconv>
#include <cstdio>

#include "platform/time/DeviceClock.h"

namespace platform {

namespace {
// The whole text must be the number: from_chars takes no leading space or '+', and comparing p
// with the end refuses "12px". An empty text or a value that does not fit T fails as well.
template <typename T>
bool parseNumber(const std::string& s, T& out) {
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && p == s.data() + s.size();
}
}  // namespace

// Returned with its last newline in place, for the caller to print.
std::string usage(const std::string& program) {
    return "usage: " + program +
           " [options]\n"
           "  --headless              no window and no audio device; virtual time; ends with the script\n"
           "  --script FILE           commands to run (with --headless); - reads standard input\n"
           "  --interactive           with --headless: run commands from standard input as they come,\n"
           "                          answering each with one line of JSON\n"
           "  --size WxH              stage size in device pixels (default 1280x720)\n"
           "  --data-dir DIR          folder of the progress record (default: the per-user data folder)\n"
           "  --clock YYYY-MM-DDTHH:MM:SS  the device's local clock at start (default: the real clock)\n"
           "  --seed N                seed of every random draw (default: from the clock; headless 1)\n"
           "  --dpi N                 the device's dots per inch, 20 to 2000 (default: the display's;\n"
           "                          headless 160)\n"
           "  --window                a window of --size (default 1280x720) in place of full screen;\n"
           "                          F11 switches between the two\n"
           "  --fullscreen            full screen at the display's size (the default)\n"
           "  --renderer auto|software|accelerated  windowed runs: how to draw (default auto: the\n"
           "                          graphics card unless its only OpenGL is drawn on the CPU)\n"
           "  --gallery DIR           draw every layout symbol to DIR/<name>.png and DIR/index.png, then exit\n"
           "  --assets DIR            folder of the game's assets (default: next to the program)\n"
           "  --quit-after MS         windowed runs: end after MS milliseconds\n"
           "  --help, --version       print and exit\n";
}

ParseResult parseOptions(int argc, const char* const* argv) {
    ParseResult r;
    Options& o = r.options;
    // Returns a copy of r with the options read so far still in it, so a caller has to look at
    // `error` before using them.
    auto fail = [&](std::string msg) {
        r.error = std::move(msg);
        return r;
    };
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Takes the next argument whatever it looks like and moves i past it: in "--script
        // --headless" the second word is the file name, not an option.
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        std::string v;
        if (a == "--help" || a == "-h") {
            // Sets a flag and reads on, so the rest of the line is still checked.
            o.help = true;
        } else if (a == "--version") {
            o.version = true;
        } else if (a == "--headless") {
            o.headless = true;
        } else if (a == "--interactive") {
            o.interactive = true;
        } else if (a == "--fullscreen") {
            o.fullscreen = true;
        } else if (a == "--window") {
            o.window = true;
        } else if (a == "--script") {
            if (!value(o.script) || o.script.empty()) return fail("--script needs a file name");
        } else if (a == "--size") {
            if (!value(v)) return fail("--size needs a value WxH");
            // Splits at the first 'x': "1280x720" gives "1280" and "720". "1280x720x2" fails
            // because "720x2" is not wholly a number.
            auto x = v.find('x');
            int w = 0, h = 0;
            if (x == std::string::npos || !parseNumber(v.substr(0, x), w) || !parseNumber(v.substr(x + 1), h))
                return fail("--size: '" + v + "' is not WxH (for example 1280x720)");
            // The script's resize command takes the same range, and 8192 is also where CanvasPool
            // stops adding spare room.
            if (w < 160 || h < 90 || w > 8192 || h > 8192)
                return fail("--size: " + v + " is outside 160x90 .. 8192x8192");
            o.width = w, o.height = h, o.sizeGiven = true;
        } else if (a == "--data-dir") {
            // An empty folder stands for the default in Options, so one given on the command line
            // is refused instead of passing for no option at all. The same goes for --script,
            // --gallery and --assets.
            if (!value(o.dataDir) || o.dataDir.empty()) return fail("--data-dir needs a folder");
        } else if (a == "--clock") {
            if (!value(o.clock)) return fail("--clock needs a value YYYY-MM-DDTHH:MM:SS");
            // Parsed here just to check it; the text itself is what is kept.
            if (!DeviceClock::parseLocalIso(o.clock))
                return fail("--clock: '" + o.clock + "' is not a date and time YYYY-MM-DDTHH:MM:SS");
        } else if (a == "--seed") {
            // The type sets the range: -1 and 4294967296 both fail to parse. `seed` is optional,
            // so a given 0 differs from none given.
            std::uint32_t s = 0;
            if (!value(v) || !parseNumber(v, s)) return fail("--seed needs a whole number from 0 to 4294967295");
            o.seed = s;
        } else if (a == "--dpi") {
            int d = 0;
            // The lower bound also keeps out 0, which in Options means that no value was given.
            if (!value(v) || !parseNumber(v, d) || d < 20 || d > 2000)
                return fail("--dpi needs the dots per inch, a whole number from 20 to 2000");
            o.dpi = d;
        } else if (a == "--renderer") {
            if (!value(o.renderer) || (o.renderer != "auto" && o.renderer != "software" && o.renderer != "accelerated"))
                return fail("--renderer needs auto, software or accelerated");
        } else if (a == "--gallery") {
            if (!value(o.gallery) || o.gallery.empty()) return fail("--gallery needs a folder");
        } else if (a == "--assets") {
            if (!value(o.assets) || o.assets.empty()) return fail("--assets needs a folder");
        } else if (a == "--quit-after") {
            // 0 is a valid time; the default of -1 is what says there is no limit, so negative
            // values are refused.
            std::int64_t ms = 0;
            if (!value(v) || !parseNumber(v, ms) || ms < 0) return fail("--quit-after needs milliseconds");
            o.quitAfterMs = ms;
        } else {
            return fail("unknown option '" + a + "'");
        }
    }
    // From here on the loop has seen every argument, so each rule can rely on flags that came
    // later on the line.
    if (!o.script.empty() && !o.headless) return fail("--script needs --headless");
    if (o.interactive && !o.headless) return fail("--interactive needs --headless");
    if (o.interactive && !o.script.empty()) return fail("--interactive takes its commands from standard input, not --script");
    // A headless run ends with its commands, so it needs somewhere to get them from. --gallery
    // needs none, as it draws its pictures and exits.
    if (o.headless && o.script.empty() && !o.interactive && o.gallery.empty())
        return fail("--headless needs --script FILE or --interactive");
    if (o.fullscreen && o.headless) return fail("--fullscreen is for windowed runs");
    if (o.window && o.headless) return fail("--window is for windowed runs, not --headless");
    if (o.window && o.fullscreen) return fail("--window and --fullscreen exclude each other");
    return r;
}

}  // namespace platform
