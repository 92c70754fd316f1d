/*
 * Reads commands as text and plays them against an application in virtual time. A line goes
 * through readLine, split and check into a Command whose numbers are already parsed and in range,
 * and ScriptRunner::step relies on that. run takes a script that was read whole beforehand and
 * stops at the first failure; interact reads, runs and answers a line at a time and carries on
 * after an error. Time moves inside commands, through advanceTo, and both loops look for an exit
 * request after each one. step leaves any output in stdoutText_ for the loop to write and clear.
 */
#include "platform/driver/Script.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

#include "platform/Application.h"
#include "platform/Context.h"
#include "platform/display/Container.h"
#include "platform/driver/Canvas.h"
#include "platform/driver/Dump.h"
#include "platform/sound/SoundLibrary.h"

namespace platform {

namespace {

// The one parser of a script's numbers: the line check stores what these
// read, and the steps use only that.
bool parseWhole(const std::string& s, std::int64_t& v) {
    // from_chars accepts '-' but not '+', and stopping before the end counts as failure, so "12ms"
    // and "1e3" are refused along with an empty text.
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    return ec == std::errc() && p == s.data() + s.size();
}

// Either branch takes "-2.5" and "1e3", and refuses trailing letters, values too large for a
// double, and "inf" and "nan", which would otherwise parse.
bool parseReal(const std::string& s, double& v) {
#if defined(__cpp_lib_to_chars)
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    return ec == std::errc() && p == s.data() + s.size() && std::isfinite(v);
#else
    // A C++ library without from_chars for doubles (the web's): strtod read
    // to the same rules, with no sign '+', leading space or hex form.
    if (s.empty() || s[0] == '+' || std::isspace(static_cast<unsigned char>(s[0])) ||
        s.find_first_of("xX") != std::string::npos)
        return false;
    char* end = nullptr;
    // strtod reports an overflow through errno and does not reset it, so an older error would look
    // like one from this number.
    errno = 0;
    v = std::strtod(s.c_str(), &end);
    return errno == 0 && end == s.c_str() + s.size() && std::isfinite(v);
#endif
}

// Words end at white space and there is no quoting, so a file name, path or expected value with a
// space in it cannot be written as one argument.
std::vector<std::string> split(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> w;
    std::string s;
    while (in >> s) w.push_back(s);
    return w;
}

const std::string kDayMs = std::to_string(kMaxCommandMs);

// Length of the well-formed UTF-8 sequence at s[i] (a code point up to
// U+10FFFF, no surrogate, no overlong form), 0 when there is none.
std::size_t utf8Length(const std::string& s, std::size_t i) {
    // The caller must pass an i inside the text, since the first byte is read unchecked; later
    // bytes are read after the length test.
    auto at = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char b = at(i);
    std::size_t n;
    unsigned char lo = 0x80, hi = 0xBF;  // the range of the second byte
    if (b < 0x80) return 1;
    // C0 and C1 could only begin overlong forms and so match no branch. The narrowed second byte
    // does the rest: E2 82 AC is a good sequence of 3, while ED A0 80 is refused as a surrogate
    // because A0 is above 9F.
    if (b >= 0xC2 && b <= 0xDF) n = 2;
    else if (b >= 0xE0 && b <= 0xEF) n = 3, lo = b == 0xE0 ? 0xA0 : 0x80, hi = b == 0xED ? 0x9F : 0xBF;
    else if (b >= 0xF0 && b <= 0xF4) n = 4, lo = b == 0xF0 ? 0x90 : 0x80, hi = b == 0xF4 ? 0x8F : 0xBF;
    else return 0;
    if (i + n > s.size()) return 0;
    if (at(i + 1) < lo || at(i + 1) > hi) return 0;
    for (std::size_t k = 2; k < n; ++k)
        if (at(i + k) < 0x80 || at(i + k) > 0xBF) return 0;
    return n;
}

}  // namespace

// Makes text fit for a message on one line: control characters and bytes that are not UTF-8 become
// \xNN, the rest is copied. A tab comes out as \x09, and 'a', FF, 'b' as a\xffb. A backslash
// already in the text is left alone.
std::string printable(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        unsigned char b = static_cast<unsigned char>(text[i]);
        std::size_t n = utf8Length(text, i);
        if (n == 0 || b < 0x20 || b == 0x7F) {
            // Four characters and the closing zero.
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02x", b);
            out += hex;
            // Steps over one byte, not a whole broken sequence, so that good text right after it
            // is still recognised.
            ++i;
        } else {
            out.append(text, i, n);
            i += n;
        }
    }
    return out;
}

