#pragma once
#include <cstdint>
#include <cstdio>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class Context;
class Application;
class Canvas;
class CanvasPool;

// Bounds on what a script may ask: they keep a hostile or mistyped line from
// hanging the run, overflowing a time or eating the memory.
inline constexpr std::int64_t kMaxCommandMs = 24LL * 3600 * 1000;  // a day per command
// A drag moves the pointer every frame, which costs more than a frame of
// waiting: a gesture is held to a minute.
inline constexpr std::int64_t kMaxGestureMs = 60 * 1000;
inline constexpr double kMaxStageCoordinate = 100000;
inline constexpr std::size_t kMaxLineLength = 4096;
inline constexpr std::size_t kMaxScriptBytes = 32u << 20;

struct Command {
    int line = 0;
    std::vector<std::string> words;
    // The numeric arguments in the order they appear, parsed by the line check.
    std::vector<double> numbers;
};

// The text with every byte that is not part of well-formed UTF-8, and every
// control character, written as \xNN: fit for a JSON answer and a terminal.
std::string printable(const std::string& text);

// The key names `key` takes, and the list of them as the error shows it.
bool isKeyName(const std::string& name);
const std::string& keyNames();

// Checks one line. True when it is good: *out holds the command, or nothing
// for a blank or '#' line. False with "line N: <what is wrong>" in *error.
bool parseLine(const std::string& text, int line, std::optional<Command>* out, std::string* error);

// Parses a script: one command a line, blank lines and '#' comments
// skipped. On a bad line: nullopt, and "line N: <what is wrong>" in *error.
std::optional<std::vector<Command>> parseScript(const std::string& text, std::string* error);

// Reads and parses a script from a stream, refusing one above kMaxScriptBytes
// or with a line above kMaxLineLength before it has read it all.
std::optional<std::vector<Command>> readScript(std::istream& in, std::string* error);

// Reads one line of at most kMaxLineLength characters (without its newline
// or a trailing CR). A longer one answers tooLong, at once or, with
// skipLongLine, after reading on to its end so that the next line is whole.
enum class LineRead { line, end, tooLong };
LineRead readLine(std::istream& in, std::string& line, bool skipLongLine);

// Runs parsed commands on virtual time against a started app.
class ScriptRunner {
public:
    // Screenshots draw on canvases of the pool, which outlives the context.
    ScriptRunner(Context& ctx, Application& app, CanvasPool& canvases);
    ~ScriptRunner();
    // The exit status: 0 done (or the app ended itself), 3 a failed step
    // (message on stderr).
    int run(const std::vector<Command>& commands);
    // Reads commands one line at a time from in and runs each at once,
    // answering every line with one line of JSON on out. Bad lines and failed
    // steps are answered and the run goes on. Returns 0 when the input
    // ends, on quit, or when the app ends itself.
    int interact(std::istream& in, std::FILE* out);

private:
    bool step(const Command& c, std::string& error);
    // step, with what it throws as its error, and the error printable.
    bool guardedStep(const Command& c, std::string& error);
    void advanceTo(std::int64_t target);
    void advance(std::int64_t ms);
    bool resolve(const std::string& path, std::shared_ptr<class DisplayObject>& out, std::string& error);
    bool centreOf(const std::string& path, double& x, double& y, std::string& error);
    Canvas& canvas();
    std::int64_t endTime() const;

    Context& ctx_;
    Application& app_;
    CanvasPool& canvases_;
    std::int64_t endedAt_ = -1;
    bool active_ = true;
    bool compactDump_ = false;    // interactive answers are one line each
    std::string stdoutText_;      // what "dump -" asked for, written by the caller
};

}  // namespace platform
