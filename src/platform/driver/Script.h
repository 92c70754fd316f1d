#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class Context;
class Application;
class Canvas;

struct Command {
    int line = 0;
    std::vector<std::string> words;
};

// Parses a script: one command a line, blank lines and '#' comments
// skipped. On a bad line: nullopt, and "line N: <what is wrong>" in *error.
std::optional<std::vector<Command>> parseScript(const std::string& text, std::string* error);

// Runs parsed commands on virtual time against a started app.
class ScriptRunner {
public:
    ScriptRunner(Context& ctx, Application& app);
    ~ScriptRunner();
    // The exit status: 0 done (or the app ended itself), 3 a failed step
    // (message on stderr).
    int run(const std::vector<Command>& commands);

private:
    bool step(const Command& c, std::string& error);
    void advanceTo(std::int64_t target);
    void advance(std::int64_t ms);
    bool resolve(const std::string& path, std::shared_ptr<class DisplayObject>& out, std::string& error);
    bool centreOf(const std::string& path, double& x, double& y, std::string& error);
    Canvas& canvas();

    Context& ctx_;
    Application& app_;
    std::unique_ptr<Canvas> canvas_;
    std::int64_t endedAt_ = -1;
    bool active_ = true;
};

}  // namespace platform
