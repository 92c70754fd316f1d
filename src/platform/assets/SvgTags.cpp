/*
 * Scans SVG text by hand into a flat list of start tags, then checks the gradients in that list.
 * The scan keeps one position that only moves forward and does not track nesting, so the gradient
 * check relies on document order alone to tell which stop belongs where. Malformed input raises no
 * error: an unclosed comment or quote just runs to the end of the text.
 */
#include "platform/assets/SvgTags.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <sstream>

namespace platform {

namespace {

bool isNameChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == ':' || c == '_' || c == '-' || c == '.';
}

// Splits at semicolons, then at the first colon: "fill:red; stroke : blue" gives (fill, red) and
// (stroke, blue). A piece without a colon, such as the empty one after a doubled semicolon, is
// dropped.
void addStyle(SvgTag& tag, const std::string& style) {
    std::istringstream in(style);
    std::string decl;
    while (std::getline(in, decl, ';')) {
        const auto colon = decl.find(':');
        if (colon == std::string::npos) continue;
        tag.attrs.emplace_back(trimSpace(decl.substr(0, colon)), trimSpace(decl.substr(colon + 1)));
    }
}

}  // namespace

std::string trimSpace(const std::string& s) {
    const auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    const auto e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

std::vector<SvgTag> scanSvgTags(const std::string& text) {
    std::vector<SvgTag> tags;
    std::size_t i = 0;
    int line = 1;
    std::size_t counted = 0;  // line is the line of text[counted]
    auto skipPast = [&](const char* end) {
        const auto p = text.find(end, i);
        i = p == std::string::npos ? text.size() : p + std::char_traits<char>::length(end);
    };
    while ((i = text.find('<', i)) != std::string::npos) {
        if (text.compare(i, 4, "<!--") == 0) { skipPast("-->"); continue; }
        if (text.compare(i, 2, "<?") == 0) { skipPast("?>"); continue; }
        if (text.compare(i, 2, "<!") == 0 || text.compare(i, 2, "</") == 0) { skipPast(">"); continue; }
        SvgTag tag;
        // Counts only the newlines since the previous tag, so the whole text is counted once
        // however many tags it has.
        line += static_cast<int>(std::count(text.begin() + static_cast<long>(counted), text.begin() + static_cast<long>(i), '\n'));
        counted = i;
        tag.line = line;
        ++i;
        while (i < text.size() && isNameChar(text[i])) tag.name += text[i++];
        std::vector<std::string> styles;
        // Each pass uses up at least one character, so the loop ends on any input. A '>' inside
        // quotes does not end the tag, because a quoted value is taken whole.
        while (i < text.size() && text[i] != '>') {
            if (std::isspace(static_cast<unsigned char>(text[i])) || text[i] == '/') { ++i; continue; }
            std::string key;
            while (i < text.size() && isNameChar(text[i])) key += text[i++];
            while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
            std::string value;
            if (i < text.size() && text[i] == '=') {
                ++i;
                while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
                if (i < text.size() && (text[i] == '"' || text[i] == '\'')) {
                    const char q = text[i++];
                    const auto end = text.find(q, i);
                    value = text.substr(i, end == std::string::npos ? std::string::npos : end - i);
                    i = end == std::string::npos ? text.size() : end + 1;
                }
            } else if (key.empty()) {
                ++i;  // stray character; keep going
                continue;
            }
            if (key == "style") styles.push_back(value);
            else tag.attrs.emplace_back(key, value);
        }
        // Added last, wherever style stood in the tag. get() returns the first match, so a plain
        // attribute comes before a declaration of the same name.
        for (const auto& s : styles) addStyle(tag, s);
        tags.push_back(std::move(tag));
    }
    return tags;
}

std::vector<std::string> svgGradientFaults(const std::vector<SvgTag>& tags) {
    struct Gradient {
        const SvgTag* tag;
        int stops = 0;
    };
    std::vector<Gradient> gradients;
    for (const auto& tag : tags) {
        if (tag.name == "linearGradient" || tag.name == "radialGradient") gradients.push_back({&tag});
        else if (tag.name == "stop" && !gradients.empty()) ++gradients.back().stops;
    }
    // The reader looks an inherited gradient up by id among all of them,
    // the first of an id winning, and follows at most 32 links.
    std::map<std::string, const Gradient*> byId;
    // byId points into gradients, which must not grow from here on.
    for (const auto& g : gradients)
        if (auto id = g.tag->get("id")) byId.emplace(*id, &g);
    std::vector<std::string> out;
    for (const auto& g : gradients) {
        const Gradient* from = &g;
        // Stops at the first gradient with stops of its own, or at null when a link leads nowhere.
        // The limit also ends a cycle: two empty gradients that name each other come out with 0
        // stops and are reported.
        for (int links = 0; from && from->stops == 0 && links < 32; ++links) {
            const auto href = from->tag->get("xlink:href");  // the reader ignores a plain href
            const auto it = href && !href->empty() && (*href)[0] == '#' ? byId.find(href->substr(1)) : byId.end();
            from = it == byId.end() ? nullptr : it->second;
        }
        const int stops = from ? from->stops : 0;
        if (stops >= 2) continue;
        const std::string id = g.tag->get("id").value_or("");
        out.push_back("line " + std::to_string(g.tag->line) + ": gradient" + (id.empty() ? "" : " \"" + id + "\"") +
                      " has " + std::to_string(stops) + (stops == 1 ? " stop" : " stops") +
                      (from == &g || stops == 0 ? "" : " (inherited)") + "; it needs at least two");
    }
    return out;
}

}  // namespace platform
