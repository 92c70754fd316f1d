// Every SVG we ship must stay within what SDL_image's built-in rasteriser
// draws: anything outside it renders wrong or not at all, and silently.
#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include "platform/assets/SvgTags.h"
#include "platform/assets/SymbolLibrary.h"
#include "platform/display/Texture.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

using platform::SvgTag;
using platform::trimSpace;

// Matches the whole string, so only digits with an optional fraction pass. "40" and "12.5" give a
// value, while "40mm", "100%", "-5", ".5" and "1e3" give nothing, as does an absent attribute.
// stod would read "40mm" as 40, so the pattern has to be checked first.
std::optional<double> plainNumber(const std::optional<std::string>& v) {
    static const std::regex number(R"(\d+(\.\d+)?)");
    if (!v || !std::regex_match(*v, number)) return std::nullopt;
    return std::stod(*v);
}

// Accepts six-digit hex, url(#id) without inner spaces, or a single word of letters. "#FFFF" and
// "#FF7A5980" fail on their digit count, and "rgba(...)" fails because a parenthesis is no letter.
// The word is not looked up in a list of colours: "none" passes, and so does a misspelt name.
// Callers trim the value first, since a blank at either end would fail every pattern.
bool supportedPaint(const std::string& v) {
    static const std::regex hex("#[0-9A-Fa-f]{6}");
    static const std::regex keyword("[A-Za-z]+");
    static const std::regex url(R"(url\(#[^)\s]+\))");
    if (std::regex_match(v, hex) || std::regex_match(v, url)) return true;
    return std::regex_match(v, keyword) && v != "currentColor" && v != "inherit" && v != "transparent";
}

// Compared with the tag name exactly, case included, and wherever the element stands, so one
// inside <defs> is reported too. Two further kinds need more than a name and are tested in
// svgProblems: an <svg> below the root, and the filter primitives such as <feGaussianBlur>.
const std::set<std::string> kUnsupportedElements = {
    "text", "tspan", "textPath", "clipPath", "mask", "use", "filter", "pattern",
    "image", "style", "foreignObject", "symbol", "marker"};
// Looked up among the attributes the scanner hands over. The cases below expect a declaration
// inside style="..." to be found the same way, so "style='fill:red;stroke-dasharray:4'" must be
// reported under stroke-dasharray.
const std::set<std::string> kUnsupportedAttributes = {
    "stroke-dasharray", "stroke-dashoffset", "clip-path", "mask", "filter"};
// Only these keys have their values judged by supportedPaint. A new paint attribute has to be
// added here, or its colours go unchecked.
const std::set<std::string> kPaintAttributes = {
    "fill", "stroke", "stop-color", "color", "flood-color", "lighting-color"};
// Checked only on gradients measured in their bounding box, where a number without % is reported.
// With userSpaceOnUse the same keys hold plain design units and are left alone.
const std::set<std::string> kGradientCoordinates = {
    "x1", "y1", "x2", "y2", "cx", "cy", "r", "fx", "fy", "fr"};

using SurfacePtr = std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)>;

// Draws the document at w x h and looks at the result. A failed load or pixel conversion returns
// that single reason at once, because there is nothing further to inspect. Otherwise a wrong size
// and an invisible picture can both be reported. Call it only with a document that passed the
// other checks, as svgProblems does.
std::vector<std::string> rasterProblems(const std::string& text, int w, int h) {
    // The stream reads straight from text's own bytes without copying them, so text must outlive
    // it. The SVG loader leaves the stream open, hence the explicit close once the surface is
    // made.
    SDL_RWops* rw = SDL_RWFromConstMem(text.data(), static_cast<int>(text.size()));
    SurfacePtr loaded(IMG_LoadSizedSVG_RW(rw, w, h), &SDL_FreeSurface);
    SDL_RWclose(rw);
    if (!loaded) return {std::string("does not rasterise: ") + IMG_GetError()};
    std::vector<std::string> out;
    // Up to two pixels either way are let through on each side: for a width of 40, anything from
    // 38 to 42 passes and 43 is reported.
    if (std::abs(loaded->w - w) > 2 || std::abs(loaded->h - h) > 2)
        out.push_back("rasterised to " + std::to_string(loaded->w) + "x" + std::to_string(loaded->h) +
                      " instead of " + std::to_string(w) + "x" + std::to_string(h));
    // RGBA32 fixes the order of the bytes in memory on any machine, which is what lets the scan
    // below take byte 3 of each pixel as its alpha.
    SurfacePtr rgba(SDL_ConvertSurfaceFormat(loaded.get(), SDL_PIXELFORMAT_RGBA32, 0), &SDL_FreeSurface);
    if (!rgba) return {std::string("cannot read the rasterised pixels: ") + SDL_GetError()};
    SDL_LockSurface(rgba.get());
    bool visible = false;
    const auto* pixels = static_cast<const Uint8*>(rgba->pixels);
    // Both loops stop at the first pixel with any alpha, so only a blank picture is read to its
    // end. Rows are stepped by pitch because they may be longer than w * 4 bytes.
    for (int y = 0; y < rgba->h && !visible; ++y)
        for (int x = 0; x < rgba->w && !visible; ++x)
            visible = pixels[y * rgba->pitch + x * 4 + 3] != 0;
    SDL_UnlockSurface(rgba.get());
    if (!visible) out.push_back("rasterises fully transparent");
    return out;
}

