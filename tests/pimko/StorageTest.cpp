#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "pimko/Config.h"
#include "pimko/utils/Storage.h"
#include "platform/Context.h"
#include "platform/store/KeyValueStore.h"

namespace fs = std::filesystem;
using nlohmann::json;
using pimko::Config;
using pimko::Storage;

namespace {

const std::vector<std::string> kGames = {"catcher", "tickler", "jumper", "memory"};
const std::string kStamp = "tickler_timestamp";

fs::path freshDir() {
    static int n = 0;
    fs::path d = fs::temp_directory_path() / ("pimko-storage-" + std::to_string(::getpid()) + "-" + std::to_string(n++));
    fs::remove_all(d);
    fs::create_directories(d);
    return d;
}

class StorageTest : public ::testing::Test {
protected:
    ~StorageTest() override { fs::remove_all(dir); }
    void TearDown() override {
        Storage::release();
        Config::reset();
    }

    fs::path file() const { return dir / (Config::STORAGE_NAME + ".json"); }
    json stored() const { return platform::KeyValueStore::readFile(file()); }
    std::int64_t now() { return ctx.clock().epochMs(); }

    void writeText(const std::string& text) {
        std::ofstream out(file(), std::ios::trunc);
        out << text;
        out.close();
        ASSERT_TRUE(out);
    }
    // A record as the app left it, with its last tickle write `msAgo` before now.
    void writeRecord(double tickler, std::int64_t msAgo = 0) {
        writeText(json{{"catcher", 0.25}, {"tickler", tickler}, {"jumper", 0.5}, {"memory", 0.75},
                       {kStamp, static_cast<double>(now() - msAgo)}}
                      .dump());
    }
    // Restarts the app against whatever the record file holds.
    json& restart() {
        Storage::release();
        return Storage::acquire();
    }
    // While it exists, no write-out can succeed: the temp file cannot be created.
    fs::path blocker() const { return fs::path(file().string() + ".tmp-" + std::to_string(::getpid())); }

