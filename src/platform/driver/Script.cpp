#include "platform/driver/Script.h"

#include <charconv>
#include <cmath>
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

bool isInt(const std::string& s, std::int64_t& v) {
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    return ec == std::errc() && p == s.data() + s.size();
}

bool isNumber(const std::string& s, double& v) {
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    return ec == std::errc() && p == s.data() + s.size() && std::isfinite(v);
}

std::vector<std::string> split(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> w;
    std::string s;
    while (in >> s) w.push_back(s);
    return w;
}

// Checks a command's shape; empty when it is good.
std::string check(const std::vector<std::string>& w) {
    const std::string& c = w[0];
    std::size_t n = w.size() - 1;
    std::int64_t i;
    double d;
    auto argc = [&](std::size_t lo, std::size_t hi) -> std::string {
        if (n < lo || n > hi) {
            return c + ": expects " +
                   (lo == hi ? std::to_string(lo) : std::to_string(lo) + " to " + std::to_string(hi)) +
                   " argument" + (hi == 1 ? "" : "s") + ", got " + std::to_string(n);
        }
        return "";
    };
    std::string e;
    if (c == "wait") {
        if (!(e = argc(1, 1)).empty()) return e;
        if (!isInt(w[1], i) || i < 0) return "wait: '" + w[1] + "' is not a number of milliseconds";
    } else if (c == "until") {
        if (!(e = argc(3, 4)).empty()) return e;
        if (n == 4 && (!isInt(w[4], i) || i < 0)) return "until: '" + w[4] + "' is not a number of milliseconds";
    } else if (c == "tap") {
        if (!(e = argc(1, 2)).empty()) return e;
        if (n == 2 && (!isNumber(w[1], d) || !isNumber(w[2], d))) return "tap: expects PATH or X Y";
    } else if (c == "down" || c == "move" || c == "up") {
        if (!(e = argc(2, 2)).empty()) return e;
        if (!isNumber(w[1], d) || !isNumber(w[2], d)) return c + ": expects X Y as numbers";
    } else if (c == "drag") {
        if (!(e = argc(3, 4)).empty()) return e;
        if (!isNumber(w[2], d) || !isNumber(w[3], d)) return "drag: expects PATH DX DY [MS]";
        if (n == 4 && (!isInt(w[4], i) || i < 0)) return "drag: '" + w[4] + "' is not a number of milliseconds";
    } else if (c == "key") {
        if (!(e = argc(1, 1)).empty()) return e;
    } else if (c == "deactivate" || c == "activate" || c == "quit") {
        if (!(e = argc(0, 0)).empty()) return e;
    } else if (c == "clock") {
        if (!(e = argc(1, 1)).empty()) return e;
        const std::string& v = w[1];
        bool rel = !v.empty() && (v[0] == '+' || v[0] == '-');
        if (rel ? !isInt(v[0] == '+' ? v.substr(1) : v, i) : !DeviceClock::parseLocalIso(v))
            return "clock: '" + v + "' is neither YYYY-MM-DDTHH:MM:SS nor +MS";
    } else if (c == "resize") {
        if (!(e = argc(2, 2)).empty()) return e;
        std::int64_t h;
        if (!isInt(w[1], i) || !isInt(w[2], h) || i < 160 || h < 90 || i > 8192 || h > 8192)
            return "resize: expects W H from 160 90 to 8192 8192";
    } else if (c == "screenshot" || c == "dump") {
        if (!(e = argc(1, 1)).empty()) return e;
    } else {
        return "unknown command '" + c + "'";
    }
    return "";
}

}  // namespace

std::optional<std::vector<Command>> parseScript(const std::string& text, std::string* error) {
    std::vector<Command> out;
    std::istringstream in(text);
    std::string line;
    int n = 0;
    while (std::getline(in, line)) {
        ++n;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        auto w = split(line);
        if (w.empty() || w[0][0] == '#') continue;
        std::string e = check(w);
        if (!e.empty()) {
            if (error) *error = "line " + std::to_string(n) + ": " + e;
            return std::nullopt;
        }
        out.push_back(Command{n, std::move(w)});
    }
    return out;
}

ScriptRunner::ScriptRunner(Context& ctx, Application& app) : ctx_(ctx), app_(app) {
    auto previous = ctx_.onExitRequest;
    ctx_.onExitRequest = [this, previous] {
        if (endedAt_ < 0) endedAt_ = ctx_.scheduler().now();
        if (previous) previous();
    };
}

ScriptRunner::~ScriptRunner() = default;

Canvas& ScriptRunner::canvas() {
    int w = ctx_.stage().stageWidth(), h = ctx_.stage().stageHeight();
    if (!canvas_ || canvas_->width() != w || canvas_->height() != h) canvas_ = std::make_unique<Canvas>(w, h);
    return *canvas_;
}

void ScriptRunner::advanceTo(std::int64_t target) {
    auto& s = ctx_.scheduler();
    // Frame by frame, so that an app that ends itself stops the clock there.
    while (s.now() < target && !ctx_.exitRequested()) {
        std::int64_t next = std::min(target, Scheduler::frameTime(s.frameCount() + 1));
        s.advance(next - s.now());
        if (SoundLibrary* snd = ctx_.sound()) snd->update();
    }
}