// Everything wrong with one SVG document, one reason per entry.
std::vector<std::string> svgProblems(const std::string& text) {
    std::vector<std::string> out;
    const auto tags = platform::scanSvgTags(text);
    // Without an <svg> root the later checks have nothing to measure against, so this is the one
    // fault that ends the examination early. All others are gathered, so that one run shows
    // everything wrong with a file.
    if (tags.empty() || tags.front().name != "svg") return {"root element is not <svg>"};

    const SvgTag& root = tags.front();
    const auto w = plainNumber(root.get("width"));
    const auto h = plainNumber(root.get("height"));
    if (!w || !h) out.push_back("root width/height must be plain numbers in design pixels");
    if (const auto vb = root.get("viewBox"); !vb) {
        out.push_back("root has no viewBox");
    } else if (w && h) {
        // The numbers of a viewBox may be parted by commas or blanks. Turning commas into blanks
        // lets one stream read both "0,0,40,40" and "0 0 40 40".
        std::string spaced = *vb;
        std::replace(spaced.begin(), spaced.end(), ',', ' ');
        std::istringstream in(spaced);
        std::vector<double> n;
        // Reading stops at the end or at the first thing that is no number, and the eof test below
        // tells the two apart: "0 0 40 40 x" yields four numbers but is still refused. The count
        // is tested before n[2] and n[3] are touched. For a width of 40, "-5 0 40 40" passes,
        // while "-5 0 45 40" fails because 45 is not 40.
        for (double d; in >> d;) n.push_back(d);
        // The corner may move (it is the registration point); the size may not.
        if (!in.eof() || n.size() != 4 || n[2] != *w || n[3] != *h)
            out.push_back("viewBox \"" + *vb + "\" does not match width/height");
    }

    // Ids of the gradients met so far, in document order. Lookups during the walk therefore see
    // only what stands earlier in the file, which is how a use before its definition comes to be
    // reported.
    std::set<std::string> gradients;
    for (std::size_t t = 0; t < tags.size(); ++t) {
        const SvgTag& tag = tags[t];
        const std::string at = "line " + std::to_string(tag.line) + ": ";
        // The filter primitives are recognised by shape: "fe" followed by a capital, as in
        // feGaussianBlur. The length is tested first so that tag.name[2] exists, and the cast
        // keeps a negative char out of isupper, where it would be undefined.
        const bool unsupported = kUnsupportedElements.count(tag.name) > 0 || (t > 0 && tag.name == "svg") ||
                                 (tag.name.size() > 2 && tag.name.compare(0, 2, "fe") == 0 &&
                                  std::isupper(static_cast<unsigned char>(tag.name[2])));
        if (unsupported) out.push_back(at + "<" + tag.name + "> is not drawn by the renderer");

        const bool isGradient = tag.name == "linearGradient" || tag.name == "radialGradient";
        // An absent gradientUnits means objectBoundingBox in SVG, so anything but an explicit
        // userSpaceOnUse counts as box units.
        const bool boxUnits = isGradient && tag.get("gradientUnits").value_or("") != "userSpaceOnUse";
        for (const auto& [key, value] : tag.attrs) {
            if (kUnsupportedAttributes.count(key))
                out.push_back(at + key + " is not drawn by the renderer");
            if (kPaintAttributes.count(key) && !supportedPaint(trimSpace(value)))
                out.push_back(at + key + "=\"" + value + "\" is not #RRGGBB, a colour name or url(#id)");
            // Every attribute is searched, not just the paint ones, and a value may hold several
            // references. In "url(#sky)" p is 0 and close is 8, so the four characters from 4 on,
            // "#sky", are taken. With no closing parenthesis the rest of the value is taken. The
            // id must begin with # before substr(1) is looked up.
            for (auto p = value.find("url("); p != std::string::npos; p = value.find("url(", p + 4)) {
                const auto close = value.find(')', p);
                std::string id = trimSpace(value.substr(p + 4, close == std::string::npos ? std::string::npos : close - p - 4));
                if (id.empty() || id[0] != '#' || !gradients.count(id.substr(1)))
                    out.push_back(at + "url(" + id + ") does not name a gradient defined before it");
            }
            // Both spellings of the link must name an earlier gradient. This concerns order alone:
            // whether the link brings any stops is left to svgGradientFaults, which is expected to
            // find 0 stops behind a plain href.
            if (isGradient && (key == "href" || key == "xlink:href") &&
                (value.empty() || value[0] != '#' || !gradients.count(value.substr(1))))
                out.push_back(at + "gradient inherits from \"" + value + "\", not a gradient defined before it");
            // In box units "50%" passes, while "1", "0.5" and even "0" are reported. The test for
            // an empty value comes first because back() on an empty string is undefined.
            if (boxUnits && kGradientCoordinates.count(key) && (trimSpace(value).empty() || trimSpace(value).back() != '%'))
                out.push_back(at + "gradient " + key + "=\"" + value +
                              "\" is a bare fraction; it renders flat (use % or userSpaceOnUse)");
        }
        // Added only after the tag's own attributes were checked, so a gradient that inherits from
        // itself is reported as well. Shapes are not entered, so url(#r) naming a <rect> fails.
        if (isGradient)
            if (const auto id = tag.get("id")) gradients.insert(*id);
    }

    // Stops are counted over the whole list of tags at once, since they are separate tags
    // following their gradient and may be inherited from another one. These faults must be in the
    // list before the test for an empty one below, which decides whether the file is drawn.
    const auto gradientFaults = platform::svgGradientFaults(tags);
    out.insert(out.end(), gradientFaults.begin(), gradientFaults.end());

    // A file already found faulty may crash the rasteriser: it is not handed to it.
    if (out.empty() && w && h && *w >= 1 && *h >= 1) {
        // Fractional sizes go to the nearest pixel, 40.4 to 40 and 40.5 to 41. The condition above
        // keeps both sides at 1 or more.
        auto raster = rasterProblems(text, static_cast<int>(std::lround(*w)), static_cast<int>(std::lround(*h)));
        out.insert(out.end(), raster.begin(), raster.end());
    }
    return out;
}

