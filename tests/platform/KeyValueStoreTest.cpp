/*
 * Tests a store that keeps one JSON object per record in a file of its own. A test typically
 * writes bytes into a folder made for it, opens a store on them, changes data() and flushes, then
 * checks the memory, the file, the folder listing and the warnings. The cases go from plain saving
 * to unreadable files, failed saves, the default folder and several stores or processes on one
 * record, and end with a writer killed in the middle of its work. Wherever something fails, the
 * same rule is checked: the game's data stays in memory, and bytes already on disk are neither
 * lost nor overwritten.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/store/KeyValueStore.h"

namespace fs = std::filesystem;
using nlohmann::json;
using platform::KeyValueStore;

namespace {

// The size is asked for first and the file read in one go, in binary so that no byte is altered.
// file_size() throws for a missing file, which fails the test.
std::string readBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::string bytes(static_cast<std::size_t>(fs::file_size(p)), '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

// ASSERT_TRUE leaves only this helper, so the calling test runs on after a failure. The file is
// closed before the check because buffered bytes may first fail to be written at that point.
void writeBytes(const fs::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    ASSERT_TRUE(out) << "cannot write " << p;
}

// The files of a folder but the stores' lock files, which stay for good.
std::vector<std::string> listDir(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.path().extension() != ".lock") names.push_back(entry.path().filename().string());
    // A directory is listed in no fixed order, so the names are sorted to be compared with a fixed
    // list.
    std::sort(names.begin(), names.end());
    return names;
}

using Names = std::vector<std::string>;

// {"a":{"a":...{}}} with `levels` objects.
std::string nestedObjects(int levels) {
    // For 3 levels the loop adds two openings, then come the innermost {} and two closing braces:
    // {"a":{"a":{}}}. levels must be at least 1, as 0 would turn the count of closing braces into
    // a huge unsigned number.
    std::string s;
    for (int i = 1; i < levels; ++i) s += "{\"a\":";
    s += "{}";
    s.append(static_cast<std::size_t>(levels - 1), '}');
    return s;
}

// A valid object of exactly `bytes` bytes.
std::string objectOfSize(std::size_t bytes) {
    // Head and tail take 10 bytes, so 10 is the smallest size that works and gives {"pad":""}. A
    // smaller one would wrap the unsigned subtraction.
    const std::string head = "{\"pad\":\"";
    const std::string tail = "\"}";
    return head + std::string(bytes - head.size() - tail.size(), 'x') + tail;
}

// Local time in the form the store puts into the names of files it sets aside, such as
// 20240131-090507.
std::string stampOf(std::time_t t) {
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &tm);
    return buf;
}

// A fresh folder per test, removed afterwards (write permission restored first).
class TempFolder {
protected:
    TempFolder() {
        static int counter = 0;
        // The fixture is built while its test is the current one, so the name is known here.
        // Parameterized tests have slashes in their names, which would otherwise make subfolders.
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "-" + info->name();
        std::replace(name.begin(), name.end(), '/', '_');
        dir_ = fs::path(testing::TempDir()) /
               ("pimko-kv-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-" + name);
        // An earlier process with the same id may have left a folder of this name behind.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    ~TempFolder() {
        std::error_code ec;
        // Some tests take the write permission away, and without it the files inside could not be
        // deleted. The error codes keep the destructor from throwing.
        fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(dir_, ec);
    }
    fs::path dir_;
};

class KeyValueStoreTest : public testing::Test, protected TempFolder {};

// Sets or clears an environment variable for one scope.
class EnvVar {
public:
    // The old value is copied, because the pointer getenv() returns may not outlast the next
    // setenv(). Only the pointer to the name is kept, so the name must outlive the object; the
    // tests pass literals.
    explicit EnvVar(const char* name) : name_(name) {
        if (const char* v = std::getenv(name)) old_ = v;
    }
    // A variable that was not set before is removed again rather than left empty.
    ~EnvVar() {
        if (old_) ::setenv(name_, old_->c_str(), 1);
        else ::unsetenv(name_);
    }
    void set(const std::optional<std::string>& value) {
        if (value) ::setenv(name_, value->c_str(), 1);
        else ::unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

// ---------------------------------------------------------------- reading and writing

TEST_F(KeyValueStoreTest, FlushThenReopenKeepsEveryValue) {
    // Neither folder exists yet; opening the store has to make both.
    const fs::path dir = dir_ / "nested" / "deeper";
    std::vector<std::string> warnings;
    auto store = KeyValueStore::open(dir, "progress", &warnings);
    EXPECT_EQ(warnings, Names{});
    EXPECT_EQ(store->path(), dir / "progress.json");
    EXPECT_EQ(store->data(), json::object());
    EXPECT_TRUE(fs::is_directory(dir));
    EXPECT_FALSE(fs::exists(store->path())) << "opening alone must not write";
    // Null means that there is no record on disk, whereas data() is an empty object at that point.
    EXPECT_TRUE(store->readBack().is_null());

    // The values are ones a careless writer would spoil: a fraction that needs all its digits, an
    // integer beyond 32 bits, the largest unsigned 64-bit one, text outside ASCII and a nested
    // object.
    store->data() = {{"catcher", 0.1},
                     {"tickler", 1.0 / 3.0},
                     {"tickler_timestamp", 1734912000123LL},
                     {"name", "Żółw i gęś"},
                     {"flags", {true, false, nullptr}},
                     {"nested", {{"a", {{"b", -7}}}}},
                     {"big", UINT64_MAX}};
    ASSERT_TRUE(store->flush());
    EXPECT_EQ(store->readBack(), store->data());

    store->data()["catcher"] = 0.25;
    // Erasing tests that a save also takes keys out of the file and does not merely add to it.
    store->data().erase("flags");
    ASSERT_TRUE(store->flush());
    const json expected = store->data();
    // The first store is gone before the second opens, so what the second holds can only have come
    // from the file.
    store.reset();

    auto reopened = KeyValueStore::open(dir, "progress", &warnings);
    EXPECT_EQ(warnings, Names{});
    EXPECT_EQ(reopened->data(), expected);
    EXPECT_EQ(listDir(dir), Names{"progress.json"});
}

// What a browser copies on: told after each write, the file is already the
// new complete record; a write that fails tells nothing.
TEST_F(KeyValueStoreTest, EachSavedRecordIsToldOnceAndWholeAndAFailedSaveNever) {
    std::vector<std::pair<fs::path, json>> told;
    // The callback reads the file at the moment it is told, so the list holds what was on disk
    // then and not what the file became later.
    KeyValueStore::onWritten = [&](const fs::path& file) { told.emplace_back(file, KeyValueStore::readFile(file)); };
    struct Reset {
        // The callback is static and refers to a local of this test, so it must not stay set after
        // the test. The destructor clears it even when an ASSERT returns early, and it runs before
        // the list is destroyed.
        ~Reset() { KeyValueStore::onWritten = nullptr; }
    } reset;
    auto store = KeyValueStore::open(dir_, "progress");
    EXPECT_TRUE(told.empty()) << "opening alone writes nothing";
    store->data() = {{"catcher", 0.5}};
    ASSERT_TRUE(store->flush());
    store->data()["memory"] = 0.25;
    ASSERT_TRUE(store->flush());
    const json saved = store->data();
    // The pad alone takes up the whole size limit, so with its key and the other entries the
    // record is too large and the flush fails.
    store->data()["pad"] = std::string(KeyValueStore::kMaxBytes, 'p');
    testing::internal::CaptureStderr();
    EXPECT_FALSE(store->flush());
    testing::internal::GetCapturedStderr();
    // Two successful saves and one failed one: a third entry would mean that the failure was
    // reported as a save.
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told[0].first, store->path());
    EXPECT_EQ(told[0].second, (json{{"catcher", 0.5}}));
    EXPECT_EQ(told[1].first, store->path());
    EXPECT_EQ(told[1].second, saved);
}

// The name also becomes the end of the test's name, where gtest takes only letters, digits and
// underscores.
struct AcceptedFile {
    const char* name;
    std::string bytes;
};
// gtest would print the raw bytes, padding and all.
void PrintTo(const AcceptedFile& c, std::ostream* os) { *os << c.name; }

class KeyValueStoreAccepted : public testing::TestWithParam<AcceptedFile>, protected TempFolder {};

// Values of any type are the game's business; the store keeps them.
TEST_P(KeyValueStoreAccepted, OpensAsIsWithoutWarning) {
    // The expected data is what the JSON library makes of the same bytes. The file has to stay
    // identical to the last byte, so opening must not tidy away a byte order mark or spaces.
    const fs::path record = dir_ / "progress.json";
    writeBytes(record, GetParam().bytes);
    std::vector<std::string> warnings;
    testing::internal::CaptureStderr();
    auto store = KeyValueStore::open(dir_, "progress", &warnings);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(warnings, Names{});
    EXPECT_EQ(store->data(), json::parse(GetParam().bytes));
    EXPECT_EQ(readBytes(record), GetParam().bytes);
    EXPECT_EQ(listDir(dir_), Names{"progress.json"});
}

// The last two cases sit exactly on the size and depth limits, which are therefore inclusive.
// Their counterparts one past the limit are among the bad files below.
INSTANTIATE_TEST_SUITE_P(
    KeyValueStore, KeyValueStoreAccepted,
    testing::Values(AcceptedFile{"OddValueTypes", R"({"catcher":"full","memory":[1,2],"jumper":null,"x":{}})"},
                    AcceptedFile{"Utf8BomAndWhitespace", "\xEF\xBB\xBF\n  { \"catcher\" : 0.5 }\n\n"},
                    AcceptedFile{"ExactlyOneMiB", objectOfSize(KeyValueStore::kMaxBytes)},
                    AcceptedFile{"NestedToTheLimit", nestedObjects(KeyValueStore::kMaxDepth)}),
    [](const testing::TestParamInfo<AcceptedFile>& info) { return std::string(info.param.name); });

// A number too large for a double cannot be held, but the rest of the record
// can: the number reads as the largest double of its sign, one warning says so.
TEST_F(KeyValueStoreTest, NumbersBeyondADoubleAreCappedAndTheRestKept) {
    // The cap has to be this exact value, since the rows compare for equality.
    const double big = std::numeric_limits<double>::max();
    struct Row {
        const char* what;
        std::string text;
        json expected;
        int warnings;
    };
    // Two capped numbers in one record still give a single warning. A number too small for a
    // double becomes 0 without one. The last row puts escaped quotes and a backslash before the
    // digits, so a search that lost track of where a string ends would take text for a number.
    const Row rows[] = {
        {"1e400", R"({"catcher":1e400,"memory":0.5})", {{"catcher", big}, {"memory", 0.5}}, 1},
        {"-1e400", R"({"catcher":-1e400,"memory":0.5})", {{"catcher", -big}, {"memory", 0.5}}, 1},
        {"capital E, plus sign, fraction", R"({"a":12.5E+399,"b":1})", {{"a", big}, {"b", 1}}, 1},
        {"400 digits", "{\"a\":1" + std::string(400, '0') + ",\"b\":2}", {{"a", big}, {"b", 2}}, 1},
        {"an exponent past any integer", R"({"a":1e99999999999999999999999,"b":true})", {{"a", big}, {"b", true}}, 1},
        {"nested and in an array", R"({"a":{"b":[1,-1e400,3]},"c":"1e400"})",
         {{"a", {{"b", {1, -big, 3}}}}, {"c", "1e400"}}, 1},
        {"two of them", R"({"a":1e400,"b":-2e500,"c":0.25})", {{"a", big}, {"b", -big}, {"c", 0.25}}, 1},
        {"a tiny one is 0 and no fault", R"({"a":1e-400,"b":0.000e999})", {{"a", 0.0}, {"b", 0.0}}, 0},
        {"a string that looks like one", R"({"a\"1e400":"x\\\"1e400","b":1})", {{"a\"1e400", "x\\\"1e400"}, {"b", 1}}, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        const fs::path record = dir_ / "progress.json";
        writeBytes(record, r.text);
        std::vector<std::string> warnings;
        testing::internal::CaptureStderr();
        auto store = KeyValueStore::open(dir_, "progress", &warnings);
        // The printed line is dropped; the warnings collected in the list are checked instead.
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(store->data(), r.expected);
        ASSERT_EQ(static_cast<int>(warnings.size()), r.warnings) << testing::PrintToString(warnings);
        if (r.warnings) {
            EXPECT_NE(warnings[0].find("too large"), std::string::npos) << warnings[0];
        }
        EXPECT_EQ(listDir(dir_), Names{"progress.json"}) << "nothing is set aside";
        EXPECT_EQ(readBytes(record), r.text) << "opening alone must not write";
        ASSERT_TRUE(store->flush());
        // The cap must survive being written and read: a value rounded up on the way out would be
        // too large again.
        EXPECT_EQ(KeyValueStore::open(dir_, "progress")->data(), r.expected) << "saved as read";
        fs::remove(record);
    }
}

// A file that is broken besides still goes aside.
TEST_F(KeyValueStoreTest, ACappedNumberDoesNotMendABrokenFile) {
    const fs::path record = dir_ / "progress.json";
    // The key "b" has no value, so the text is not JSON even once the large number is dealt with.
    // The one warning must give that as its reason.
    writeBytes(record, R"({"a":1e400,"b":})");
    std::vector<std::string> warnings;
    testing::internal::CaptureStderr();
    auto store = KeyValueStore::open(dir_, "progress", &warnings);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(store->data(), json::object());
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("not valid JSON"), std::string::npos) << warnings[0];
    EXPECT_FALSE(fs::exists(record));
}

// ---------------------------------------------------------------- unreadable records

struct BadFile {
    const char* name;
    std::string bytes;
    const char* reason;  // part of the warning
};
// gtest would print the raw bytes, padding and all.
void PrintTo(const BadFile& c, std::ostream* os) { *os << c.name; }

class KeyValueStoreBadFile : public testing::TestWithParam<BadFile>, protected TempFolder {};

// Follows one bad file all the way: it is moved under a new name with its bytes intact, exactly
// one warning names the old and the new place, and the record can then be saved and read as usual.
TEST_P(KeyValueStoreBadFile, IsMovedAsideIntactAndRecordStartsEmpty) {
    const BadFile& bad = GetParam();
    const fs::path record = dir_ / "progress.json";
    writeBytes(record, bad.bytes);

    std::vector<std::string> warnings;
    testing::internal::CaptureStderr();
    auto store = KeyValueStore::open(dir_, "progress", &warnings);
    const std::string err = testing::internal::GetCapturedStderr();

    EXPECT_EQ(store->data(), json::object());
    EXPECT_FALSE(fs::exists(record));
    const Names files = listDir(dir_);
    ASSERT_EQ(files.size(), 1u) << testing::PrintToString(files);
    // The name is the record's with .bad-, eight digits for the date and six for the time. No
    // number follows when the name is free.
    EXPECT_TRUE(std::regex_match(files[0], std::regex(R"(progress\.json\.bad-\d{8}-\d{6})"))) << files[0];
    const fs::path aside = dir_ / files[0];
    // Compared inside EXPECT_TRUE because EXPECT_EQ would print both sides on a failure, and some
    // cases are megabytes long.
    EXPECT_TRUE(readBytes(aside) == bad.bytes) << "the aside copy differs from the original";

    ASSERT_EQ(warnings.size(), 1u);
    const std::string& w = warnings[0];
    // The same text goes to the caller's list and to stderr, where it has to stay on one line.
    EXPECT_EQ(err, w + "\n");
    EXPECT_EQ(w.find('\n'), std::string::npos);
    // rfind with position 0 can match only at the very start, so this is a test for a prefix.
    EXPECT_EQ(w.rfind("pimko: progress file " + record.string() + " unreadable (", 0), 0u) << w;
    EXPECT_NE(w.find(bad.reason), std::string::npos) << w;
    EXPECT_NE(w.find("kept as " + aside.string() + ", starting fresh"), std::string::npos) << w;

    // The same bytes appearing later read back as nothing and stay where they are.
    writeBytes(record, bad.bytes);
    EXPECT_TRUE(store->readBack().is_null());
    EXPECT_TRUE(readBytes(record) == bad.bytes);
    // Taken away so that the save below starts without a record. Left in place, the bytes would
    // have to be set aside a second time, as in the test of a record spoilt while open.
    fs::remove(record);

    store->data()["catcher"] = 0.2;
    ASSERT_TRUE(store->flush());
    EXPECT_EQ(KeyValueStore::open(dir_, "progress")->data(), (json{{"catcher", 0.2}}));
    // A later successful save must leave the kept copy alone.
    EXPECT_TRUE(readBytes(aside) == bad.bytes);
}

// The cases cover text that is no JSON, valid JSON that is no object, and files past a limit. The
// binary case gives its length because the literal contains a zero byte, which would otherwise end
// the string. HostileNesting takes only about 200 kB, well under the size limit, so it is the
// depth that has to stop it.
INSTANTIATE_TEST_SUITE_P(
    KeyValueStore, KeyValueStoreBadFile,
    testing::Values(
        BadFile{"NotJson", "catcher=0.5\n", "not valid JSON"},
        BadFile{"Truncated", R"({"catcher": 0.5, "memo)", "not valid JSON"},
        BadFile{"NaN", R"({"catcher": NaN})", "not valid JSON"},
        BadFile{"TwoValues", "{} {}", "not valid JSON"},
        BadFile{"InvalidUtf8", "{\"name\": \"\xFF\xFE\"}", "not valid JSON"},
        BadFile{"TopLevelArray", "[0.5, 1]", "array"},
        BadFile{"TopLevelNumber", "0.5", "number"},
        BadFile{"TopLevelString", "\"catcher\"", "string"},
        BadFile{"TopLevelNull", "null", "null"},
        BadFile{"Empty", "", "empty"},
        BadFile{"BinaryJunk", std::string("\x00\x01\xFF\n{\x80\"\r\n\x7F", 10), "not valid JSON"},
        BadFile{"OneByteOverOneMiB", objectOfSize(KeyValueStore::kMaxBytes + 1), "larger than 1 MiB"},
        BadFile{"TwoMiB", objectOfSize(2 * KeyValueStore::kMaxBytes), "larger than 1 MiB"},
        BadFile{"NestedPastTheLimit", nestedObjects(KeyValueStore::kMaxDepth + 1), "nested deeper"},
        // Deep enough to overflow the stack of anything recursive that touched it.
        BadFile{"HostileNesting", "{\"a\":" + std::string(100000, '[') + std::string(100000, ']') + "}",
                "nested deeper"}),
    [](const testing::TestParamInfo<BadFile>& info) { return std::string(info.param.name); });

TEST_F(KeyValueStoreTest, AsideNeverReplacesEarlierFiles) {
    const fs::path record = dir_ / "progress.json";
    // Take the plain and "-1" names for this second and the next two, wherever the open lands.
    std::vector<std::pair<fs::path, std::string>> earlier;
    // The stamp in a name has whole seconds and the clock may tick before the store opens. Three
    // seconds with two names each make six taken names, and whichever of these seconds the open
    // falls in, "-2" is the first free suffix.
    const std::time_t now = std::time(nullptr);
    for (int s = 0; s < 3; ++s) {
        for (const char* suffix : {"", "-1"}) {
            const fs::path p = record.string() + ".bad-" + stampOf(now + s) + suffix;
            // Each earlier file holds its own name, so a replaced or swapped one shows in its
            // content.
            earlier.emplace_back(p, "earlier " + p.filename().string());
            writeBytes(p, earlier.back().second);
        }
    }
    writeBytes(record, "junk");

    std::vector<std::string> warnings;
    testing::internal::CaptureStderr();
    auto store = KeyValueStore::open(dir_, "progress", &warnings);
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(err, warnings[0] + "\n");

    for (const auto& [p, bytes] : earlier) EXPECT_EQ(readBytes(p), bytes) << p;
    const Names files = listDir(dir_);
    ASSERT_EQ(files.size(), earlier.size() + 1);
    // The one name that is not among those made above is the file just set aside.
    const auto fresh = std::find_if(files.begin(), files.end(), [&](const std::string& f) {
        return std::none_of(earlier.begin(), earlier.end(), [&](const auto& e) { return e.first.filename() == f; });
    });
    ASSERT_NE(fresh, files.end());
    EXPECT_TRUE(std::regex_match(*fresh, std::regex(R"(progress\.json\.bad-\d{8}-\d{6}-2)"))) << *fresh;
    EXPECT_EQ(readBytes(dir_ / *fresh), "junk");
    EXPECT_NE(warnings[0].find((dir_ / *fresh).string()), std::string::npos) << warnings[0];
}

// True when a 0555 folder still takes new files (root), so permissions cannot make writes fail.
bool readOnlyFolderIsWritable(const fs::path& dir) {
    // Really creates a file, because the permission bits do not bind root and reading them would
    // tell nothing. The probe is deleted again so that it does not turn up in folder listings.
    const fs::path probe = dir / "probe";
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT, 0644);
    if (fd < 0) return false;
    ::close(fd);
    ::unlink(probe.c_str());
    return true;
}

// The permissions are replaced, not added to, which leaves 0555. The execute bits stay because
// files in the folder could not be opened without them.
void makeReadOnly(const fs::path& dir) {
    fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                             fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
}

// Renaming a file needs write permission on its folder, so the bad record can be read but not
// moved. The store then has to refuse saves, as a save would replace the only copy.
TEST_F(KeyValueStoreTest, BadFileThatCannotBeMovedIsNeverOverwritten) {
    const fs::path record = dir_ / "progress.json";
    writeBytes(record, "[1, 2]");
    makeReadOnly(dir_);
    if (readOnlyFolderIsWritable(dir_)) GTEST_SKIP() << "folder permissions do not stop writes here (root)";

    std::vector<std::string> warnings;
    testing::internal::CaptureStderr();
    auto store = KeyValueStore::open(dir_, "progress", &warnings);
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("cannot move it aside"), std::string::npos) << warnings[0];
    EXPECT_EQ(store->data(), json::object());

    // Even with the folder writable again, saving must not replace the only copy.
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add);
    store->data()["catcher"] = 0.5;
    testing::internal::CaptureStderr();
    // The store remembers that the record could not be moved: the folder is writable by now, and
    // the save is refused all the same.
    EXPECT_FALSE(store->flush());
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(record.string()), std::string::npos) << err;
    EXPECT_EQ(readBytes(record), "[1, 2]");
    EXPECT_EQ(listDir(dir_), Names{"progress.json"});
}

TEST_F(KeyValueStoreTest, TempFilesAreNeverReadAsTheRecord) {
    // A child that ends at once and has been waited for leaves a process id that no longer belongs
    // to a running process. It leaves through _exit() so that it runs none of the test program's
    // own cleanup.
    const pid_t dead = ::fork();
    ASSERT_GE(dead, 0);
    if (dead == 0) ::_exit(0);
    ASSERT_EQ(::waitpid(dead, nullptr, 0), dead);

    // The temporary files hold a valid record with 1.0, so a store that took one for the record
    // would show that value instead of an empty object.
    const std::string complete = json{{"catcher", 1.0}}.dump();
    const std::string deadTemp = "progress.json.tmp-" + std::to_string(dead);
    const std::string ownTemp = "progress.json.tmp-" + std::to_string(::getpid());
    // A live process's: another copy may be writing it at this moment.
    const std::string liveTemp = "progress.json.tmp-" + std::to_string(::getppid());
    const std::string otherTemp = "other.json.tmp-" + std::to_string(dead);
    for (const auto& f : {deadTemp, ownTemp, liveTemp, otherTemp}) writeBytes(dir_ / f, complete);

    std::vector<std::string> warnings;
    auto store = KeyValueStore::open(dir_, "progress", &warnings);
    EXPECT_EQ(warnings, Names{});
    EXPECT_EQ(store->data(), json::object());
    // Only a gone writer's leftover goes; this process's own, a live one's
    // and another record's stay.
    Names kept{otherTemp, ownTemp, liveTemp};
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(listDir(dir_), kept);

    writeBytes(dir_ / "progress.json", json{{"catcher", 0.5}}.dump());
    // The first open deleted this leftover, so it is made again, this time beside a real record.
    // The data must be the record's 0.5 and not the leftover's 1.0.
    writeBytes(dir_ / deadTemp, complete);
    EXPECT_EQ(KeyValueStore::open(dir_, "progress", &warnings)->data(), (json{{"catcher", 0.5}}));
    EXPECT_EQ(warnings, Names{});
    EXPECT_FALSE(fs::exists(dir_ / deadTemp));
}

// An object of exactly `bytes` bytes of compact JSON: many short entries
// each holding `value` as written, and a pad.
std::string entriesOfSize(std::size_t bytes, const std::string& value) {
    // Nine bytes to start with: the opening brace, the key and an empty pad. Position 8 lies
    // between the pad's quotes, which is where the filling goes at the end.
    std::string s = R"({"pad":"")";
    // An entry takes the value and at most 16 bytes more for the comma, quotes, colon and key.
    // Stopping while that much room is left keeps the length of the pad below from going negative.
    for (int i = 0; s.size() + value.size() + 16 < bytes; ++i) s += ",\"k" + std::to_string(i) + "\":" + value;
    s.insert(8, std::string(bytes - s.size() - 1, 'x'));  // inside the pad's quotes
    return s + "}";
}

// One limit on the same form on both sides: whatever loads saves again, and
// reads back the same.
TEST_F(KeyValueStoreTest, ARecordThatLoadsCanAlwaysBeSavedAgain) {
    struct Case {
        const char* what;
        std::string bytes;
        bool loads;
    };
    const std::size_t max = KeyValueStore::kMaxBytes;
    // The value 1e5 is three bytes in the file but is saved as 100000.0, eight bytes. A file
    // within the limit can therefore grow past it when saved, and such a file is refused at
    // loading already. A quarter of the limit leaves room for the growth.
    const Case cases[] = {
        {"900 KiB of short entries", entriesOfSize(900 * 1024, "0.5"), true},
        {"exactly 1 MiB of short entries", entriesOfSize(max, "0"), true},
        {"exactly 1 MiB, one long string", objectOfSize(max), true},
        {"numbers that a save writes longer, with room", entriesOfSize(max / 4, "1e5"), true},
        {"numbers that a save would write past 1 MiB", entriesOfSize(max, "1e5"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Guards the table itself: a file too large as it stands would be refused for its raw
        // size, and the last case would prove nothing.
        ASSERT_LE(c.bytes.size(), max) << "every file fits the reader";
        // A refused record leaves a file that was set aside, and the folder is emptied so that it
        // does not reach the next case.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        writeBytes(dir_ / "progress.json", c.bytes);
        std::vector<std::string> warnings;
        testing::internal::CaptureStderr();
        auto store = KeyValueStore::open(dir_, "progress", &warnings);
        testing::internal::GetCapturedStderr();
        // The cases all contain entries, so an empty object means that the file was not taken.
        EXPECT_EQ(store->data() != json::object(), c.loads);
        EXPECT_EQ(warnings.empty(), c.loads) << testing::PrintToString(warnings);
        if (!c.loads) {
            EXPECT_NE(warnings.at(0).find("larger than 1 MiB"), std::string::npos) << warnings[0];
            continue;
        }
        const json loaded = store->data();
        testing::internal::CaptureStderr();
        EXPECT_TRUE(store->flush());
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        // The saved form has to fit too, or the next open would refuse what this store wrote.
        EXPECT_LE(fs::file_size(dir_ / "progress.json"), max);
        EXPECT_EQ(KeyValueStore::open(dir_, "progress", &warnings)->data(), loaded);
        EXPECT_TRUE(warnings.empty()) << testing::PrintToString(warnings);
    }
}

// ---------------------------------------------------------------- failed saves

enum class Obstacle { None, ReadOnlyFolder, FileSizeLimit };

// One way for a save to fail, either through the content or through something outside that can be
// lifted afterwards. The content is kept here so that the test can compare it with what the store
// still holds.
struct FlushFailure {
    const char* name;
    json content;  // what the game holds when the save fails
    Obstacle obstacle;
    const char* reason;  // part of the error line
};
// gtest would print the raw bytes, padding and all.
void PrintTo(const FlushFailure& c, std::ostream* os) { *os << c.name; }

class KeyValueStoreFlushFailure : public testing::TestWithParam<FlushFailure>, protected TempFolder {};

// Caps the size of files this process may write; SIGXFSZ is ignored so write() fails instead.
class FileSizeLimit {
public:
    // By default a write past the limit kills the process with SIGXFSZ. With the signal ignored
    // the write fails with an error the store can report. The limit holds for the whole process,
    // so an object of this class should live only around the save under test.
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &old_);
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        ::sigaction(SIGXFSZ, &ignore, &oldAction_);
        rlimit capped = old_;
        // Only the soft limit is lowered. A process without privileges could not raise the hard
        // one again, and the destructor would be unable to restore it.
        capped.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &capped);
    }
    // The limit is lifted before the signal's old action returns, so no write in between can meet
    // the limit with the signal active.
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        ::sigaction(SIGXFSZ, &oldAction_, nullptr);
    }

private:
    rlimit old_{};
    struct sigaction oldAction_ {};
};

// A good record is saved first, then the data is swapped for content that cannot be saved. After
// the failed flush the memory must hold the new content and the file the old bytes.
TEST_P(KeyValueStoreFlushFailure, KeepsDataInMemoryAndOldFileUntouched) {
    const FlushFailure& c = GetParam();
    const fs::path record = dir_ / "progress.json";
    auto store = KeyValueStore::open(dir_, "progress");
    store->data() = {{"catcher", 0.5}};
    ASSERT_TRUE(store->flush());
    const std::string oldBytes = readBytes(record);
    store->data() = c.content;

    // An optional lets the limit begin in one case only and end right after the save, before the
    // checks.
    std::optional<FileSizeLimit> limit;
    if (c.obstacle == Obstacle::ReadOnlyFolder) {
        makeReadOnly(dir_);
        if (readOnlyFolderIsWritable(dir_))
            GTEST_SKIP() << "folder permissions do not stop writes here (root); UnusableFolder covers it";
    }
    // The record of this case is over 64 KiB, so a write stops after the first 4096 bytes. The
    // folder listing further down shows whether the half-written file was cleared away.
    if (c.obstacle == Obstacle::FileSizeLimit) limit.emplace(4096);

    testing::internal::CaptureStderr();
    const bool saved = store->flush();
    const std::string err = testing::internal::GetCapturedStderr();
    limit.reset();
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add);

    EXPECT_FALSE(saved);
    // One failed save prints one line, however many steps it went through.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_EQ(err.rfind("pimko: cannot save progress file " + record.string() + ": ", 0), 0u) << err;
    EXPECT_NE(err.find(c.reason), std::string::npos) << err;
    EXPECT_EQ(store->data(), c.content);
    EXPECT_EQ(readBytes(record), oldBytes);
    EXPECT_EQ(listDir(dir_), Names{"progress.json"});

    // Once the obstacle is gone the game's next save goes through.
    if (c.obstacle != Obstacle::None) {
        // Where there was no obstacle, the content itself is what cannot be saved, so trying again
        // would fail as before. The other cases must succeed without the game setting its data
        // anew.
        ASSERT_TRUE(store->flush());
        EXPECT_EQ(KeyValueStore::open(dir_, "progress")->data(), c.content);
    }
}

// Builds from the inside out, each round wrapping the value so far: 1 level is {}, 3 levels are
// {"a":{"a":{}}}. This matches the count of nestedObjects() above.
json nestedValue(int levels) {
    json v = json::object();
    for (int i = 1; i < levels; ++i) v = json{{"a", std::move(v)}};
    return v;
}

// The two obstacle cases expect the system's own wording for a refused and for an oversized write.
// A JSON string can hold invalid UTF-8 in memory, and the library objects only when it writes the
// text out, so that case fails at the save and not at the assignment.
INSTANTIATE_TEST_SUITE_P(
    KeyValueStore, KeyValueStoreFlushFailure,
    testing::Values(
        FlushFailure{"ReadOnlyFolder", json{{"catcher", 0.75}}, Obstacle::ReadOnlyFolder, "Permission denied"},
        FlushFailure{"WriteFailsMidway", json{{"pad", std::string(64 * 1024, 'p')}}, Obstacle::FileSizeLimit,
                     "File too large"},
        FlushFailure{"AboveOneMiB", json{{"pad", std::string(KeyValueStore::kMaxBytes, 'p')}}, Obstacle::None,
                     "above 1 MiB"},
        FlushFailure{"InvalidUtf8", json{{"name", "\xFF"}}, Obstacle::None, "UTF-8"},
        FlushFailure{"NestedPastTheLimit", nestedValue(KeyValueStore::kMaxDepth + 1), Obstacle::None,
                     "nested deeper"},
        FlushFailure{"NotAnObject", json::array({0.5}), Obstacle::None, "not an object"}),
    [](const testing::TestParamInfo<FlushFailure>& info) { return std::string(info.param.name); });

// Folders no process can write to, root included.
TEST_F(KeyValueStoreTest, UnusableFolderStillOpensButDoesNotSave) {
    writeBytes(dir_ / "file", "a regular file");
    struct Case {
        fs::path dir;
        std::size_t warnings;
    };
    // A path through a regular file cannot be made into a folder, which opening has to warn about.
    // /proc is a folder already, so opening has nothing to complain of there and only the save
    // fails.
    for (const Case& c : {Case{dir_ / "file" / "sub", 1}, Case{"/proc", 0}}) {
        SCOPED_TRACE(c.dir.string());
        if (c.dir == "/proc" && !fs::is_directory(c.dir)) GTEST_SKIP() << "no /proc here";
        std::vector<std::string> warnings;
        testing::internal::CaptureStderr();
        auto store = KeyValueStore::open(c.dir, "pimko-kv-test", &warnings);
        const std::string openErr = testing::internal::GetCapturedStderr();
        ASSERT_EQ(warnings.size(), c.warnings) << openErr;
        if (c.warnings) {
            EXPECT_NE(warnings[0].find(c.dir.string()), std::string::npos) << warnings[0];
        }
        EXPECT_EQ(store->data(), json::object());

        store->data()["catcher"] = 0.5;
        // Tried twice, because the second failure has to be reported like the first.
        for (int attempt = 0; attempt < 2; ++attempt) {
            testing::internal::CaptureStderr();
            EXPECT_FALSE(store->flush());
            const std::string err = testing::internal::GetCapturedStderr();
            EXPECT_NE(err.find(store->path().string()), std::string::npos) << err;
        }
        EXPECT_EQ(store->data(), (json{{"catcher", 0.5}}));
        // The failed saves must not leave a record behind.
        EXPECT_FALSE(fs::exists(store->path()));
    }
}

// ---------------------------------------------------------------- default folder

TEST_F(KeyValueStoreTest, DefaultDirIsCreatedUnderTheUserDataFolder) {
    // Both variables point into the test's folder, so the real user folder is not touched. They
    // are put back when the test ends.
    EnvVar xdg("XDG_DATA_HOME"), home("HOME");
    xdg.set((dir_ / "xdg").string());
    home.set((dir_ / "home").string());
    const fs::path d = KeyValueStore::defaultDir("pimko-org", "pimko-app");
    EXPECT_TRUE(fs::is_directory(d)) << d;
    EXPECT_EQ(d.filename(), "pimko-app") << d;
    // Only the beginning and the last name are checked; what lies between is left open.
    EXPECT_EQ(d.string().rfind((dir_ / "xdg").string() + "/", 0), 0u) << d;
}

TEST_F(KeyValueStoreTest, DefaultDirFallsBackWhenThePreferredFolderCannotBeMade) {
    struct Case {
        const char* name;
        std::optional<std::string> xdg, home;  // relative to the test folder
        // The file stands where a folder is needed, which stops root as well. With xdg/pimko-org
        // taken, the folder for both names cannot be made and the one without the organization has
        // to do.
        const char* blocker;                   // a regular file in SDL's way, relative too
        std::optional<std::string> expected;   // none: the current folder
    };
    const Case cases[] = {
        {"XdgWithoutOrg", "xdg", "home", "xdg/pimko-org", "xdg/pimko-app"},
        {"HomeWithoutOrg", std::nullopt, "home", "home/.local/share/pimko-org", "home/.local/share/pimko-app"},
        {"XdgIsAFile", "blocker", "home", "blocker", std::nullopt},
        {"NoXdgNoHome", std::nullopt, std::nullopt, nullptr, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path root = dir_ / c.name;
        fs::create_directories(root);
        if (c.blocker) {
            // The blocker may lie several folders down, as in home/.local/share/pimko-org, and
            // those above it must exist before it can be written.
            fs::create_directories((root / c.blocker).parent_path());
            writeBytes(root / c.blocker, "in the way");
        }
        // Made anew in each round, so the user's own values are back before the next case sets its
        // own.
        EnvVar xdg("XDG_DATA_HOME"), home("HOME");
        xdg.set(c.xdg ? std::optional<std::string>((root / *c.xdg).string()) : std::nullopt);
        home.set(c.home ? std::optional<std::string>((root / *c.home).string()) : std::nullopt);
        const fs::path d = KeyValueStore::defaultDir("pimko-org", "pimko-app");
        // In XdgIsAFile the home folder would be usable, and still the current folder is expected:
        // a set XDG_DATA_HOME is not passed over in favour of HOME.
        EXPECT_EQ(d, c.expected ? root / *c.expected : fs::current_path());
        EXPECT_TRUE(fs::is_directory(d)) << d;
    }
}

// ---------------------------------------------------------------- two writers

// Two stores on one record (two copies of the app): "there" saves first, then
// "here". Each save writes only the keys its store changed, so "here" keeps
// "there"'s changes to the keys it left alone; where both changed one, the
// later save wins.
TEST_F(KeyValueStoreTest, ASaveWritesOnlyTheKeysItsStoreChanged) {
    // Each store compares its data with the record as it last knew it. In "changed there only" the
    // file says 3 when "here" saves, while "here" still holds the 1 it opened with. That key
    // counts as unchanged and 3 stays; writing out the whole of data() would bring back the 1.
    enum class Do { Nothing, Set, Remove };
    struct Row {
        const char* what;
        std::optional<int> before;  // "k" as both stores read it at opening
        Do here;
        Do there;
        std::optional<int> expected;
    };
    // "here" sets 2, "there" sets 3.
    const Row rows[] = {
        {"changed here only", 1, Do::Set, Do::Nothing, 2},
        {"changed there only", 1, Do::Nothing, Do::Set, 3},
        {"changed on both sides: the later save", 1, Do::Set, Do::Set, 2},
        {"left alone on both sides", 1, Do::Nothing, Do::Nothing, 1},
        {"removed here only", 1, Do::Remove, Do::Nothing, std::nullopt},
        {"removed there only", 1, Do::Nothing, Do::Remove, std::nullopt},
        {"removed here, changed there", 1, Do::Remove, Do::Set, std::nullopt},
        {"changed here, removed there", 1, Do::Set, Do::Remove, 2},
        {"new here", std::nullopt, Do::Set, Do::Nothing, 2},
        {"new there", std::nullopt, Do::Nothing, Do::Set, 3},
        {"new on both sides", std::nullopt, Do::Set, Do::Set, 2},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        json start = {{"kept", "as is"}};
        if (r.before) start["k"] = *r.before;
        writeBytes(dir_ / "progress.json", start.dump());
        // Both open before either changes anything, so both start from the same record.
        auto here = KeyValueStore::open(dir_, "progress");
        auto there = KeyValueStore::open(dir_, "progress");
        auto apply = [](KeyValueStore& store, Do what, int value) {
            if (what == Do::Set) store.data()["k"] = value;
            if (what == Do::Remove) store.data().erase("k");
        };
        apply(*there, r.there, 3);
        // Gives "there" something to save in the rows where it leaves "k" alone too, so the file
        // has changed by the time "here" saves, whatever the row.
        there->data()["theirs"] = true;  // a key only "there" touches
        ASSERT_TRUE(there->flush());
        // This change and save come second, which makes "here" the later one where both touched
        // the key.
        apply(*here, r.here, 2);
        ASSERT_TRUE(here->flush());

        json expected = {{"kept", "as is"}, {"theirs", true}};
        if (r.expected) expected["k"] = *r.expected;
        EXPECT_EQ(here->readBack(), expected);
        EXPECT_EQ(here->data(), expected) << "the saving store holds what it saved";
        // The first store learns of the other's save only by asking; its own data is compared
        // after the refresh.
        there->refresh();
        EXPECT_EQ(there->data(), expected) << "the other store takes it in";
    }
}

TEST_F(KeyValueStoreTest, RefreshTakesInOtherSavesAndKeepsOwnChanges) {
    writeBytes(dir_ / "progress.json", json{{"a", 1}, {"b", 1}, {"c", 1}}.dump());
    auto here = KeyValueStore::open(dir_, "progress");
    auto there = KeyValueStore::open(dir_, "progress");
    here->data()["a"] = 2;  // not saved yet
    there->data()["a"] = 3;
    there->data()["b"] = 3;
    // The three keys cover the three outcomes for "here": "a" was changed on both sides and keeps
    // its own 2, "b" takes the 3 from the file, and "c", left alone here, disappears.
    there->data().erase("c");
    ASSERT_TRUE(there->flush());
    const std::string onDisk = readBytes(dir_ / "progress.json");

    here->refresh();
    EXPECT_EQ(here->data(), (json{{"a", 2}, {"b", 3}}));
    EXPECT_EQ(readBytes(dir_ / "progress.json"), onDisk) << "refreshing never writes";
    // The change made before the refresh is still this store's to save.
    ASSERT_TRUE(here->flush());
    EXPECT_EQ(here->readBack(), (json{{"a", 2}, {"b", 3}}));

    // The record removed by hand: the next save puts all back.
    fs::remove(dir_ / "progress.json");
    // A missing file is not read as if every key had been removed: the data stays as it was.
    here->refresh();
    EXPECT_EQ(here->data(), (json{{"a", 2}, {"b", 3}}));
    here->data()["b"] = 4;
    // Only "b" has changed since the last save, but the file is gone, so "a" has to be written
    // along with it.
    ASSERT_TRUE(here->flush());
    EXPECT_EQ(here->readBack(), (json{{"a", 2}, {"b", 4}}));
}

// A save reads the file again to merge into it, and here it finds something unreadable. It has to
// set that aside and write the complete data, including "a", which has not changed since the last
// save.
TEST_F(KeyValueStoreTest, ARecordSpoiltWhileOpenIsKeptAsideAtTheNextSave) {
    auto store = KeyValueStore::open(dir_, "progress");
    store->data()["a"] = 1;
    ASSERT_TRUE(store->flush());
    writeBytes(dir_ / "progress.json", "not json");
    store->data()["b"] = 2;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(store->flush());
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("became unreadable"), std::string::npos) << err;
    EXPECT_EQ(store->readBack(), (json{{"a", 1}, {"b", 2}}));
    const Names files = listDir(dir_);
    ASSERT_EQ(files.size(), 2u) << testing::PrintToString(files);
    // The names are sorted and "progress.json" is the beginning of the other name, so the file set
    // aside comes second.
    EXPECT_EQ(readBytes(dir_ / files[1]), "not json");
}

// Processes saving at once take turns: no save reads the record, another
// replaces it and the first then writes back what it read.
TEST_F(KeyValueStoreTest, WritersInManyProcessesNeverLoseEachOthersKeys) {
    // Each process counts up a key of its own. Without turns, one could read the record, another
    // save its newer number, and the first put the older number back.
    constexpr int kWriters = 4;
    constexpr int kSaves = 150;
    std::vector<pid_t> children;
    for (int w = 0; w < kWriters; ++w) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        // The child must not return into the test program, so both of its ways out are _exit().
        // Code 3 tells the parent that a save failed.
        if (pid == 0) {
            auto store = KeyValueStore::open(dir_, "progress");
            const std::string key = "writer" + std::to_string(w);
            for (int n = 1; n <= kSaves; ++n) {
                store->data()[key] = n;
                if (!store->flush()) ::_exit(3);
            }
            ::_exit(0);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    json expected = json::object();
    // A key stops at 150 only if no other process undid its writer's last save.
    for (int w = 0; w < kWriters; ++w) expected["writer" + std::to_string(w)] = kSaves;
    EXPECT_EQ(KeyValueStore::readFile(dir_ / "progress.json"), expected);
    EXPECT_EQ(listDir(dir_), Names{"progress.json"});
}

// A child process holding a claim until it is killed.
class Holder {
public:
    // A process of its own is needed because the claim has to vanish with a killed holder. The
    // child reports over a pipe whether it got the claim, and the constructor waits for that
    // answer, so a test never asks too early.
    Holder(const fs::path& dir, const std::string& name) {
        int ready[2];
        if (::pipe(ready) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            // The claim lives in this scope, which the child never leaves: it sleeps until it is
            // killed.
            auto claim = KeyValueStore::claim(dir, name);
            const char state = claim.state() == platform::InstanceClaim::State::Held ? 'h' : 'n';
            if (::write(ready[1], &state, 1) != 1) ::_exit(4);
            for (;;) ::pause();
        }
        ::close(ready[1]);
        char state = 0;
        // The parent has closed its writing end, so if the child dies before answering, the read
        // returns 0 instead of waiting for ever. A failed fork also leaves held_ false.
        held_ = pid_ > 0 && ::read(ready[0], &state, 1) == 1 && state == 'h';
        ::close(ready[0]);
    }
    ~Holder() { kill(); }
    void kill() {
        // Makes a second call harmless, such as the destructor's after a test has killed the child
        // itself. The check matters: kill() takes -1 to mean every process it may signal.
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        // Set only once the child has been waited for, so on return the process is gone and its
        // claim with it.
        pid_ = -1;
    }
    bool held() const { return held_; }
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    bool held_ = false;
};

// Follows one claim from a holder in another process, through that process's death, to a new
// holder in this one.
TEST_F(KeyValueStoreTest, OneClaimPerRecordGoneWithItsHolder) {
    using State = platform::InstanceClaim::State;
    Holder holder(dir_, "progress");
    ASSERT_TRUE(holder.held());
    platform::InstanceClaim second = KeyValueStore::claim(dir_, "progress");
    EXPECT_EQ(second.state(), State::Taken);
    // A refused claim names the process that holds the record.
    EXPECT_EQ(second.detail(), "process " + std::to_string(holder.pid()));
    EXPECT_EQ(KeyValueStore::claim(dir_, "other").state(), State::Held) << "another record is free";
    // The holder's saves and a second store's still work: a claim is not a save lock.
    auto store = KeyValueStore::open(dir_, "progress");
    store->data()["a"] = 1;
    EXPECT_TRUE(store->flush());

    holder.kill();  // SIGKILL: nothing of its own runs
    platform::InstanceClaim next = KeyValueStore::claim(dir_, "progress");
    EXPECT_EQ(next.state(), State::Held);
    // The claim also excludes a second one within the same process, not only those of others.
    EXPECT_EQ(KeyValueStore::claim(dir_, "progress").state(), State::Taken) << "held in this process too";
    // Assigning an empty claim gives up the one held so far, as destroying the object would.
    next = platform::InstanceClaim();
    EXPECT_EQ(KeyValueStore::claim(dir_, "progress").state(), State::Held) << "let go with the object";

    EXPECT_EQ(KeyValueStore::claim(dir_, "../escape").state(), State::Unavailable);
    // The lock file outlives the claims, so its presence does not mean that the record is taken.
    EXPECT_TRUE(fs::exists(dir_ / "progress.lock"));
}

// ---------------------------------------------------------------- killed writer

std::uint64_t fnv1a(const std::string& s) {
    // The 64-bit FNV-1a hash: each byte is mixed in by xor, then the product wraps around at 64
    // bits, which is well defined for unsigned numbers. It serves to notice damage, nothing more.
    std::uint64_t h = 14695981039346656037ull;
    for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
    return h;
}

// Each record checks itself: its length and content follow from n, and "check" hashes the payload.
json makeRecord(std::int64_t n) {
    // The length lies between 1 and 200000 and jumps about with n: 7920 for 1, 15839 for 2, but
    // 5895 for 26. Short records thus follow long ones, where the leftover tail of an overwritten
    // file would show.
    const std::size_t length = 1 + static_cast<std::size_t>(n * 7919 % 200000);
    std::string payload(length, ' ');
    // For n = 1 the payload begins with "bg". The next n moves each letter on by one, so a mixture
    // of two neighbouring records does not go unnoticed.
    for (std::size_t i = 0; i < length; ++i) payload[i] = static_cast<char>('a' + (i * 31 + static_cast<std::size_t>(n)) % 26);
    return {{"n", n}, {"payload", payload}, {"check", fnv1a(payload)}};
}

// Child side: saves ever newer records until killed; tells the parent after the first one.
[[noreturn]] void runWriter(const fs::path& dir, std::int64_t first, int readyFd) {
    auto store = KeyValueStore::open(dir, "progress");
    for (std::int64_t n = first;; ++n) {
        store->data() = makeRecord(n);
        if (!store->flush()) ::_exit(3);
        // Told once only; the descriptor is closed right after, and the loop goes on saving until
        // the process is killed.
        if (n == first) {
            const char ready = 'r';
            if (::write(readyFd, &ready, 1) != 1) ::_exit(4);
            ::close(readyFd);
        }
    }
}

TEST_F(KeyValueStoreTest, KilledWriterLeavesACompleteRecord) {
    // The seed differs from run to run and is added to the failure messages, so that the delays of
    // a failed run are known.
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    // Up to 20 ms, so that the kills fall at different points of a save.
    std::uniform_int_distribution<int> delayUs(0, 20000);

    // The number of the newest record found so far. The next writer starts one above it, so a
    // smaller number found later can only be an old record that came back.
    std::int64_t last = 0;
    for (int round = 0; round < 30; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(ready[0]);
            runWriter(dir_, last + 1, ready[1]);
        }
        ::close(ready[1]);
        // The first round waits for one complete record, so from then on one must always be there.
        char byte = 0;
        // Later rounds do not wait, so a writer may be killed before its first save. The record of
        // the round before must then still be there, which is why n may equal last below.
        const bool firstSaved = round > 0 || ::read(ready[0], &byte, 1) == 1;
        std::this_thread::sleep_for(std::chrono::microseconds(delayUs(rng)));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ::close(ready[0]);
        // Checked only after the child has been killed and waited for, so a failure here leaves no
        // writer running.
        ASSERT_TRUE(firstSaved) << "writer failed before its first record";
        // A writer that ended through an exit code had a failed save or pipe, and the round would
        // then say nothing about being killed.
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "writer stopped by itself: " << status;

        std::vector<std::string> warnings;
        testing::internal::CaptureStderr();
        auto store = KeyValueStore::open(dir_, "progress", &warnings);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(warnings, Names{});
        // Opening the store clears away the temporary file a killed writer may have left, so this
        // has to come after the open.
        EXPECT_EQ(listDir(dir_), Names{"progress.json"});
        const json& r = store->data();
        // A broken record may be 200 kB long, so only its beginning is printed.
        ASSERT_TRUE(r.contains("n") && r["n"].is_number_integer()) << r.dump().substr(0, 200);
        const std::int64_t n = r["n"];
        // The whole record is built anew from its number and compared, which covers length,
        // letters and hash at once.
        EXPECT_TRUE(r == makeRecord(n)) << "record " << n << " is not self-consistent";
        EXPECT_GE(n, last) << "an older record came back";
        last = n;
    }
}

}  // namespace

// A refused name still gives a store that works in memory, with one warning. Some of these names
// would lead out of the folder, and an absolute one would replace it altogether; ".hidden" would
// stay inside and is refused too.
TEST_F(KeyValueStoreTest, NamesThatReachOutsideTheFolderAreRefused) {
    fs::path inner = dir_ / "inner";
    for (const char* name : {"../escape", "a/b", "/abs", "..", ".hidden", ""}) {
        std::vector<std::string> warnings;
        auto store = KeyValueStore::open(inner, name, &warnings);
        ASSERT_NE(store, nullptr) << name;
        ASSERT_EQ(warnings.size(), 1u) << name;
        EXPECT_NE(warnings[0].find("not a plain file name"), std::string::npos) << name;
        store->data()["catcher"] = 0.5;
        // There is no usable path to write to, so the save must fail, and the value set above has
        // to remain.
        EXPECT_FALSE(store->flush()) << name;
        EXPECT_EQ(store->data()["catcher"], 0.5) << name;
    }
    // Nothing was written anywhere near the folder.
    EXPECT_FALSE(fs::exists(dir_ / "escape.json"));
    // Not even the store's own folder may be made when the name is refused.
    EXPECT_FALSE(fs::exists(dir_ / "inner"));
}