void ScriptRunner::advance(std::int64_t ms) { advanceTo(ctx_.scheduler().now() + ms); }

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
    Rect b = o->globalMatrix().apply(o->localBounds());
    x = b.x + b.w / 2;
    y = b.y + b.h / 2;
    return true;
}

bool ScriptRunner::step(const Command& cmd, std::string& error) {
    const auto& w = cmd.words;
    const std::string& c = w[0];
    auto& stage = ctx_.stage();
    auto num = [](const std::string& s) { return std::stod(s); };
    auto ms = [](const std::string& s) { return static_cast<std::int64_t>(std::stoll(s)); };
    if (c == "wait") {
        advance(ms(w[1]));
    } else if (c == "until") {
        std::int64_t limit = w.size() > 4 ? ms(w[4]) : 30000;
        std::int64_t start = ctx_.scheduler().now();
        for (;;) {
            std::shared_ptr<DisplayObject> o;
            if (!resolve(w[1], o, error)) return false;
            nlohmann::json entry = dumpEntry(*o);
            std::string have = entry.contains(w[2]) ? (entry[w[2]].is_string() ? entry[w[2]].get<std::string>()
                                                                                : entry[w[2]].dump())
                                                    : "(no such field)";
            if (have == w[3]) break;
            if (ctx_.scheduler().now() - start >= limit || ctx_.exitRequested()) {
                error = "until: " + w[1] + " " + w[2] + " is " + have + ", not " + w[3] + " after " +
                        std::to_string(ctx_.scheduler().now() - start) + " ms";
                return false;
            }
            advanceTo(Scheduler::frameTime(ctx_.scheduler().frameCount() + 1));
        }
    } else if (c == "tap") {
        double x, y;
        if (w.size() == 3) {
            x = num(w[1]), y = num(w[2]);
        } else if (!centreOf(w[1], x, y, error)) {
            return false;
        }
        stage.pointerDown(x, y);
        advance(50);
        if (!ctx_.exitRequested()) stage.pointerUp(x, y);
    } else if (c == "down") {
        stage.pointerDown(num(w[1]), num(w[2]));
    } else if (c == "move") {
        stage.pointerMove(num(w[1]), num(w[2]));
    } else if (c == "up") {
        stage.pointerUp(num(w[1]), num(w[2]));
    } else if (c == "drag") {
        double x, y;
        if (!centreOf(w[1], x, y, error)) return false;
        double dx = num(w[2]), dy = num(w[3]);
        std::int64_t total = w.size() > 4 ? ms(w[4]) : 300;
        int steps = std::max<int>(1, static_cast<int>(std::lround(total * Scheduler::kFrameRate / 1000.0)));
        stage.pointerDown(x, y);
        for (int i = 1; i <= steps && !ctx_.exitRequested(); ++i) {
            advanceTo(Scheduler::frameTime(ctx_.scheduler().frameCount() + 1));
            stage.pointerMove(x + dx * i / steps, y + dy * i / steps);
        }
        if (!ctx_.exitRequested()) stage.pointerUp(x + dx, y + dy);
    } else if (c == "key") {
        // The platform's own back action ends the app unless a listener took it.
        std::string key = w[1];
        bool prevented = stage.keyDown(key);
        stage.keyUp(key);
        if (key == "back" && !prevented) ctx_.requestExit();
    } else if (c == "deactivate" || c == "activate") {
        bool activate = c == "activate";
        if (activate != active_) {
            active_ = activate;
            Event e(activate ? events::ACTIVATE : events::DEACTIVATE);
            stage.dispatchEvent(e);
        }
    } else if (c == "clock") {
        const std::string& v = w[1];
        if (v[0] == '+' || v[0] == '-')
            ctx_.clock().moveBy(ms(v[0] == '+' ? v.substr(1) : v));
        else
            ctx_.clock().setLocalIso(v);
    } else if (c == "resize") {
        stage.resize(static_cast<int>(ms(w[1])), static_cast<int>(ms(w[2])));
    } else if (c == "screenshot") {
        Canvas& cv = canvas();
        if (!cv.ok()) {
            error = "screenshot: no software renderer: " + std::string(SDL_GetError());
            return false;
        }
        renderStage(stage, cv.renderer());
        std::string why;
        if (!cv.savePng(w[1], &why)) {
            error = "screenshot: cannot write " + w[1] + ": " + why;
            return false;
        }
    } else if (c == "dump") {
        std::string text = dumpState(ctx_, app_).dump(2) + "\n";
        if (w[1] == "-") {
            std::cout << text << std::flush;
        } else {
            std::ofstream out(w[1], std::ios::binary);
            out << text;
            out.close();
            if (!out) {
                error = "dump: cannot write " + w[1];
                return false;
            }
        }
    }
    return true;
}

int ScriptRunner::run(const std::vector<Command>& commands) {
    for (const Command& cmd : commands) {
        if (cmd.words[0] == "quit") break;
        std::string error;
        bool ok = step(cmd, error);
        if (ctx_.exitRequested()) {
            std::cout << "app ended at " << (endedAt_ >= 0 ? endedAt_ : ctx_.scheduler().now()) << " ms" << std::endl;
            return 0;
        }
        if (!ok) {
            std::fprintf(stderr, "line %d: %s\n", cmd.line, error.c_str());
            return 3;
        }
    }
    return 0;
}

}  // namespace platform