    fs::path dir = freshDir();
    platform::Context ctx{platform::Context::Options{PIMKO_ASSET_DIR, dir, 1280, 720, 1}};
};

TEST_F(StorageTest, FirstStartCreatesTheFiveEntriesAndNothingElse) {
    json& record = Storage::acquire();
    EXPECT_EQ(&record, &Storage::_get());
    const json onDisk = stored();
    ASSERT_TRUE(onDisk.is_object()) << onDisk;
    EXPECT_EQ(onDisk.size(), 5u) << onDisk;  // no self-referring "pimko" entry
    EXPECT_FALSE(onDisk.contains("pimko"));
    for (const auto& k : kGames) EXPECT_EQ(onDisk.value(k, -1.0), 0.0) << k;
    EXPECT_EQ(onDisk.value(kStamp, -1.0), static_cast<double>(now()));
    EXPECT_EQ(onDisk, record);
    EXPECT_TRUE(Storage::warnings().empty());
}

TEST_F(StorageTest, RestartFadesTheTickleProgressByWholeTicks) {
    struct Row {
        const char* what;
        double tickler;
        std::int64_t away;  // ms the clock moves between the last write and the restart
        double expected;
    };
    const Row rows[] = {
        {"25 s: two ticks", 0.5, 25000, 0.3},
        {"just under one tick", 0.5, 9999, 0.5},
        {"exactly one tick", 0.5, 10000, 0.4},
        {"two minutes empty it", 0.7, 120000, 0},
        {"a day empties a full meter", 1, 86400000, 0},
        {"stored above 1 counts as 1 before the fade", 3, 10000, 0.9},
        {"clock set back an hour: no loss", 0.5, -3600000, 0.5},
        {"clock set back a little: no loss", 0.5, -1, 0.5},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        writeRecord(r.tickler);
        ctx.clock().moveBy(r.away);
        restart();
        EXPECT_NEAR(Storage::_get("tickler").get<double>(), r.expected, 1e-9);
        // The timestamp moves to the restart, whatever the clock did.
        EXPECT_EQ(Storage::_get(kStamp).get<double>(), static_cast<double>(now()));
        const json onDisk = stored();
        EXPECT_NEAR(onDisk.value("tickler", -1.0), r.expected, 1e-9);
        EXPECT_EQ(onDisk.value(kStamp, -1.0), static_cast<double>(now()));
        EXPECT_EQ(onDisk.value("catcher", -1.0), 0.25);  // the other games are untouched
    }
}

TEST_F(StorageTest, TheRemainderOfATickIsNotCountedAtTheNextStart) {
    writeRecord(0.5);
    ctx.clock().moveBy(25000);
    restart();
    ctx.clock().moveBy(5000);  // 30 s after the write, but only 5 s after the last fade
    restart();
    EXPECT_NEAR(stored().value("tickler", -1.0), 0.3, 1e-9);
}

// Game entries come out of any record as fractions from 0 to 1 (what is
// unusable as 0), in memory and on disk: the rings draw them and the
// all-complete check adds them up.
TEST_F(StorageTest, HostileEntriesAreHeldToTheirRanges) {
    struct Row {
        const char* what;
        std::string text;
        json expected;  // per entry; "now" for the current time
        bool warns;     // the file itself is unreadable
    };
    const Row rows[] = {
        {"wrong types",
         R"({"catcher":"0.5","tickler":null,"jumper":{},"memory":[1],"tickler_timestamp":"yesterday"})",
         {{"catcher", 0}, {"tickler", 0}, {"jumper", 0}, {"memory", 0}, {kStamp, "now"}}, false},
        {"booleans are not numbers", R"({"catcher":true,"tickler":false,"jumper":0.5,"memory":0.5,"tickler_timestamp":false})",
         {{"catcher", 0}, {"tickler", 0}, {"jumper", 0.5}, {"memory", 0.5}, {kStamp, "now"}}, false},
        {"huge values count as full", R"({"catcher":1e300,"tickler":1e6,"jumper":1e12,"memory":3,"tickler_timestamp":1e300})",
         {{"catcher", 1}, {"tickler", 1}, {"jumper", 1}, {"memory", 1}, {kStamp, "now"}}, false},
        {"below zero counts as empty", R"({"catcher":-1,"tickler":-1e300,"jumper":-0.5,"memory":0.25,"tickler_timestamp":-5})",
         {{"catcher", 0}, {"tickler", 0}, {"jumper", 0}, {"memory", 0.25}, {kStamp, "now"}}, false},
        {"just past the ends", R"({"catcher":1.0000001,"tickler":0.5,"jumper":-1e-300,"memory":1,"tickler_timestamp":0})",
         {{"catcher", 1}, {"tickler", 0}, {"jumper", 0}, {"memory", 1}, {kStamp, "now"}}, false},
        {"some entries missing", R"({"jumper":0.5,"extra":"kept"})",
         {{"catcher", 0}, {"tickler", 0}, {"jumper", 0.5}, {"memory", 0}, {kStamp, "now"}}, false},
        {"top level not an object", "[0.5, 0.5]",
         {{"catcher", 0}, {"tickler", 0}, {"jumper", 0}, {"memory", 0}, {kStamp, "now"}}, true},
        {"NaN is not JSON", R"({"catcher":NaN})",
         {{"catcher", 0}, {"tickler", 0}, {"jumper", 0}, {"memory", 0}, {kStamp, "now"}}, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        writeText(r.text);
        const json& record = restart();
        EXPECT_EQ(!Storage::warnings().empty(), r.warns);
        const json onDisk = stored();
        for (const auto& [key, want] : r.expected.items()) {
            const double expected = want == "now" ? static_cast<double>(now()) : want.get<double>();
            ASSERT_TRUE(record.contains(key)) << key;
            EXPECT_TRUE(record[key].is_number()) << key << ": " << record[key];
            EXPECT_EQ(record.value(key, -1.0), expected) << key;
            EXPECT_EQ(onDisk.value(key, -1.0), expected) << key;
        }
        Storage::release();
        fs::remove(file());
    }
}

// A number too large for a double in one entry costs that entry alone: it is
// out of range like 5 or -5, and every other entry keeps its value.
TEST_F(StorageTest, ANumberBeyondADoubleIsClampedAndTheOthersKept) {
    const json kept = {{"catcher", 0.25}, {"tickler", 0.5}, {"jumper", 0.5}, {"memory", 0.75}};
    for (const std::string& key : {kGames[0], kGames[1], kGames[2], kGames[3], kStamp}) {
        for (const char* number : {"1e400", "-1e400"}) {
            SCOPED_TRACE(key + ": " + number);
            const bool positive = number[0] != '-';
            json record = kept;
            record[kStamp] = static_cast<double>(now());
            std::string text = record.dump();
            const std::string field = "\"" + key + "\":";
            const std::size_t at = text.find(field) + field.size();
            text.replace(at, text.find_first_of(",}", at) - at, number);
            writeText(text);
            restart();
            json expected = kept;
            if (key != kStamp) expected[key] = positive ? 1.0 : 0.0;
            // A stamp in the far future is a clock set back: no fade. Far in the
            // past (held as 0), the meter has long faded.
            if (key == kStamp && !positive) expected["tickler"] = 0.0;
            const json onDisk = stored();
            for (const auto& [k, v] : expected.items()) {
                EXPECT_EQ(Storage::_get(k), v) << k;
                EXPECT_EQ(onDisk.value(k, json()), v) << k;
            }
            EXPECT_EQ(onDisk.value(kStamp, -1.0), static_cast<double>(now()));
            ASSERT_EQ(Storage::warnings().size(), 1u);
            EXPECT_NE(Storage::warnings()[0].find("too large"), std::string::npos) << Storage::warnings()[0];
            for (const auto& e : fs::directory_iterator(dir)) {
                if (e.path().extension() == ".lock") continue;
                EXPECT_EQ(e.path().filename(), file().filename()) << "set aside: " << e.path();
            }
        }
    }
}

TEST_F(StorageTest, SetClampsAndWritesThrough) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    struct Row {
        std::string key;
        double value;
        double expected;
    };
    const Row rows[] = {
        {kStamp, -5, 0},     {"memory", 1.7, 1},       {kStamp, 1.7, 1.7},        {"catcher", -0.1, 0},
        {"catcher", 0.35, 0.35}, {"jumper", 1, 1},      {"tickler", inf, 1},       {"tickler", -inf, 0},
        {"memory", std::nan(""), 0}, {kStamp, inf, 0},   {kStamp, 1.7e12, 1.7e12},
    };
    Storage::acquire();
    for (const Row& r : rows) {
        SCOPED_TRACE(r.key + " := " + std::to_string(r.value));
        Storage::_set(r.value, r.key);
        EXPECT_EQ(Storage::_get()[r.key].get<double>(), r.expected);
        EXPECT_EQ(stored().value(r.key, -1.0), r.expected);
    }
}

TEST_F(StorageTest, GetClampsWhatItReads) {
    struct Row {
        std::string key;
        json held;
        json read;
        json heldAfter;
    };
    const Row rows[] = {
        {"catcher", 1.5, 1.0, 1.5},         // above 1 reads 1, the entry stays
        {"memory", 1.0, 1.0, 1.0},
        {kStamp, 1.5e12, 1.5e12, 1.5e12},  // the timestamp has no upper limit
        {"tickler", -0.2, 0.0, 0.0},        // below 0 is set to 0 in memory
        {kStamp, -3.0, 0.0, 0.0},
        {"jumper", 0.4, 0.4, 0.4},
        {"jumper", "text", "text", "text"},
    };
    Storage::acquire();
    const json before = stored();
    for (const Row& r : rows) {
        SCOPED_TRACE(r.key + " holding " + r.held.dump());
        Storage::_get()[r.key] = r.held;
        EXPECT_EQ(Storage::_get(r.key), r.read);
        EXPECT_EQ(Storage::_get()[r.key], r.heldAfter);
    }
    EXPECT_TRUE(Storage::_get("no such entry").is_null());
    EXPECT_EQ(Storage::_get(""), Storage::_get());
    EXPECT_EQ(stored(), before);  // reading never writes out
}

TEST_F(StorageTest, AddPointsCountsTheStoredValueAsRead) {
    struct Row {
        json held;
        double amount;
        double expected;
    };
    const Row rows[] = {
        {0.9, 0.15, 1}, {0.2, 0.15, 0.35}, {1.4, -0.1, 0.9}, {-1.0, 0.1, 0.1},
        {0.1, -0.5, 0}, {nullptr, 0.15, 0.15}, {"half", 0.02, 0.02},
    };
    Storage::acquire();
    for (const Row& r : rows) {
        SCOPED_TRACE(r.held.dump() + " + " + std::to_string(r.amount));
        Storage::_get()["catcher"] = r.held;
        Storage::addPoints("catcher", r.amount);
        EXPECT_NEAR(stored().value("catcher", -1.0), r.expected, 1e-12);
        EXPECT_NEAR(Storage::_get("catcher").get<double>(), r.expected, 1e-12);
    }
}

TEST_F(StorageTest, ChangesThroughTheRecordAreSavedByTheNextWrite) {
    Storage::acquire();
    Storage::_get()["catcher"] = 0.6;
    EXPECT_EQ(Storage::_get("catcher"), 0.6);
    EXPECT_EQ(stored().value("catcher", -1.0), 0.0);
    Storage::_set(0.2, "memory");
    EXPECT_EQ(stored().value("catcher", -1.0), 0.6);
    EXPECT_EQ(stored().value("memory", -1.0), 0.2);
}

TEST_F(StorageTest, SetWithoutAKeyReplacesTheRecord) {
    Storage::acquire();
    Storage::_set(json{{"catcher", 0.5}});
    EXPECT_EQ(stored(), (json{{"catcher", 0.5}}));
    EXPECT_EQ(Storage::_get(), (json{{"catcher", 0.5}}));
    // A record must stay an object, or nothing could be saved or read by key.
    Storage::_set(json::array({1, 2}));
    EXPECT_EQ(stored(), json::object());
    Storage::_set(0.3, "jumper");
    EXPECT_EQ(stored(), (json{{"jumper", 0.3}}));
}

TEST_F(StorageTest, AFailedWriteLosesNothing) {
    Storage::acquire();
    Storage::_set(0.4, "catcher");
    const json saved = stored();

    fs::create_directory(blocker());
    Storage::_set(0.6, "memory");
    Storage::addPoints("jumper", 0.1);
    EXPECT_EQ(Storage::_get("memory"), 0.6);  // the game goes on from memory
    EXPECT_NEAR(Storage::_get("jumper").get<double>(), 0.1, 1e-12);
    EXPECT_EQ(stored(), saved);  // the stored record is the previous one, complete

    fs::remove(blocker());
    Storage::_set(0.7, "tickler");
    const json onDisk = stored();
    EXPECT_EQ(onDisk.value("catcher", -1.0), 0.4);
    EXPECT_EQ(onDisk.value("memory", -1.0), 0.6);
    EXPECT_NEAR(onDisk.value("jumper", -1.0), 0.1, 1e-12);
    EXPECT_EQ(onDisk.value("tickler", -1.0), 0.7);
}

TEST_F(StorageTest, AFailedFirstWriteStillStartsAndSavesLater) {
    fs::create_directory(blocker());
    json& record = Storage::acquire();
    EXPECT_FALSE(fs::exists(file()));
    EXPECT_EQ(record.size(), 5u);
    fs::remove(blocker());
    Storage::addPoints("catcher", 0.05);
    const json onDisk = stored();
    EXPECT_EQ(onDisk.size(), 5u) << onDisk;
    EXPECT_NEAR(onDisk.value("catcher", -1.0), 0.05, 1e-12);
    EXPECT_EQ(onDisk.value(kStamp, -1.0), static_cast<double>(now()));
}

// Another copy of the app on the same record (a second process: at the
// file, a store of its own) wins a game while this one sits on the home
// screen; nothing this copy writes later takes the win back.
TEST_F(StorageTest, AnotherCopysWinSurvivesThisCopysWrites) {
    writeRecord(0.5);
    Storage::acquire();
    auto other = platform::KeyValueStore::open(dir, Config::STORAGE_NAME);
    other->data()["catcher"] = 0.25 + 0.15;
    ASSERT_TRUE(other->flush());

    ctx.clock().moveBy(Config::TICKLER_TIME_GAP);
    EXPECT_NEAR(Storage::fadeTickler(0.1), 0.4, 1e-9);  // this copy's fade tick
    EXPECT_NEAR(stored().value("catcher", -1.0), 0.4, 1e-9);
    EXPECT_NEAR(stored().value("tickler", -1.0), 0.4, 1e-9);
    Storage::_set(0.2, "memory");
    Storage::storeTickler(0.7);  // a tickle game ended here
    EXPECT_NEAR(stored().value("catcher", -1.0), 0.4, 1e-9);
    // A win here counts on top of the other's.
    Storage::addPoints("catcher", 0.15);
    EXPECT_NEAR(stored().value("catcher", -1.0), 0.55, 1e-9);
    EXPECT_NEAR(Storage::progress("catcher"), 0.55, 1e-9);

    // The other copy's later change shows here without a write of this one's.
    auto later = platform::KeyValueStore::open(dir, Config::STORAGE_NAME);
    later->data()["memory"] = 0.9;
    ASSERT_TRUE(later->flush());
    Storage::_get()["jumper"] = 0.3;  // changed here, not saved yet
    Storage::refresh();
    EXPECT_EQ(Storage::progress("memory"), 0.9);
    EXPECT_EQ(Storage::progress("jumper"), 0.3);
    EXPECT_EQ(stored().value("jumper", -1.0), 0.5);
    Storage::_set(0.2, "memory");

    // And the other copy's next save keeps this one's.
    other->refresh();
    other->data()["jumper"] = 0.6;
    ASSERT_TRUE(other->flush());
    const json onDisk = stored();
    EXPECT_NEAR(onDisk.value("catcher", -1.0), 0.55, 1e-9);
    EXPECT_EQ(onDisk.value("memory", -1.0), 0.2);
    EXPECT_EQ(onDisk.value("tickler", -1.0), 0.7);
    EXPECT_EQ(onDisk.value("jumper", -1.0), 0.6);
}

// Each copy fades the meter on its own timer: a tick that comes soon after
// another copy's write takes nothing, so two copies fade it no faster than one.
TEST_F(StorageTest, AFadeTickSoonAfterAnotherCopysWriteTakesNothing) {
    struct Row {
        const char* what;
        std::optional<std::int64_t> otherWroteAgo;  // ms before this tick; none: no other write
        double otherValue;
        double expected;
    };
    const Row rows[] = {
        {"no other copy: one tick", std::nullopt, 0, 0.4},
        {"the other faded 3 s ago: its tick stands", 3000, 0.4, 0.4},
        {"the other filled it 1 ms ago", 1, 1.0, 1.0},
        {"the other wrote a tick ago: this one fades", 10000, 0.4, 0.3},
        {"the other wrote 30 s ago", 30000, 0.4, 0.3},
        {"the other's clock is ahead: this one fades", -5000, 0.9, 0.8},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        writeRecord(0.5);
        restart();
        ctx.clock().moveBy(Config::TICKLER_TIME_GAP);
        if (r.otherWroteAgo) {
            auto other = platform::KeyValueStore::open(dir, Config::STORAGE_NAME);
            other->data()["tickler"] = r.otherValue;
            other->data()[kStamp] = static_cast<double>(now() - *r.otherWroteAgo);
            ASSERT_TRUE(other->flush());
        }
        EXPECT_NEAR(Storage::fadeTickler(0.1), r.expected, 1e-9);
        EXPECT_NEAR(stored().value("tickler", -1.0), r.expected, 1e-9);
        EXPECT_NEAR(Storage::progress("tickler"), r.expected, 1e-9);
    }
    // Its own writes never stop a copy's fade, and crumbs are empty.
    writeRecord(0.1);
    restart();
    ctx.clock().moveBy(Config::TICKLER_TIME_GAP);
    EXPECT_EQ(Storage::fadeTickler(0.1), 0.0);
    EXPECT_EQ(stored().value("tickler", -1.0), 0.0);
}

// The child writes as fast as it can; SIGKILL lands anywhere inside a write.
TEST_F(StorageTest, AKillDuringWritesNeverLeavesABadRecord) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> delayUs(0, 20000);
    for (int round = 0; round < 25; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        Storage::release();
        const unsigned childSeed = rng();
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            std::mt19937 child(childSeed);
            std::uniform_real_distribution<double> unit(0, 1);
            Storage::acquire();
            for (std::uint64_t i = 0;; ++i) {
                const std::string& key = i % 5 == 4 ? kStamp : kGames[i % 4];
                Storage::_set(key == kStamp ? unit(child) * 1.7e12 : unit(child), key);
            }
        }
        ::usleep(static_cast<useconds_t>(delayUs(rng)));
        ASSERT_EQ(::kill(pid, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status));

        const json& record = Storage::acquire();
        EXPECT_TRUE(Storage::warnings().empty()) << Storage::warnings().front();
        EXPECT_EQ(record.size(), 5u) << record;
        for (const auto& k : kGames) {
            ASSERT_TRUE(record[k].is_number()) << k << ": " << record[k];
            const double v = record[k].get<double>();
            EXPECT_TRUE(std::isfinite(v) && v >= 0 && v <= 1) << k << " = " << v;
        }
        ASSERT_TRUE(record[kStamp].is_number());
        const double stamp = record[kStamp].get<double>();
        EXPECT_TRUE(std::isfinite(stamp) && stamp >= 0) << stamp;
    }
    for (const auto& e : fs::directory_iterator(dir)) {
        if (e.path().extension() == ".lock") continue;
        EXPECT_EQ(e.path().filename(), file().filename()) << "left behind: " << e.path();
    }
}

}  // namespace