std::string doc(const std::string& body, const std::string& size = R"(width="40" height="40" viewBox="0 0 40 40")") {
    return R"(<?xml version="1.0"?><svg xmlns="http://www.w3.org/2000/svg" )" + size + ">" + body + "</svg>";
}

// Opaque and covering the whole 40 x 40 picture, so a document holding it cannot be reported as
// fully transparent.
const std::string kSquare = R"(<rect x="0" y="0" width="40" height="40" fill="#FF7A59"/>)";

// Each entry starts on a new line of its own, so the list can follow directly on a message; an
// empty list adds nothing.
std::string joined(const std::vector<std::string>& v) {
    std::string s;
    for (const auto& e : v) s += "\n  " + e;
    return s;
}

TEST(SvgAssetTest, EveryShippedSymbolIsDrawableByTheRenderer) {
    const fs::path root = fs::path(PIMKO_TEST_DIR) / ".." / "assets" / "symbols";
    ASSERT_TRUE(fs::is_directory(root)) << root;
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file() && entry.path().extension() == ".svg") files.push_back(entry.path());
    // Directory order is unspecified; sorting keeps the report the same from run to run. An empty
    // list has to fail, or a wrong folder would pass without one file being examined.
    std::sort(files.begin(), files.end());
    ASSERT_FALSE(files.empty()) << "no SVG found under " << root;

    // All faults of all files go into one string checked at the end, so a single run lists every
    // file to mend.
    std::string report;
    for (const auto& file : files) {
        std::ifstream in(file, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        for (const auto& problem : svgProblems(text))
            report += "\n  " + fs::relative(file, root).string() + ": " + problem;
    }
    EXPECT_TRUE(report.empty()) << "SVG files the renderer cannot draw as authored:" << report;
}