namespace {
// What a desktop keyboard gives besides the back key, under the names the
// window uses (SDL's key names in lower case).
const std::vector<std::string>& namedKeys() {
    static const std::vector<std::string> keys = {"back", "left", "right", "up", "down", "space", "return", "tab",
                                                   "home", "end", "pageup", "pagedown", "delete", "menu"};
    return keys;
}
}  // namespace

// Letters are lower case here, so "A" is no key name. A longer name has to be in the list as it
// stands.
bool isKeyName(const std::string& name) {
    if (name.size() == 1) return (name[0] >= 'a' && name[0] <= 'z') || (name[0] >= '0' && name[0] <= '9');
    const auto& keys = namedKeys();
    return std::find(keys.begin(), keys.end(), name) != keys.end();
}

const std::string& keyNames() {
    // Built once, from the same list isKeyName searches, so the error message names the keys that
    // are accepted.
    static const std::string text = [] {
        std::string t;
        for (auto& k : namedKeys()) t += k + ", ";
        return t + "a to z, 0 to 9";
    }();
    return text;
}

namespace {

// Checks a command's shape and reads its numbers into cmd.numbers; empty
// when it is good.
std::string check(Command& cmd) {
    // There must be at least one word, which parseLine sees to. step reads the numbers by
    // position, so the helpers below have to be called in the order in which it expects them.
    const auto& w = cmd.words;
    const std::string& c = w[0];
    std::size_t n = w.size() - 1;
    auto argc = [&](std::size_t lo, std::size_t hi) -> std::string {
        if (n < lo || n > hi) {
            return c + ": expects " +
                   (lo == hi ? std::to_string(lo) : std::to_string(lo) + " to " + std::to_string(hi)) +
                   " argument" + (hi == 1 ? "" : "s") + ", got " + std::to_string(n);
        }
        return "";
    };
    // A time in milliseconds, 0 up to a day (negative allowed for clock moves).
    auto millis = [&](const std::string& s, bool signedMove = false) -> std::string {
        // Both limits are inclusive, and the sign is tested first so that a negative wait is
        // called no number of milliseconds rather than too long.
        std::int64_t v;
        if (!parseWhole(s, v) || (!signedMove && v < 0))
            return c + ": '" + s + "' is not a number of milliseconds";
        if (v > kMaxCommandMs || v < -kMaxCommandMs)
            return c + ": " + s + " ms is more than a day (at most " + kDayMs + " ms a command)";
        // The milliseconds of a day fit a double exactly, so step gets the same whole number back.
        cmd.numbers.push_back(static_cast<double>(v));
        return "";
    };
    auto coordinate = [&](const std::string& s, const char* shape) -> std::string {
        double v;
        // `shape` is the form of the arguments that the message shows, as it differs from command
        // to command.
        if (!parseReal(s, v)) return c + ": expects " + shape + " ('" + s + "' is not a number)";
        if (std::abs(v) > kMaxStageCoordinate)
            return c + ": " + s + " is off the stage (at most " + std::to_string(int(kMaxStageCoordinate)) +
                   " either way)";
        cmd.numbers.push_back(v);
        return "";
    };
    std::string e;
    if (c == "wait") {
        if (!(e = argc(1, 1)).empty()) return e;
        return millis(w[1]);
    } else if (c == "until") {
        if (!(e = argc(3, 4)).empty()) return e;
        // Without a limit numbers stays empty, and step then uses its own default.
        if (n == 4) return millis(w[4]);
    } else if (c == "tap") {
        // The number of words decides: one is an object's path, two are coordinates. step tells
        // them apart by whether numbers were stored.
        if (!(e = argc(1, 2)).empty()) return e;
        if (n == 2) {
            if (!(e = coordinate(w[1], "PATH or X Y")).empty()) return e;
            return coordinate(w[2], "PATH or X Y");
        }
    } else if (c == "down" || c == "move" || c == "up") {
        if (!(e = argc(2, 2)).empty()) return e;
        if (!(e = coordinate(w[1], "X Y as numbers")).empty()) return e;
        return coordinate(w[2], "X Y as numbers");
    } else if (c == "drag") {
        // Stores DX, DY and, if given, MS, in that order; the path in w[1] is looked up when the
        // command runs.
        if (!(e = argc(3, 4)).empty()) return e;
        if (!(e = coordinate(w[2], "PATH DX DY [MS]")).empty()) return e;
        if (!(e = coordinate(w[3], "PATH DX DY [MS]")).empty()) return e;
        if (n == 4) {
            if (!(e = millis(w[4])).empty()) return e;
            // A tighter limit than the day millis has already allowed.
            if (cmd.numbers.back() > static_cast<double>(kMaxGestureMs))
                return c + ": " + w[4] + " ms is longer than a gesture (at most " + std::to_string(kMaxGestureMs) +
                       " ms)";
        }
    } else if (c == "key") {
        if (!(e = argc(1, 1)).empty()) return e;
        if (!isKeyName(w[1])) return c + ": unknown key '" + w[1] + "' (keys: " + keyNames() + ")";
    } else if (c == "deactivate" || c == "activate" || c == "quit") {
        if (!(e = argc(0, 0)).empty()) return e;
    } else if (c == "clock") {
        if (!(e = argc(1, 1)).empty()) return e;
        const std::string& v = w[1];
        const std::string bad = "clock: '" + v + "' is neither YYYY-MM-DDTHH:MM:SS nor +MS";
        // A leading sign makes it a move relative to the clock. The '+' is cut off because
        // parseWhole refuses it: "+5000" is read as "5000", while "-5000" keeps its sign.
        if (!v.empty() && (v[0] == '+' || v[0] == '-')) {
            std::string digits = v[0] == '+' ? v.substr(1) : v;
            std::int64_t i;
            // Parsed once before millis so that a malformed move gets the message about the
            // clock's two forms.
            if (!parseWhole(digits, i)) return bad;
            return millis(digits, true);
        }
        // A date stores no number, which is how step tells setting the clock from moving it.
        if (!DeviceClock::parseLocalIso(v)) return bad;
    } else if (c == "resize") {
        if (!(e = argc(2, 2)).empty()) return e;
        std::int64_t i, h;
        if (!parseWhole(w[1], i) || !parseWhole(w[2], h) || i < 160 || h < 90 || i > 8192 || h > 8192)
            return "resize: expects W H from 160 90 to 8192 8192";
        cmd.numbers = {static_cast<double>(i), static_cast<double>(h)};
    } else if (c == "screenshot" || c == "locate") {
        if (!(e = argc(1, 1)).empty()) return e;
    } else if (c == "dump") {
        if (!(e = argc(1, 2)).empty()) return e;
    } else {
        return "unknown command '" + c + "'";
    }
    return "";
}

}  // namespace

