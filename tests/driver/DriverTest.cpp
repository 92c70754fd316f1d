/*
 * Runs the built game as a child process and judges it from outside, by its exit status, its
 * output and the files it leaves. Each run goes through one helper, which feeds a script on stdin
 * and returns status, stdout and stderr. The tests expect 0 for a good run, 1 for assets that
 * cannot be loaded, 2 for a bad command line or script, and 3 for a step that fails while the
 * script runs. State dumps are read back as JSON, and since headless runs follow virtual time,
 * their times are compared exactly.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

struct Outcome {
    // Stays -1 when the child did not exit normally, a value no real exit status can have.
    int status = -1;
    std::string out, err;
};

// Runs the game binary with arguments (shell-quoted by the caller) and an optional script on stdin.
Outcome runPimko(const std::string& args, const std::string& script = "") {
    // Tells apart the runs of this process; the process id in the folder name tells apart test
    // processes running side by side.
    static int n = 0;
    fs::path dir = fs::temp_directory_path() / ("pimko-driver-" + std::to_string(getpid()) + "-" + std::to_string(n++));
    fs::create_directories(dir);
    // The temporary stream closes at the end of the statement, so the script is complete on disk
    // before the child opens it.
    std::ofstream(dir / "script") << script;
    // The shell enters the folder first, so the redirections can use bare names and whatever the
    // game writes to its working directory goes away with the folder. A relative PIMKO_BINARY
    // would be looked up from there too.
    std::string cmd = std::string("cd ") + dir.string() + " && " + PIMKO_BINARY + " " + args + " <script >out 2>err";
    int raw = std::system(cmd.c_str());
    Outcome r;
    // std::system returns a wait status, not an exit code, so it has to be unpacked. When the
    // shell cannot find the binary the result is 127, not -1.
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    auto slurp = [&](const char* f) {
        std::ifstream in(dir / f);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    };
    r.out = slurp("out");
    r.err = slurp("err");
    fs::remove_all(dir);
    return r;
}

// Gives an empty folder, deleting what an earlier call with the same tag left behind. Two calls
// with one tag in one process therefore share a path, and the second wipes the first. The folder
// stays until the caller removes it.
std::string tempDir(const std::string& tag) {
    fs::path d = fs::temp_directory_path() / ("pimko-" + tag + "-" + std::to_string(getpid()));
    fs::remove_all(d);
    fs::create_directories(d);
    return d.string();
}

}  // namespace

// Faults are looked for as substrings, so a case can pin down just the part that matters: for
// 100000x720 only the word "outside", not the limits. The four bad --dpi forms, too small, too
// large, not whole and absent, must all lead to the same message.
TEST(Driver, BadCommandLinesPrintUsageAndExitTwo) {
    struct Case {
        const char* args;
        const char* fault;
    } cases[] = {
        {"--bogus", "unknown option '--bogus'"},
        {"--size 12x", "--size: '12x' is not WxH"},
        {"--size 100000x720", "outside"},
        {"--clock 2026-13-01T00:00:00", "--clock: '2026-13-01T00:00:00'"},
        {"--seed -4", "--seed needs a whole number"},
        {"--script x.txt", "--script needs --headless"},
        {"--headless", "--headless needs --script FILE or --interactive"},
        {"--interactive", "--interactive needs --headless"},
        {"--headless --script - --fullscreen", "--fullscreen is for windowed runs"},
        {"--renderer opengl", "--renderer needs auto, software or accelerated"},
        {"--renderer", "--renderer needs auto, software or accelerated"},
        {"--headless --script - --window", "--window is for windowed runs"},
        {"--window --fullscreen", "--window and --fullscreen exclude each other"},
        {"--dpi 0", "--dpi needs the dots per inch"},
        {"--dpi 2001", "--dpi needs the dots per inch"},
        {"--dpi 1.5e2", "--dpi needs the dots per inch"},
        {"--dpi", "--dpi needs the dots per inch"},
    };
    for (const auto& c : cases) {
        Outcome r = runPimko(c.args);
        EXPECT_EQ(r.status, 2) << c.args;
        EXPECT_NE(r.err.find("usage: pimko"), std::string::npos) << c.args;
        EXPECT_NE(r.err.find(c.fault), std::string::npos) << c.args << "\n" << r.err;
    }
}

TEST(Driver, HelpAndVersionExitZero) {
    Outcome h = runPimko("--help");
    EXPECT_EQ(h.status, 0);
    EXPECT_NE(h.out.find("--headless"), std::string::npos);
    Outcome v = runPimko("--version");
    EXPECT_EQ(v.status, 0);
    // Searching backwards from position 0 can match only at the very start, so this checks how the
    // output begins.
    EXPECT_EQ(v.out.rfind("pimko ", 0), 0u);
}

TEST(Driver, BadScriptLinesNameTheLine) {
    struct Case {
        const char* script;
        const char* message;
    } cases[] = {
        {"wait 10\nfly away\n", "line 2: unknown command 'fly'"},
        {"# c\n\nwait soon\n", "line 3: wait: 'soon' is not a number of milliseconds"},
        {"tap\n", "line 1: tap: expects 1 to 2 arguments, got 0"},
        {"drag ball x 3\n", "line 1: drag: expects PATH DX DY [MS]"},
        {"clock tomorrow\n", "line 1: clock: 'tomorrow'"},
        {"resize 10 10\n", "line 1: resize: expects W H"},
        {"quit now\n", "line 1: quit: expects 0 arguments, got 1"},
        {"key nosuchkey\n", "line 1: key: unknown key 'nosuchkey' (keys: back, left, right, up, down, "},
        {"key\n", "line 1: key: expects 1 argument, got 0"},
        {"key BACK\n", "line 1: key: unknown key 'BACK'"},
        // Bytes that are not UTF-8 are shown escaped, the rest as they are.
        {"wait 10\n\xff\n", "line 2: unknown command '\\xff'"},
        {"key \xc5\x82\xc0\xaf\n", "line 1: key: unknown key '\xc5\x82\\xc0\\xaf'"},
    };
    std::string data = tempDir("badscript");
    for (const auto& c : cases) {
        Outcome r = runPimko("--headless --script - --data-dir " + data, c.script);
        EXPECT_EQ(r.status, 2) << c.script;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.script << "\n" << r.err;
    }
}

// Limits are tried on both sides: a drag of 60000 ms runs and one of 60001 is refused as too long
// for a gesture. A drag of 86400000 ms, exactly a day, still gets the gesture message, while a far
// larger one gets the day message, so the day limit has to be checked first.
TEST(Driver, NumbersAreCheckedOnceAndBounded) {
    // Good ones run (a subnormal is a number like any other); bad ones stop
    // the run before anything ran, naming what is wrong.
    struct Case {
        // May hold several commands when the case is good; a bad case is a single command, so its
        // fault is always in the same line.
        const char* line;
        int status;
        const char* message;
    } cases[] = {
        {"tap 1e-320 5", 0, ""},
        {"down 4.9e-324 -0\nmove 1e-310 1e-310\nup 0 0", 0, ""},
        {"drag intro 1e-320 -2.5e-310 100", 0, ""},
        {"clock +86400000\nclock -86400000\nclock -5\nclock +-5", 0, ""},
        {"tap 1e400 5", 2, "tap: expects PATH or X Y ('1e400' is not a number)"},
        {"move 5 nan", 2, "move: expects X Y as numbers ('nan' is not a number)"},
        {"up inf 5", 2, "up: expects X Y as numbers ('inf' is not a number)"},
        {"down 100001 5", 2, "down: 100001 is off the stage (at most 100000 either way)"},
        {"drag intro 1e300 0", 2, "drag: 1e300 is off the stage"},
        {"wait 9223372036854775807", 2, "wait: 9223372036854775807 ms is more than a day (at most 86400000 ms"},
        {"wait 99999999999999999999", 2, "wait: '99999999999999999999' is not a number of milliseconds"},
        {"wait 86400001", 2, "wait: 86400001 ms is more than a day"},
        {"wait -1", 2, "wait: '-1' is not a number of milliseconds"},
        {"wait 1.5", 2, "wait: '1.5' is not a number of milliseconds"},
        {"until intro alpha 1 86400001", 2, "until: 86400001 ms is more than a day"},
        {"drag intro 10 10 9223372036854775807", 2, "drag: 9223372036854775807 ms is more than a day"},
        // A drag moves the pointer each frame: a gesture is held to a minute.
        {"drag intro 1 1 60000", 0, ""},
        {"drag intro 1 1 60001", 2, "drag: 60001 ms is longer than a gesture (at most 60000 ms)"},
        {"drag intro 1 1 86400000", 2, "drag: 86400000 ms is longer than a gesture"},
        {"key left\nkey a\nkey 7\nkey pagedown", 0, ""},
        {"clock +9223372036854775807", 2, "clock: 9223372036854775807 ms is more than a day"},
        {"clock -9223372036854775808", 2, "clock: -9223372036854775808 ms is more than a day"},
        {"clock ++5", 2, "clock: '++5' is neither"},
        {"clock +", 2, "clock: '+' is neither"},
        {"resize 9223372036854775807 720", 2, "resize: expects W H"},
    };
    std::string data = tempDir("numbers");
    for (const auto& c : cases) {
        Outcome r = runPimko("--headless --script - --data-dir " + data, std::string("wait 100\n") + c.line + "\n");
        EXPECT_EQ(r.status, c.status) << c.line << "\n" << r.err;
        if (c.status != 0) {
            EXPECT_NE(r.err.find(std::string("line 2: ") + c.message), std::string::npos) << c.line << "\n" << r.err;
        }
    }
}

TEST(Driver, ScriptFilesAreBounded) {
    std::string dir = tempDir("scriptfile");
    std::ofstream(dir + "/long.txt") << "wait 10\n# " << std::string(5000, 'x') << "\nwait 10\n";
    {
        // Writes 34816 lines of 1001 bytes, 34850816 in all against the 33554432 of 32 MiB. Each
        // line is far below the length limit, so only the total can be at fault. The block closes
        // the stream, which flushes it before the game reads the file.
        std::ofstream big(dir + "/big.txt");
        std::string blank(1000, ' ');
        for (int i = 0; i < 34 * 1024; ++i) big << blank << '\n';
    }
    struct Case {
        std::string script;
        std::string message;
    } cases[] = {
        {dir, "cannot read script " + dir + ": it is a folder"},
        {dir + "/none.txt", "cannot read script " + dir + "/none.txt"},
        {dir + "/long.txt", dir + "/long.txt: line 2: longer than 4096 characters"},
        {dir + "/big.txt", dir + "/big.txt: the script is larger than 32 MiB"},
        // Endless input without a line end stops at the first line's limit.
        {"/dev/zero", "/dev/zero: line 1: longer than 4096 characters"},
    };
    for (const auto& c : cases) {
        // The script is given by path here, so the messages carry the file's name, and nothing
        // arrives on stdin.
        Outcome r = runPimko("--headless --data-dir " + dir + " --script " + c.script);
        EXPECT_EQ(r.status, 2) << c.script;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.script << "\n" << r.err;
    }
    fs::remove_all(dir);
}

// These scripts are well formed, so they pass the check made before the run and fail only when the
// step is carried out, hence 3 and not 2.
TEST(Driver, FailedStepsExitThree) {
    std::string data = tempDir("failstep");
    // The message has to name both the part that was not found and the whole path; tap and dump
    // are held to the same wording.
    Outcome missing = runPimko("--headless --script - --data-dir " + data, "wait 9400\ntap home_screen.nose\n");
    EXPECT_EQ(missing.status, 3);
    EXPECT_NE(missing.err.find("line 2: no object 'nose' in home_screen.nose"), std::string::npos) << missing.err;
    Outcome sub = runPimko("--headless --script - --data-dir " + data, "wait 9400\ndump - home_screen.nose\n");
    EXPECT_EQ(sub.status, 3);
    EXPECT_NE(sub.err.find("line 2: no object 'nose' in home_screen.nose"), std::string::npos) << sub.err;
    // Waits for a value that is not expected to come, so the step has to give up after its 300 ms
    // and say where alpha stands.
    Outcome until = runPimko("--headless --script - --data-dir " + data, "wait 100\nuntil intro alpha 7 300\n");
    EXPECT_EQ(until.status, 3);
    EXPECT_NE(until.err.find("line 2: until: intro alpha is"), std::string::npos) << until.err;
}

// A write that fails is a failed step, in a script and in interactive mode.
TEST(Driver, FailedWritesAreErrors) {
    // The targets fail at different points. On Linux /dev/full opens normally and refuses the
    // data, while a folder or a path with a missing parent already fails to open. The system's own
    // reason has to reach the screenshot message in each case.
    std::string dir = tempDir("writes");
    struct Case {
        std::string command, message;
    } cases[] = {
        {"screenshot /dev/full", "screenshot: cannot write /dev/full: No space left on device"},
        {"screenshot /proc/self/mem", "screenshot: cannot write /proc/self/mem: Input/output error"},
        {"screenshot " + dir, "screenshot: cannot write " + dir + ": Is a directory"},
        {"screenshot " + dir + "/none/shot.png", "screenshot: cannot write " + dir + "/none/shot.png: No such file or directory"},
        {"dump /dev/full", "dump: cannot write /dev/full"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        Outcome script = runPimko("--headless --script - --data-dir " + dir, "wait 100\n" + c.command + "\n");
        EXPECT_EQ(script.status, 3);
        EXPECT_NE(script.err.find("line 2: " + c.message), std::string::npos) << script.err;
        // The same failure in interactive mode is only an answer: the run carries on with the next
        // command and ends with 0.
        Outcome live = runPimko("--headless --interactive --data-dir " + dir, "wait 100\n" + c.command + "\nwait 5\n");
        EXPECT_EQ(live.status, 0);
        std::istringstream answers(live.out);
        std::string first, second, third;
        // Three commands give three answers, one per line; the first belongs to the opening wait
        // and is not examined.
        std::getline(answers, first), std::getline(answers, second), std::getline(answers, third);
        EXPECT_EQ(nlohmann::json::parse(second), (nlohmann::json{{"error", "line 2: " + c.message}, {"time_ms", 100}}))
            << second;
        // The failed write took no virtual time, so the clock goes from 100 to 105 ms with the
        // last wait.
        EXPECT_EQ(nlohmann::json::parse(third), (nlohmann::json{{"ok", true}, {"time_ms", 105}}));
    }
    // A good one is written whole.
    Outcome good = runPimko("--headless --script - --data-dir " + dir, "wait 100\nscreenshot " + dir + "/a.png\n");
    EXPECT_EQ(good.status, 0) << good.err;
    std::ifstream png(dir + "/a.png", std::ios::binary);
    std::string head(8, '\0');
    ASSERT_TRUE(png.read(head.data(), 8));
    // The fixed eight bytes that open every PNG file. They include both kinds of line end, so the
    // file is read in binary mode.
    EXPECT_EQ(head, "\x89PNG\r\n\x1a\n");
    // Well beyond the signature and header, so picture data must have followed them.
    EXPECT_GT(fs::file_size(dir + "/a.png"), 1000u);
    fs::remove_all(dir);
}

// Whatever bytes a line holds, it gets one JSON answer and the run goes on;
// what is not UTF-8 (and control characters) shows as \xNN.
TEST(Driver, InteractiveAnswersEveryLineWhateverItsBytes) {
    std::string dir = tempDir("bytes");
    struct Case {
        // A std::string and not a C string because one line contains a zero byte; that case passes
        // its length, 4, or the text would end after the n.
        std::string line, error;  // error empty: answered ok
    } cases[] = {
        {"\xff", "unknown command '\\xff'"},
        {"wait \xff", "wait: '\\xff' is not a number of milliseconds"},
        {"tap \xfe.nose", "no object '\\xfe' in \\xfe.nose"},
        {"\xc3\x28", "unknown command '\\xc3('"},                        // a lead byte without its follower
        {"\xc0\xaf", "unknown command '\\xc0\\xaf'"},                   // overlong '/'
        {"\xed\xa0\x80", "unknown command '\\xed\\xa0\\x80'"},         // a surrogate
        {"\xf4\x90\x80\x80", "unknown command '\\xf4\\x90\\x80\\x80'"},  // above U+10FFFF
        {"go\xe2\x82", "unknown command 'go\\xe2\\x82'"},               // cut short at the end
        {std::string("n\0ul", 4), "unknown command 'n\\x00ul'"},
        {"bell\x07", "unknown command 'bell\\x07'"},
        {"\xc5\xbc\xc3\xb3\xc5\x82w", "unknown command '\xc5\xbc\xc3\xb3\xc5\x82w'"},  // good UTF-8 stays
        {"until intro \xff 1 100", "no object 'intro' in intro"},
        {"dump " + dir + "/\xff.json", ""},  // a file name is bytes, not text
        {"wait 10", ""},
    };
    std::string script;
    // One case is one line, which is what ties the answers to the table by position and makes the
    // reported line number the index plus one.
    for (const Case& c : cases) script += c.line + "\n";
    Outcome r = runPimko("--headless --interactive --data-dir " + dir, script);
    EXPECT_EQ(r.status, 0) << r.err;
    std::istringstream answers(r.out);
    std::string line;
    std::size_t n = 0;
    for (; std::getline(answers, line); ++n) {
        // Stops at a surplus answer before it can index past the end of the table; the count after
        // the loop catches answers that are too few.
        ASSERT_LT(n, std::size(cases)) << line;
        SCOPED_TRACE(cases[n].line);
        // The parser throws on text that is not valid UTF-8, so a raw bad byte let through into an
        // answer fails the test here.
        nlohmann::json a = nlohmann::json::parse(line);
        if (cases[n].error.empty()) {
            EXPECT_EQ(a["ok"], true) << line;
        } else {
            EXPECT_EQ(a["error"], "line " + std::to_string(n + 1) + ": " + cases[n].error);
        }
    }
    EXPECT_EQ(n, std::size(cases));
    // The name on disk must contain the byte 0xff itself, not the escaped form that messages use.
    EXPECT_TRUE(fs::exists(dir + "/\xff.json"));
    fs::remove_all(dir);
}

// A long run keeps the recent sound requests, not all of them: each trip to
// the background and back stops the groups and starts the loop again.
TEST(Driver, SoundLogKeepsARecentWindow) {
    std::string data = tempDir("soundlog");
    // Makes the given number of trips in one run and returns the sound part of the final dump, or
    // null if the run failed, which the assertion on both results then catches. The clock is set
    // to noon, and the loop expected back is loop_day.
    auto run = [&](int trips) {
        std::string script = "wait 9400\n";
        // One trip takes 80 ms: 40 away and 40 after the return.
        for (int i = 0; i < trips; ++i) script += "deactivate\nwait 40\nactivate\nwait 40\n";
        Outcome r = runPimko("--headless --script - --data-dir " + data + " --clock 2026-12-23T12:00:00",
                             script + "dump -\n");
        EXPECT_EQ(r.status, 0) << r.err;
        return r.status == 0 ? nlohmann::json::parse(r.out)["sound"] : nlohmann::json();
    };
    nlohmann::json some = run(100), more = run(200);
    ASSERT_TRUE(some.is_object() && more.is_object());
    for (const auto& s : {some, more}) {
        EXPECT_EQ(s["log"].size(), 256u);
        EXPECT_EQ(s["log_window"], 256);
        // The newest last: the loop started again at the last return.
        EXPECT_EQ(s["log"].back()["action"], "loop");
        EXPECT_EQ(s["log"].back()["id"], "loop_day");
        // Equal times are allowed, since one trip can make several requests at the same instant.
        for (std::size_t i = 1; i < s["log"].size(); ++i) EXPECT_LE(s["log"][i - 1]["t"], s["log"][i]["t"]);
    }
    // The last return comes 40 ms before the end of the last trip: 9400 + 8000 - 40 = 17360 ms for
    // 100 trips, and 25360 ms for the 200 below.
    EXPECT_EQ(some["log"].back()["t"], 9400 + 100 * 80 - 40);
    EXPECT_EQ(more["log"].back()["t"], 9400 + 200 * 80 - 40);
    // As many more left out as the longer run made more requests.
    std::uint64_t perTrip = (more["log_dropped"].get<std::uint64_t>() - some["log_dropped"].get<std::uint64_t>()) / 100;
    // At least the stop and the new loop of each trip.
    EXPECT_GE(perTrip, 2u);
    // The division above drops any remainder, so this holds only if the extra 100 trips made a
    // whole number of requests each. A difference of 250 would give 2 per trip and fail, as 200 is
    // not 250.
    EXPECT_EQ(more["log_dropped"].get<std::uint64_t>() - some["log_dropped"].get<std::uint64_t>(), perTrip * 100);
}

TEST(Driver, LocateGivesThePointThatATapByPathPresses) {
    std::string data = tempDir("locate");
    const std::string button = "home_screen.centered_buttons.btn_catcher";
    // Uses a stage of another shape than the 1280x720 seen in the startup test, so a point given
    // in the wrong coordinates is more likely to miss.
    Outcome where = runPimko("--headless --script - --data-dir " + data + " --size 1024x768",
                             "wait 10500\nlocate " + button + "\n");
    ASSERT_EQ(where.status, 0) << where.err;
    nlohmann::json p = nlohmann::json::parse(where.out);
    double x = p["x"].get<double>(), y = p["y"].get<double>();
    EXPECT_TRUE(x > 0 && x < 1024 && y > 0 && y < 768) << where.out;
    // A tap at that point opens the same screen as a tap on the button.
    auto current = [&](const std::string& tap) {
        // Starts the game anew for each tap, so the second one is not made on a screen the first
        // has already opened. The 3000 ms leave time for the change of screen.
        Outcome r = runPimko("--headless --script - --data-dir " + data + " --size 1024x768",
                             "wait 10500\n" + tap + "\nwait 3000\ndump -\n");
        EXPECT_EQ(r.status, 0) << r.err;
        // dump() keeps the JSON quotes, which is why the expected names below are written with
        // quotes inside raw strings.
        return r.status == 0 ? nlohmann::json::parse(r.out)["app"]["current"].dump() : std::string();
    };
    EXPECT_EQ(current("tap " + button), R"("catcher_screen")");
    // std::to_string keeps six decimals, so the point may differ from the printed one by a tiny
    // rounding.
    EXPECT_EQ(current("tap " + std::to_string(x) + " " + std::to_string(y)), R"("catcher_screen")");
    Outcome missing = runPimko("--headless --script - --data-dir " + data, "locate nothing.here\n");
    // An unknown path is a failed step, not a fault in the script.
    EXPECT_EQ(missing.status, 3);
}

TEST(Driver, MissingAssetNamesItAndWhereItLooked) {
    std::string assets = tempDir("noassets");
    // The folder for pictures exists but is empty, and there is none for sounds or fonts. All
    // three kinds have to be reported in one run, so loading may not stop at the first gap.
    fs::create_directories(fs::path(assets) / "symbols");
    Outcome r = runPimko("--headless --script - --assets " + assets + " --data-dir " + assets, "wait 10\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("missing asset: background_day (looked for " + assets + "/symbols/background_day.svg"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("missing asset: sound loop_day (tried " + assets + "/sounds/loop_day.ogg"), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("missing asset: font Comfortaa-Bold"), std::string::npos) << r.err;
}

// The @ in a fault stands for the assets folder, whose path is known only once the case runs.
TEST(Driver, AnAssetThatCannotBeDecodedIsNamed) {
    struct Case {
        const char* file;
        const char* content;
        const char* fault;
    } cases[] = {
        {"sounds/zle.wav", "RIFF, but not really", "missing asset: sound zle (cannot decode @/sounds/zle.wav)"},
        {"fonts/Comfortaa-Bold.ttf", "", "missing asset: font Comfortaa-Bold (cannot read @/fonts/Comfortaa-Bold.ttf"},
        {"fonts/Andika-Bold.ttf", "not a font at all", "missing asset: font Andika-Bold (cannot read @/fonts/Andika-Bold.ttf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::string assets = tempDir("badasset");
        // Starts from a full copy and spoils one file, so nothing else can be the cause. tempDir()
        // has emptied the folder, which removes the file spoiled by the case before.
        fs::copy(PIMKO_ASSET_DIR, assets, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        // Truncates the file first; with empty content this leaves a font of zero bytes.
        std::ofstream(fs::path(assets) / c.file, std::ios::trunc) << c.content;
        Outcome r = runPimko("--headless --script - --assets " + assets + " --data-dir " + assets, "wait 10\n");
        EXPECT_EQ(r.status, 1) << r.err;
        std::string fault = c.fault;
        fault.replace(fault.find('@'), 1, assets);
        EXPECT_NE(r.err.find(fault), std::string::npos) << r.err;
    }
}

// Each screenshot is the stage as it is then, whatever the sizes before it.
TEST(Driver, ScreenshotsTakeTheStageSizeOfTheirMoment) {
    std::string work = tempDir("shots");
    // The sizes go up and down and end on the one they began with, so a picture buffer kept from
    // an earlier, larger size would show.
    struct Shot {
        int w, h;
    } shots[] = {{1280, 720}, {800, 480}, {2048, 1536}, {1024, 768}, {1280, 720}};
    std::string script = "wait 9500\n";
    for (std::size_t i = 0; i < std::size(shots); ++i)
        script += "resize " + std::to_string(shots[i].w) + " " + std::to_string(shots[i].h) + "\nscreenshot " +
                  work + "/shot-" + std::to_string(i) + ".png\n";
    Outcome r = runPimko("--headless --script - --data-dir " + work, script);
    ASSERT_EQ(r.status, 0) << r.err;
    for (std::size_t i = 0; i < std::size(shots); ++i) {
        SCOPED_TRACE(i);
        // A PNG's header gives its width and height at bytes 16 and 20, big-endian.
        std::ifstream png(work + "/shot-" + std::to_string(i) + ".png", std::ios::binary);
        // 24 bytes reach just past the height: 8 of signature, 8 of chunk length and type, then 4
        // each for width and height. Unsigned bytes keep values above 127 from turning negative in
        // the shifts.
        std::array<unsigned char, 24> head{};
        ASSERT_TRUE(png.read(reinterpret_cast<char*>(head.data()), head.size()));
        // For a width of 1280 the bytes are 0, 0, 5, 0, and 5 << 8 gives 1280.
        auto be = [&](int at) { return head[at] << 24 | head[at + 1] << 16 | head[at + 2] << 8 | head[at + 3]; };
        EXPECT_EQ(be(16), shots[i].w);
        EXPECT_EQ(be(20), shots[i].h);
    }
}

TEST(Driver, BackKeyEndsTheAppAndSkipsTheRest) {
    std::string data = tempDir("back");
    Outcome r = runPimko("--headless --script - --data-dir " + data, "wait 9400\nkey back\nfly away\n");
    // The script is checked before it runs.
    EXPECT_EQ(r.status, 2);
    // The last line is well formed but names an object that is not there, which would end the run
    // with 3 if it were reached. Status 0 shows that it was skipped.
    r = runPimko("--headless --script - --data-dir " + data, "wait 9400\nkey back\ntap nothing.here\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("app ended at 9400 ms"), std::string::npos) << r.out;
}

TEST(Driver, DumpOfASubtreeKeepsTheRestOfTheState) {
    std::string data = tempDir("subtree");
    Outcome r = runPimko("--headless --script - --data-dir " + data,
                         "wait 9400\ndump - home_screen.centered_buttons\ndump -\n");
    ASSERT_EQ(r.status, 0) << r.err;
    // Two documents, one after the other.
    std::istringstream in(r.out);
    // Extraction from a stream takes one JSON document and leaves the rest, so the two dumps can
    // be read in turn.
    nlohmann::json sub, whole;
    in >> sub >> whole;
    EXPECT_EQ(sub["tree"]["name"], "centered_buttons");
    EXPECT_EQ(sub["app"], whole["app"]);
    EXPECT_EQ(sub["store"], whole["store"]);
    // Looks for the same node in the full dump, two levels down. It stays null if it is not found,
    // and the comparison then fails.
    nlohmann::json fromWhole;
    for (auto& c : whole["tree"]["children"])
        if (c["name"] == "home_screen")
            for (auto& k : c["children"])
                if (k["name"] == "centered_buttons") fromWhole = k;
    EXPECT_EQ(sub["tree"], fromWhole);
    // Rules out a match between two nodes without content.
    EXPECT_GT(sub["tree"]["children"].size(), 0u);
}

TEST(Driver, ScriptRunDumpsDocumentedState) {
    std::string out = tempDir("startup");
    std::ifstream in(std::string(PIMKO_TEST_DIR) + "/scenarios/startup.txt");
    std::stringstream ss;
    ss << in.rdbuf();
    std::string script = ss.str();
    // Puts the output folder in place of each ${OUT}. The search starts from the beginning every
    // time, so it ends only because the folder's path does not contain the placeholder.
    for (std::size_t p; (p = script.find("${OUT}")) != std::string::npos;) script.replace(p, 6, out);
    // The clock starts ten seconds before 19:00, so the dump at 9.4 s falls just short of the
    // hour.
    Outcome r = runPimko("--headless --script - --data-dir " + out + " --clock 2026-12-23T18:59:50", script);
    ASSERT_EQ(r.status, 0) << r.err;
    // At 1 s and 9.4 s the credits' plain backdrop covers the stage.
    for (const char* shot : {"credits-1.0.png", "home-9.4.png"}) ASSERT_TRUE(fs::exists(fs::path(out) / shot)) << shot;
    // A plain picture compresses to very little, so more than 10000 bytes is taken as a sign that
    // the scene was drawn.
    for (const char* shot : {"credits-2.5.png", "credits-7.0.png", "home-11.0.png"}) {
        ASSERT_TRUE(fs::exists(fs::path(out) / shot)) << shot;
        EXPECT_GT(fs::file_size(fs::path(out) / shot), 10000u) << shot;
    }

    std::ifstream dumpFile(fs::path(out) / "home.json");
    nlohmann::json d = nlohmann::json::parse(dumpFile);
    EXPECT_EQ(d["time_ms"], 9400);
    // 9400 * 30 / 1000 = 282, and frame 282 is due at exactly 9400 ms, so the frame falling on the
    // instant of the dump must be counted.
    EXPECT_EQ(d["frame"].get<int>(), 9400 * 30 / 1000);
    // 18:59:50 plus 9.4 s, with the fraction dropped.
    EXPECT_EQ(d["clock"], "2026-12-23T18:59:59");
    EXPECT_EQ(d["stage"], (nlohmann::json{{"width", 1280}, {"height", 720}}));
    EXPECT_EQ(d["config"], (nlohmann::json{{"SCALE_RATIO", 1},
                                           {"CURRENT_DAYTIME", 0},
                                           {"DEVICE", "tablet"},
                                           {"CAN_PLAY_BG_SOUND", true},
                                           {"CAN_PLAY_GAME_SOUND", true}}));
    EXPECT_EQ(d["app"]["current"], "home_screen");
    EXPECT_EQ(d["app"]["animating"], false);
    EXPECT_EQ(d["app"]["history"], nlohmann::json::array());
    EXPECT_EQ(d["app"]["ended"], false);
    EXPECT_EQ(d["popup"], (nlohmann::json{{"visible", false}, {"busy", false}, {"text", nullptr}, {"content", nullptr}}));
    EXPECT_EQ(d["screens"]["home_screen"]["state"], "menu");
    EXPECT_EQ(d["screens"]["jumper_screen"]["state"], "hidden");
    EXPECT_EQ(d["store"]["catcher"], 0);
    // Must stop the test here, because the lines below read the first entry.
    ASSERT_GE(d["sound"]["log"].size(), 1u);
    EXPECT_EQ(d["sound"]["log"][0]["id"], "loop_day");
    EXPECT_EQ(d["sound"]["log"][0]["action"], "loop");
    EXPECT_EQ(d["sound"]["log"][0]["volume"], 0.4);
    EXPECT_EQ(d["sound"]["log_window"], 256);
    EXPECT_EQ(d["sound"]["log_dropped"], 0);
    EXPECT_EQ(d["sound"]["playing"], (nlohmann::json::array({{{"group", "app"}, {"id", "loop_day"}, {"volume", 0.4}}})));
    const auto& tree = d["tree"];
    EXPECT_EQ(tree["class"], "PimkoMain");
    EXPECT_EQ(tree["frame"], 5);
    // Searches only the direct children of the root and returns null for a missing name, which the
    // first loop below relies on.
    auto child = [&](const std::string& name) {
        for (auto& c : tree["children"])
            if (c["name"] == name) return c;
        return nlohmann::json();
    };
    for (const char* n : {"bg", "home_screen", "catcher_screen", "memory_screen", "jumper_screen", "popup", "intro"})
        EXPECT_FALSE(child(n).is_null()) << n;
    for (const char* key : {"name", "class", "visible", "alpha", "x", "y", "scaleX", "scaleY", "rotation", "width",
                            "height", "frame", "label", "text", "children"})
        EXPECT_TRUE(child("home_screen").contains(key)) << key;
}

// The density given on the command line reaches the game: the gear, drawn
// 110 px wide at 1280x720, takes presses on 1.5 cm where that is more.
TEST(Driver, DpiSetsTheFingerSizedHitAreas) {
    std::string data = tempDir("dpi");
    struct Case {
        int dpi;  // 0: not given
        // At 160 dpi, 1.5 cm is 160 / 2.54 * 1.5 = 94.5 px, less than the gear, so 110 stays. At
        // 294 and 405 dpi it is about 173.6 and 239.2 px, and the hit area has to grow to that.
        double side;
    } cases[] = {{0, 110}, {160, 110}, {294, 294 / 2.54 * 1.5}, {405, 405 / 2.54 * 1.5}};
    for (const auto& c : cases) {
        std::string args = "--headless --script - --data-dir " + data + " --clock 2026-12-23T12:00:00";
        // With 0 the option is left out altogether, which tests the default; passing it as a value
        // would be refused.
        if (c.dpi) args += " --dpi " + std::to_string(c.dpi);
        Outcome r = runPimko(args, "wait 10500\ndump - home_screen.btn_settings\n");
        ASSERT_EQ(r.status, 0) << r.err;
        // The area that takes presses, as the dump reports it, not the drawn size of the gear.
        nlohmann::json hit = nlohmann::json::parse(r.out)["tree"]["hit"];
        EXPECT_NEAR(hit["width"].get<double>(), c.side, 0.01) << c.dpi;
        EXPECT_NEAR(hit["height"].get<double>(), c.side, 0.01) << c.dpi;
    }
}