TEST(SvgAssetTest, SupportedDocumentPasses) {
    // Puts accepted forms next to the refused ones: an element name inside a comment, bare
    // coordinates under userSpaceOnUse, percentages in a box gradient, and a gradient whose stops
    // all come through xlink:href. With no fault found the document is also rasterised. Strings
    // containing )" need the R"~( delimiter, since that pair would end a plain R"( literal.
    const std::string text = doc(
        R"(<!-- a <text> in a comment is fine -->)"
        R"(<defs><linearGradient id="sky" gradientUnits="userSpaceOnUse" x1="0" y1="0" x2="0" y2="40">)"
        R"(<stop offset="0" stop-color="#8FD3F4"/><stop offset="1" stop-color="#D6F1FF"/></linearGradient>)"
        R"(<radialGradient id="sun" cx="50%" cy="50%" r="50%" fx="40%"><stop offset="0" stop-color="white"/>)"
        R"(<stop offset="1" stop-color="#FFD23F" stop-opacity="0.5"/></radialGradient>)"
        R"(<linearGradient id="sky2" xlink:href="#sky" gradientUnits="userSpaceOnUse" x2="40"/></defs>)"
        R"~(<rect width="40" height="40" fill="url(#sky)"/>)~"
        R"~(<g opacity="0.8" transform="translate(2,2)"><circle cx="18" cy="18" r="10" fill="url(#sun)" )~"
        R"(stroke="#F2A91C" stroke-width="3" stroke-linecap="round"/></g>)"
        R"(<path d="M5,30 Q20,20 35,30" style="fill:none;stroke:#4E9A2A;stroke-width:4"/>)");
    const auto problems = svgProblems(text);
    EXPECT_TRUE(problems.empty()) << joined(problems);
}

TEST(SvgAssetTest, EachUnsupportedConstructIsReported) {
    struct Case {
        const char* what;
        std::string svg;
        std::vector<std::string> reasons;
    };
    // Each reason is a fragment that must occur in some reported problem. Further problems do not
    // fail a case, so these entries prove that a fault is found, not that it is the only one. The
    // two transparent cases have no other fault, since the picture is drawn only when the list is
    // still empty.
    const std::vector<Case> cases = {
        {"not an svg", "<html><body/></html>", {"root element is not <svg>"}},
        {"size in percent", doc(kSquare, R"(width="100%" height="40" viewBox="0 0 40 40")"), {"plain numbers"}},
        {"size with units", doc(kSquare, R"(width="40mm" height="40mm" viewBox="0 0 40 40")"), {"plain numbers"}},
        {"no viewBox", doc(kSquare, R"(width="40" height="40")"), {"no viewBox"}},
        {"viewBox of another size", doc(kSquare, R"(width="80" height="40" viewBox="0 0 40 40")"),
         {"viewBox \"0 0 40 40\" does not match"}},
        {"viewBox scaled by a corner", doc(kSquare, R"(width="40" height="40" viewBox="-5 0 45 40")"), {"does not match"}},
        {"text", doc(kSquare + "<text x='1' y='9'>Ala</text>"), {"<text> is not drawn"}},
        {"clipPath", doc("<defs><clipPath id='c'><circle r='5'/></clipPath></defs>" + kSquare), {"<clipPath>"}},
        {"mask", doc("<mask id='m'/>" + kSquare), {"<mask>"}},
        {"use", doc(kSquare + "<use href='#a'/>"), {"<use>"}},
        {"filter", doc("<filter id='f'><feGaussianBlur stdDeviation='2'/></filter>" + kSquare),
         {"<filter>", "<feGaussianBlur>"}},
        {"pattern", doc("<pattern id='p'/>" + kSquare), {"<pattern>"}},
        {"image", doc(kSquare + "<image href='a.png' width='4' height='4'/>"), {"<image>"}},
        {"nested svg", doc(kSquare + "<svg width='4' height='4'/>"), {"<svg> is not drawn"}},
        {"style block", doc("<style>rect{fill:red}</style>" + kSquare), {"<style>"}},
        {"dashed stroke", doc(R"(<rect width="40" height="40" fill="red" stroke="blue" stroke-dasharray="4 2"/>)"),
         {"stroke-dasharray"}},
        {"dashed stroke in style", doc(R"(<rect width="40" height="40" style="fill:red;stroke-dasharray:4"/>)"),
         {"stroke-dasharray"}},
        {"rgba", doc(R"~(<rect width="40" height="40" fill="rgba(255,0,0,0.5)"/>)~"), {"fill=\"rgba(255,0,0,0.5)\""}},
        {"hsl in style", doc(R"~(<rect width="40" height="40" style="fill:hsl(20,80%,50%)"/>)~"), {"fill=\"hsl("}},
        {"currentColor", doc(kSquare + R"(<circle r="9" cx="9" cy="9" fill="red" stroke="currentColor"/>)"),
         {"stroke=\"currentColor\""}},
        {"hex with alpha", doc(R"(<rect width="40" height="40" fill="#FF7A5980"/>)"), {"fill=\"#FF7A5980\""}},
        {"stop colour with alpha", doc(R"(<defs><linearGradient id="g"><stop stop-color="#FFFF"/><stop offset="1" stop-color="red"/></linearGradient></defs>)" + kSquare),
         {"stop-color=\"#FFFF\""}},
        {"undefined gradient", doc(R"~(<rect width="40" height="40" fill="url(#nope)"/>)~"), {"url(#nope) does not name"}},
        {"gradient defined after use",
         doc(R"~(<rect width="40" height="40" fill="url(#late)"/><linearGradient id="late" x2="100%"><stop stop-color="red"/><stop offset="1" stop-color="blue"/></linearGradient>)~"),
         {"url(#late) does not name"}},
        {"reference to a shape", doc(R"~(<rect id="r" width="9" height="9"/><rect width="40" height="40" fill="url(#r)"/>)~"),
         {"url(#r) does not name"}},
        {"gradient inheriting from an undefined one",
         doc(R"(<linearGradient id="b" xlink:href="#a"/>)" + kSquare), {"inherits from \"#a\""}},
        {"bare fraction in bounding-box gradient",
         doc(R"~(<linearGradient id="g" x1="0%" x2="1"><stop stop-color="red"/><stop offset="1" stop-color="blue"/></linearGradient><rect width="40" height="40" fill="url(#g)"/>)~"),
         {"x2=\"1\" is a bare fraction"}},
        {"bare fraction with explicit bounding-box units",
         doc(R"(<radialGradient id="g" gradientUnits="objectBoundingBox" cx="0.5" cy="50%"><stop stop-color="red"/><stop offset="1" stop-color="blue"/></radialGradient>)" + kSquare),
         {"cx=\"0.5\" is a bare fraction"}},
        {"gradient with one stop",
         doc(R"~(<linearGradient id="g" x2="100%"><stop stop-color="red"/></linearGradient><rect width="40" height="40" fill="url(#g)"/>)~"),
         {"gradient \"g\" has 1 stop; it needs at least two"}},
        {"gradient without stops", doc(R"(<radialGradient id="g" r="50%"/>)" + kSquare), {"\"g\" has 0 stops"}},
        {"gradient inheriting one stop",
         doc(R"(<linearGradient id="a"><stop stop-color="red"/></linearGradient><linearGradient id="b" xlink:href="#a"/>)" + kSquare),
         {"\"a\" has 1 stop", "\"b\" has 1 stop (inherited)"}},
        {"own single stop hides the inherited ones",
         doc(R"(<linearGradient id="a"><stop stop-color="red"/><stop offset="1" stop-color="blue"/></linearGradient>)"
             R"(<linearGradient id="b" xlink:href="#a"><stop stop-color="red"/></linearGradient>)" + kSquare),
         {"\"b\" has 1 stop"}},
        {"plain href is not followed by the reader",
         doc(R"(<linearGradient id="a"><stop stop-color="red"/><stop offset="1" stop-color="blue"/></linearGradient>)"
             R"(<linearGradient id="b" href="#a"/>)" + kSquare),
         {"\"b\" has 0 stops"}},
        {"nothing visible", doc(R"(<rect width="40" height="40" fill="#FF7A59" opacity="0"/>)"), {"fully transparent"}},
        {"empty drawing", doc(""), {"fully transparent"}},
        {"every fault of a file at once", doc(kSquare + "<text>A</text><circle r='3' fill='rgba(0,0,0,1)'/>"),
         {"<text>", "fill=\"rgba(0,0,0,1)\""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto problems = svgProblems(c.svg);
        for (const auto& reason : c.reasons) {
            const bool found = std::any_of(problems.begin(), problems.end(),
                                           [&](const std::string& p) { return p.find(reason) != std::string::npos; });
            EXPECT_TRUE(found) << "expected \"" << reason << "\" among:" << joined(problems);
        }
    }
}

TEST(SvgAssetTest, ProblemsNameTheLineOfTheOffendingElement) {
    const auto problems = svgProblems(doc("\n" + kSquare + "\n\n<text>A</text>"));
    ASSERT_EQ(problems.size(), 1u) << joined(problems);
    EXPECT_EQ(problems[0], "line 4: <text> is not drawn by the renderer");
}

// A replaced asset with a fault the rasteriser cannot survive is refused by
// name, at start-up and whenever a frame of it is asked for.
TEST(SvgAssetTest, SymbolLoaderRefusesAFileTheRasteriserWouldReadPast) {
    // The process id keeps test processes running at the same time out of each other's folders.
    const fs::path dir = fs::temp_directory_path() / ("pimko-svg-" + std::to_string(::getpid()));
    fs::create_directories(dir / "symbols");
    const std::string good = doc(
        R"(<linearGradient id="g" x2="100%"><stop stop-color="red"/><stop offset="1" stop-color="blue"/></linearGradient>)"
        R"~(<rect width="40" height="40" fill="url(#g)"/>)~");
    const std::string bad = doc(
        R"(<linearGradient id="g" x2="100%"><stop stop-color="red"/></linearGradient>)"
        R"~(<rect width="40" height="40" fill="url(#g)"/>)~");
    // Each temporary stream is closed at the end of its statement, so the files are complete on
    // disk before the library looks at them.
    for (const auto& [file, text] : {std::pair{"fine.svg", good}, {"clip-1.svg", good}, {"clip-2.svg", bad}}) {
        std::ofstream(dir / "symbols" / file, std::ios::binary) << text;
    }

    platform::SymbolLibrary lib(dir);
    // The clip has one good and one bad frame, and must give a single entry naming the clip, the
    // path of the bad frame and the reason. "fine" must not appear.
    const auto missing = lib.missing({"fine", "clip"});
    ASSERT_EQ(missing.size(), 1u) << joined(missing);
    EXPECT_NE(missing[0].find("clip ("), std::string::npos) << missing[0];
    EXPECT_NE(missing[0].find((dir / "symbols" / "clip-2.svg").string()), std::string::npos) << missing[0];
    EXPECT_NE(missing[0].find("has 1 stop"), std::string::npos) << missing[0];

    // The refusal holds for the one frame: clip-1 is still drawn, while frame 2 gives neither a
    // raster nor a design rectangle.
    EXPECT_NE(lib.raster("fine", 1, 1), nullptr);
    EXPECT_NE(lib.raster("clip", 1, 1), nullptr);
    EXPECT_EQ(lib.raster("clip", 2, 1), nullptr);
    EXPECT_FALSE(lib.designRect("clip", 2));
    fs::remove_all(dir);
}

// A clip that lost a frame in its middle is named, not shortened silently;
// one that lost its first frame is missing as a whole.
TEST(SvgAssetTest, AClipWithAGapInItsFramesIsNamed) {
    const fs::path dir = fs::temp_directory_path() / ("pimko-gap-" + std::to_string(::getpid()));
    fs::create_directories(dir / "symbols");
    const std::string good = doc(kSquare);
    // "gap" lacks its third frame of four and "headless" its first. "single" has an unnumbered
    // file beside a stray single-7, which must not be taken for a clip with frames 1 to 6 lost.
    for (const char* file : {"whole-1.svg", "whole-2.svg", "whole-3.svg", "gap-1.svg", "gap-2.svg", "gap-4.svg",
                             "headless-2.svg", "single.svg", "single-7.svg"})
        std::ofstream(dir / "symbols" / file, std::ios::binary) << good;

    platform::SymbolLibrary lib(dir);
    const auto missing = lib.missing({"whole", "gap", "headless", "single"});
    // The entries are expected in the order the names were asked for, with the whole ones left
    // out: "gap" first, then "headless". The gap's message must count up to the highest frame
    // found, 4, and give the path where frame 3 was expected.
    ASSERT_EQ(missing.size(), 2u) << joined(missing);
    EXPECT_NE(missing[0].find("gap (frame 3 of 4 missing"), std::string::npos) << missing[0];
    EXPECT_NE(missing[0].find((dir / "symbols" / "gap-3.svg").string()), std::string::npos) << missing[0];
    EXPECT_NE(missing[1].find("headless (looked for"), std::string::npos) << missing[1];
    fs::remove_all(dir);
}

}  // namespace