// True with *out empty means a line with nothing to run, blank or starting with '#'; false means a
// bad line. Callers need both answers. `out` must point to something, `error` may be null.
bool parseLine(const std::string& text, int line, std::optional<Command>* out, std::string* error) {
    out->reset();
    auto w = split(text);
    if (w.empty() || w[0][0] == '#') return true;
    Command cmd{line, std::move(w), {}};
    std::string e = check(cmd);
    if (!e.empty()) {
        if (error) *error = "line " + std::to_string(line) + ": " + printable(e);
        return false;
    }
    *out = std::move(cmd);
    return true;
}

// Reads a character at a time and keeps at most one more than kMaxLineLength, so an endless line
// cannot fill the memory. With skipLongLine the rest of a long line is read and dropped, leaving
// the stream at the next line; without it the call returns at once.
LineRead readLine(std::istream& in, std::string& line, bool skipLongLine) {
    line.clear();
    bool any = false;
    for (int ch; (ch = in.get()) != std::char_traits<char>::eof();) {
        any = true;
        if (ch == '\n') break;
        // The one character of spare room lets a line of exactly the full length still end in
        // "\r\n": the '\r' is stored, then dropped below. Without a '\r' that extra character is
        // what shows the line to be too long.
        if (line.size() <= kMaxLineLength) {
            line.push_back(static_cast<char>(ch));
        } else if (!skipLongLine) {
            return LineRead::tooLong;
        }
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // A last line without a newline still counts as a line. After a final newline the next call
    // reads nothing and answers end, so no empty line is added.
    if (!any) return LineRead::end;
    return line.size() > kMaxLineLength ? LineRead::tooLong : LineRead::line;
}

namespace {
std::string tooLongMessage(int line) {
    return "line " + std::to_string(line) + ": longer than " + std::to_string(kMaxLineLength) + " characters";
}
}  // namespace

// The whole script is checked before any of it runs, so a mistake in the last line is found before
// the first command has done anything. Blank lines and comments are dropped but still counted, so
// messages give the line in the file.
std::optional<std::vector<Command>> readScript(std::istream& in, std::string* error) {
    std::vector<Command> out;
    std::string text;
    std::size_t bytes = 0;
    for (int n = 1;; ++n) {
        LineRead r = readLine(in, text, false);
        if (r == LineRead::end) break;
        if (r == LineRead::tooLong) {
            if (error) *error = tooLongMessage(n);
            return std::nullopt;
        }
        // The 1 stands for the newline. Counting as it goes stops the read soon after the limit is
        // passed, however long the input is.
        bytes += text.size() + 1;
        if (bytes > kMaxScriptBytes) {
            if (error) *error = "the script is larger than " + std::to_string(kMaxScriptBytes >> 20) + " MiB";
            return std::nullopt;
        }
        std::optional<Command> cmd;
        if (!parseLine(text, n, &cmd, error)) return std::nullopt;
        if (cmd) out.push_back(std::move(*cmd));
    }
    // A read error ends the loop just as the end of the input does; without this test a script cut
    // short would run as if it were whole.
    if (in.bad()) {
        if (error) *error = "cannot read the script";
        return std::nullopt;
    }
    return out;
}

std::optional<std::vector<Command>> parseScript(const std::string& text, std::string* error) {
    std::istringstream in(text);
    return readScript(in, error);
}

ScriptRunner::ScriptRunner(Context& ctx, Application& app, CanvasPool& canvases)
    : ctx_(ctx), app_(app), canvases_(canvases) {
    // The handler already there is kept and called after this one. The first request fixes the end
    // time, and later ones leave it alone. The handler holds `this`, so the runner has to be there
    // whenever an exit is requested.
    auto previous = ctx_.onExitRequest;
    ctx_.onExitRequest = [this, previous] {
        if (endedAt_ < 0) endedAt_ = ctx_.scheduler().now();
        if (previous) previous();
    };
}

ScriptRunner::~ScriptRunner() = default;

// May be larger than the stage, which is why a screenshot passes the stage's size to savePng.
Canvas& ScriptRunner::canvas() {
    return canvases_.get(ctx_.stage().stageWidth(), ctx_.stage().stageHeight());
}

void ScriptRunner::advanceTo(std::int64_t target) {
    auto& s = ctx_.scheduler();
    // Frame by frame, so that an app that ends itself stops the clock there.
    while (s.now() < target && !ctx_.exitRequested()) {
        // Stops at each frame on the way and then at the target itself: with frames due at 40 and
        // 80 ms, a move from 0 to 50 goes to 40 and then to 50. Sound is brought up to date after
        // each stop. If the application asks to exit, the clock stays short of the target.
        std::int64_t next = std::min(target, Scheduler::frameTime(s.frameCount() + 1));
        s.advance(next - s.now());
        if (SoundLibrary* snd = ctx_.sound()) snd->update();
    }
}

void ScriptRunner::advance(std::int64_t ms) { advanceTo(ctx_.scheduler().now() + ms); }

// Walks the dotted path down from the stage's first child, whose own name is not part of it:
// "menu.play" is the child "play" of that object's child "menu". `out` is set only when the whole
// path is found.
bool ScriptRunner::resolve(const std::string& path, std::shared_ptr<DisplayObject>& out, std::string& error) {
    auto& stage = ctx_.stage();
    if (stage.numChildren() == 0) {
        error = "no application object on the stage";
        return false;
    }
    std::shared_ptr<DisplayObject> cur = stage.getChildAt(0);
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t dot = path.find('.', start);
        std::string part = path.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        // An object that holds no children gives the same error as a name that is not there.
        auto* c = dynamic_cast<Container*>(cur.get());
        std::shared_ptr<DisplayObject> next = c ? c->getChildByName(part) : nullptr;
        if (!next) {
            error = "no object '" + part + "' in " + path;
            return false;
        }
        cur = next;
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    out = cur;
    return true;
}

bool ScriptRunner::centreOf(const std::string& path, double& x, double& y, std::string& error) {
    std::shared_ptr<DisplayObject> o;
    if (!resolve(path, o, error)) return false;
    // Takes the object's own box to the stage, with every scale and rotation above it, and uses
    // the middle of the result. A shape with a gap there may not lie under that point.
    Rect b = o->globalMatrix().apply(o->localBounds());
    x = b.x + b.w / 2;
    y = b.y + b.h / 2;
    return true;
}

bool ScriptRunner::step(const Command& cmd, std::string& error) {
    const auto& w = cmd.words;
    const auto& num = cmd.numbers;
    const std::string& c = w[0];
    auto& stage = ctx_.stage();
    auto ms = [&](std::size_t i) { return static_cast<std::int64_t>(num[i]); };
    if (c == "wait") {
        advance(ms(0));
    } else if (c == "until") {
        // In milliseconds of virtual time, so waiting costs no more real time than the frames take
        // to run.
        std::int64_t limit = num.empty() ? 30000 : ms(0);
        std::int64_t start = ctx_.scheduler().now();
        for (;;) {
            std::shared_ptr<DisplayObject> o;
            // Looked up afresh each time round, because the application may replace the object
            // between frames. If it is gone, the command fails at once instead of waiting.
            if (!resolve(w[1], o, error)) return false;
            nlohmann::json entry = dumpEntry(*o);
            std::string have = "(no such field)";
            // Strings are compared bare and other values as their JSON text, so a script writes
            // true, 12.5 or null. Numbers have been through dumpNumber, so an x of 3.0 is matched
            // by 3.
            if (auto f = entry.find(w[2]); f != entry.end())
                have = f->is_string() ? f->get<std::string>()
                                      : f->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
            // Tested before the limit, so a value that already fits costs no time, and a limit of
            // 0 still gets one look.
            if (have == w[3]) break;
            if (ctx_.scheduler().now() - start >= limit || ctx_.exitRequested()) {
                error = "until: " + w[1] + " " + w[2] + " is " + have + ", not " + w[3] + " after " +
                        std::to_string(ctx_.scheduler().now() - start) + " ms";
                return false;
            }
            // Goes on by a whole frame, so the time waited may pass the limit by part of one.
            advanceTo(Scheduler::frameTime(ctx_.scheduler().frameCount() + 1));
        }
    } else if (c == "tap") {
        double x, y;
        if (num.size() == 2) {
            x = num[0], y = num[1];
        } else if (!centreOf(w[1], x, y, error)) {
            return false;
        }
        stage.pointerDown(x, y);
        // Holds the press while the clock runs, so that the application can react to it before the
        // release. If it asks to exit meanwhile, no release is sent.
        advance(50);
        if (!ctx_.exitRequested()) stage.pointerUp(x, y);
    } else if (c == "down") {
        stage.pointerDown(num[0], num[1]);
    } else if (c == "move") {
        stage.pointerMove(num[0], num[1]);
    } else if (c == "up") {
        stage.pointerUp(num[0], num[1]);
    } else if (c == "drag") {
        double x, y;
        if (!centreOf(w[1], x, y, error)) return false;
        double dx = num[0], dy = num[1];
        std::int64_t total = num.size() > 2 ? ms(2) : 300;
        // One step for each frame of the drag's time: at 30 frames a second, 300 ms would give 9.
        // At least one is made, so a drag of 0 ms still moves.
        std::int64_t steps = std::max<std::int64_t>(1, std::llround(total * Scheduler::kFrameRate / 1000.0));
        stage.pointerDown(x, y);
        for (std::int64_t i = 1; i <= steps && !ctx_.exitRequested(); ++i) {
            advanceTo(Scheduler::frameTime(ctx_.scheduler().frameCount() + 1));
            // Worked out from the starting point each time rather than added up, so rounding does
            // not gather and the last step, where f is 1, meets the release point.
            double f = static_cast<double>(i) / static_cast<double>(steps);
            stage.pointerMove(x + dx * f, y + dy * f);
        }
        if (!ctx_.exitRequested()) stage.pointerUp(x + dx, y + dy);
    } else if (c == "key") {
        // The platform's own back action ends the app unless a listener took it.
        std::string key = w[1];
        bool prevented = stage.keyDown(key);
        // Follows with no time in between, and comes before a possible exit so that listeners see
        // the key go up.
        stage.keyUp(key);
        if (key == "back" && !prevented) ctx_.requestExit();
    } else if (c == "deactivate" || c == "activate") {
        bool activate = c == "activate";
        // Asking for the state it is already in does nothing, so listeners hear of changes only.
        if (activate != active_) {
            active_ = activate;
            Event e(activate ? events::ACTIVATE : events::DEACTIVATE);
            stage.dispatchEvent(e);
        }
    } else if (c == "clock") {
        if (!num.empty())
            ctx_.clock().moveBy(ms(0));
        else
            ctx_.clock().setLocalIso(w[1]);
    } else if (c == "resize") {
        stage.resize(static_cast<int>(num[0]), static_cast<int>(num[1]));
    } else if (c == "screenshot") {
        Canvas& cv = canvas();
        if (!cv.ok()) {
            error = "screenshot: no software renderer: " + std::string(SDL_GetError());
            return false;
        }
        // The canvas may hold an earlier picture, which renderStage clears before drawing. The
        // clock does not move for a screenshot.
        renderStage(stage, cv.renderer());
        std::string why;
        if (!cv.savePng(w[1], stage.stageWidth(), stage.stageHeight(), &why)) {
            error = "screenshot: cannot write " + w[1] + ": " + why;
            return false;
        }
    } else if (c == "locate") {
        // The stage point that `tap PATH` presses, for tools that click a real window.
        double x, y;
        if (!centreOf(w[1], x, y, error)) return false;
        stdoutText_ = nlohmann::json{{"x", dumpNumber(x)}, {"y", dumpNumber(y)}}.dump();
    } else if (c == "dump") {
        nlohmann::json state = dumpState(ctx_, app_);
        if (w.size() > 2) {
            std::shared_ptr<DisplayObject> o;
            // Looked up before the file is opened, so an unknown path leaves an existing file as
            // it was. The rest of the state is kept, and just its tree is replaced.
            if (!resolve(w[2], o, error)) return false;
            state["tree"] = dumpTree(*o);
        }
        // Names and texts come from our own tree; a stray byte still prints.
        const auto replace = nlohmann::json::error_handler_t::replace;
        std::string text = compactDump_ ? state.dump(-1, ' ', false, replace) : state.dump(2, ' ', false, replace);
        if (w[1] == "-") {
            // Left for run or interact to write, as each has its own output.
            stdoutText_ = std::move(text);
        } else {
            std::ofstream out(w[1], std::ios::binary);
            out << text << "\n";
            // Closed before the test, since a full disk may not show until the buffered text is
            // written out.
            out.close();
            if (!out) {
                error = "dump: cannot write " + w[1];
                return false;
            }
        }
    }
    return true;
}

// Both loops run their commands through here. An exception thrown while a command runs becomes
// that command's failure, and the message is made printable because it can quote names and file
// names from the script.
bool ScriptRunner::guardedStep(const Command& cmd, std::string& error) {
    bool ok;
    try {
        ok = step(cmd, error);
    } catch (const std::exception& e) {
        error = cmd.words[0] + ": " + e.what();
        ok = false;
    }
    if (!ok) error = printable(error);
    return ok;
}

// The time of the first exit request, or the present time while there has been none.
std::int64_t ScriptRunner::endTime() const { return endedAt_ >= 0 ? endedAt_ : ctx_.scheduler().now(); }

int ScriptRunner::run(const std::vector<Command>& commands) {
    for (const Command& cmd : commands) {
        if (cmd.words[0] == "quit") break;
        std::string error;
        bool ok = guardedStep(cmd, error);
        // Written before the checks below, so that what a command printed is not lost when the
        // application ended during it.
        if (!stdoutText_.empty()) {
            std::cout << stdoutText_ << "\n" << std::flush;
            stdoutText_.clear();
        }
        // Comes before the test for failure: an application that ends itself during an `until`
        // makes that command fail, yet the run still counts as finished and returns 0.
        if (ctx_.exitRequested()) {
            std::cout << "app ended at " << endTime() << " ms" << std::endl;
            return 0;
        }
        if (!ok) {
            std::fprintf(stderr, "line %d: %s\n", cmd.line, error.c_str());
            // A status of its own for a command that failed while running.
            return 3;
        }
    }
    return 0;
}

// Gives one line of JSON for each line read, blank lines and comments included, so that a caller
// can pair answers with what it sent. A failed command is answered with its error and the loop
// goes on; the end of the input, quit or the application's own exit ends it with 0.
int ScriptRunner::interact(std::istream& in, std::FILE* out) {
    // Keeps a dump on a single line, as an answer has to be.
    compactDump_ = true;
    auto answer = [&](const nlohmann::json& j) {
        std::string text = j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
        std::fwrite(text.data(), 1, text.size(), out);
        // The other side waits for the answer before it sends more, so it must not stay in the
        // buffer.
        std::fflush(out);
    };
    auto now = [&] { return ctx_.scheduler().now(); };
    std::string text;
    for (int n = 1;; ++n) {
        // Drops the rest of a long line, so it costs one error and the next line is read from its
        // start.
        LineRead r = readLine(in, text, true);
        if (r == LineRead::end) return 0;
        std::optional<Command> cmd;
        std::string error;
        if (r == LineRead::tooLong) {
            error = tooLongMessage(n);
        } else if (parseLine(text, n, &cmd, &error) && cmd) {
            if (cmd->words[0] == "quit") {
                answer({{"ok", true}, {"time_ms", now()}});
                return 0;
            }
            // Messages from parseLine already name their line; those from a step do not, so it is
            // added here.
            if (!guardedStep(*cmd, error)) error = "line " + std::to_string(n) + ": " + error;
        }
        if (ctx_.exitRequested()) {
            // The ended answer takes the place of any output or error of the same command, which
            // keeps to one answer a line.
            stdoutText_.clear();
            answer({{"ended", true}, {"time_ms", endTime()}});
            return 0;
        }
        if (!error.empty()) {
            std::fprintf(stderr, "%s\n", error.c_str());
            answer({{"error", error}, {"time_ms", now()}});
        } else if (!stdoutText_.empty()) {
            // What dump or locate left is itself the answer, in place of the plain ok.
            stdoutText_ += "\n";
            std::fwrite(stdoutText_.data(), 1, stdoutText_.size(), out);
            std::fflush(out);
            stdoutText_.clear();
        } else {
            answer({{"ok", true}, {"time_ms", now()}});
        }
    }
}

}  // namespace platform
