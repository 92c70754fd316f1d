#include "platform/store/KeyValueStore.h"

#include <SDL_filesystem.h>
#include <SDL_stdinc.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cfloat>
#include <charconv>
#include <cstdio>  // renameat2
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

namespace platform {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

void warn(const std::string& line, std::vector<std::string>* warnings) {
    std::cerr << line << '\n';
    if (warnings) warnings->push_back(line);
}

std::string errorText(int err) { return std::generic_category().message(err); }

// Iterative, so a hostile file cannot exhaust the stack here.
bool deeperThan(const json& root, int limit) {
    std::vector<std::pair<const json*, int>> todo{{&root, 1}};
    while (!todo.empty()) {
        auto [node, depth] = todo.back();
        todo.pop_back();
        if (!node->is_structured()) continue;
        if (depth > limit) return true;
        for (const json& child : *node) todo.emplace_back(&child, depth + 1);
    }
    return false;
}

// What a save writes: compact JSON. May throw on invalid UTF-8.
std::string savedForm(const json& value) { return value.dump(); }

struct Loaded {
    enum class State { Missing, Ok, Bad };
    State state = State::Missing;
    json value;
    std::string reason;
    std::string note;  // read, with something to say (a number beyond range)
};

bool digit(char c) { return c >= '0' && c <= '9'; }

// True when `token` is a JSON number too large in magnitude for a double
// (1e400, -1e400, 400 digits): the parser refuses those and with them the
// whole record. A tiny one (1e-400) reads as 0 and is no fault.
bool beyondDouble(std::string_view token) {
    std::size_t i = token.empty() || token[0] != '-' ? 0 : 1;
    const std::size_t intStart = i;
    while (i < token.size() && digit(token[i])) ++i;
    const std::string_view intPart = token.substr(intStart, i - intStart);
    if (intPart.empty() || (intPart.size() > 1 && intPart[0] == '0')) return false;
    std::string_view frac;
    if (i < token.size() && token[i] == '.') {
        const std::size_t start = ++i;
        while (i < token.size() && digit(token[i])) ++i;
        frac = token.substr(start, i - start);
        if (frac.empty()) return false;
    }
    long long exp = 0;
    if (i < token.size() && (token[i] == 'e' || token[i] == 'E')) {
        ++i;
        bool negative = false;
        if (i < token.size() && (token[i] == '+' || token[i] == '-')) negative = token[i++] == '-';
        const std::size_t start = i;
        for (; i < token.size() && digit(token[i]); ++i) exp = std::min(exp * 10 + (token[i] - '0'), 1'000'000'000LL);
        if (i == start) return false;
        if (negative) exp = -exp;
    }
    if (i != token.size()) return false;
#if defined(__cpp_lib_to_chars)
    double value = 0;
    const auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), value);
    if (ec != std::errc::result_out_of_range) return false;
#else
    // No from_chars for doubles in this C++ library (the web's).
    errno = 0;
    (void)std::strtod(std::string(token).c_str(), nullptr);
    if (errno != ERANGE) return false;
#endif
    // Out of range either way: too large when it is 1 or more.
    const std::size_t lead = intPart.find_first_not_of('0');
    long long digitsBeforePoint = 0;
    if (lead != std::string_view::npos) {
        digitsBeforePoint = static_cast<long long>(intPart.size() - lead);
    } else {
        const std::size_t nz = frac.find_first_not_of('0');
        if (nz == std::string_view::npos) return false;
        digitsBeforePoint = -static_cast<long long>(nz);
    }
    return digitsBeforePoint + exp > 0;
}

// The text with every number too large for a double written as the largest
// double of its sign, so that the rest of the record still reads and the
// value counts as out of range like any other. Strings are left alone.
std::string withHugeNumbersCapped(const std::string& text, std::size_t& capped, std::string& first) {
    static const std::string kLargest = [] {
        // 17 digits are the shortest form that reads back as DBL_MAX.
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.17g", DBL_MAX);
        return std::string(buf);
    }();
    std::string out;
    out.reserve(text.size());
    capped = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '"') {
            const std::size_t start = i++;
            while (i < text.size() && text[i] != '"') i += text[i] == '\\' ? 2 : 1;
            i = std::min(i + 1, text.size());
            out.append(text, start, i - start);
        } else if (c == '-' || digit(c)) {
            const std::size_t start = i++;
            while (i < text.size() && (digit(text[i]) || text[i] == '.' || text[i] == 'e' || text[i] == 'E' ||
                                       text[i] == '+' || text[i] == '-'))
                ++i;
            const std::string_view token(text.data() + start, i - start);
            if (beyondDouble(token)) {
                if (capped++ == 0) first = std::string(token.substr(0, 40));
                out += token[0] == '-' ? "-" + kLargest : kLargest;
            } else {
                out.append(token);
            }
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

Loaded bad(std::string reason) { return {Loaded::State::Bad, json(), std::move(reason), {}}; }

Loaded load(const fs::path& file) {
    // O_NONBLOCK: a FIFO in the record's place must not hang the app.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        const int err = errno;
        if (err == ENOENT || err == ENOTDIR) return {};
        return bad("cannot read: " + errorText(err));
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int err = errno;
        ::close(fd);
        return bad("cannot read: " + errorText(err));
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return bad("not a regular file");
    }
    // Read one byte past the limit to tell "exactly at" from "above". Every
    // save reads the record first: room for what the file holds now, more
    // only if it grows meanwhile.
    constexpr std::size_t kRead = KeyValueStore::kMaxBytes + 1;
    const std::size_t size = st.st_size > 0 ? static_cast<std::size_t>(st.st_size) : 0;
    std::string text(std::min(size + 1, kRead), '\0');
    std::size_t got = 0;
    while (got < kRead) {
        if (got == text.size()) text.resize(kRead);
        const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int err = errno;
            ::close(fd);
            return bad("cannot read: " + errorText(err));
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (got > KeyValueStore::kMaxBytes) return bad("larger than 1 MiB");
    if (got == 0) return bad("empty file");
    text.resize(got);

    json value;
    std::string note;
    try {
        try {
            value = json::parse(text);
        } catch (const json::out_of_range&) {
            // The parser stops at a number beyond a double's range and cannot
            // be asked to go on: read the text again with those numbers capped.
            std::size_t capped = 0;
            std::string first;
            const std::string again = withHugeNumbersCapped(text, capped, first);
            if (capped == 0) return bad("a number out of range");
            // Byte offsets in the text read again are not the file's.
            try {
                value = json::parse(again);
            } catch (const json::parse_error&) {
                return bad("not valid JSON");
            }
            note = std::to_string(capped) + (capped == 1 ? " number" : " numbers") +
                   " too large to hold (" + first + (capped == 1 ? ")" : ", ...)") +
                   " read as the largest there is";
        }
    } catch (const json::parse_error& e) {
        return bad("not valid JSON at byte " + std::to_string(e.byte));
    } catch (const json::out_of_range&) {
        return bad("a number out of range");
    } catch (const json::exception&) {
        return bad("not valid JSON");
    }
    if (!value.is_object()) return bad(std::string("top level is a JSON ") + value.type_name() + ", not an object");
    if (deeperThan(value, KeyValueStore::kMaxDepth))
        return bad("nested deeper than " + std::to_string(KeyValueStore::kMaxDepth) + " levels");
    // The limit is on the form a save writes ("1e5" is saved as "100000.0"):
    // a record that loads can always be saved again.
    if (savedForm(value).size() > KeyValueStore::kMaxBytes) return bad("larger than 1 MiB once saved");
    return {Loaded::State::Ok, std::move(value), {}, std::move(note)};
}

std::string localStamp() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &tm);
    return buf;
}

// A rename that never replaces, where the C library has one; elsewhere it
// fails with ENOSYS and the caller looks before it moves.
int renameNoReplace(const char* from, const char* to) {
#ifdef RENAME_NOREPLACE
    return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
#else
    (void)from;
    (void)to;
    errno = ENOSYS;
    return -1;
#endif
}

// Moves `from` to <from>.bad-<stamp>[-N] without ever replacing an existing file.
bool moveAside(const fs::path& from, std::string& to, int& err) {
    const std::string base = from.string() + ".bad-" + localStamp();
    for (int i = 0; i < 1000; ++i) {
        const std::string candidate = i == 0 ? base : base + "-" + std::to_string(i);
        if (renameNoReplace(from.c_str(), candidate.c_str()) == 0) {
            to = candidate;
            return true;
        }
        if (errno == EEXIST) continue;
        if (errno != EINVAL && errno != ENOSYS) {
            err = errno;
            return false;
        }
        // The filesystem has no no-replace rename: look before moving.
        struct stat st {};
        if (::lstat(candidate.c_str(), &st) == 0) continue;
        if (errno != ENOENT) {
            err = errno;
            return false;
        }
        if (::rename(from.c_str(), candidate.c_str()) == 0) {
            to = candidate;
            return true;
        }
        err = errno;
        return false;
    }
    err = EEXIST;
    return false;
}

// Whether process `pid` is gone. One we may not signal is alive.
bool processGone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

// Temp files of writers that died mid-write (<file>.tmp-<pid>). Another
// copy's own may be in use at this moment: only those of gone processes go.
void removeStaleTemps(const fs::path& dir, const std::string& fileName) {
    const std::string prefix = fileName + ".tmp-";
    std::vector<fs::path> stale;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string entry = it->path().filename().string();
        if (entry.size() <= prefix.size() || entry.compare(0, prefix.size(), prefix) != 0) continue;
        const std::string_view digits = std::string_view(entry).substr(prefix.size());
        if (digits.size() > 9 || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        const pid_t pid = static_cast<pid_t>(std::stol(std::string(digits)));
        if (pid > 0 && pid != ::getpid() && processGone(pid)) stale.push_back(it->path());
    }
    for (const fs::path& p : stale) fs::remove(p, ec);
}

bool plainName(const std::string& name) {
    return !name.empty() && name[0] != '.' &&
           name.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._-") ==
                   std::string::npos;
}

// Byte ranges of the lock file: the first is held by the one copy that runs
// on the record, the second by whoever is writing it at the moment. Open
// file description locks: per open file (not per process, so a store and a
// claim in one process are two holders) and dropped by the kernel when the
// holder ends.
constexpr off_t kClaimByte = 0;
constexpr off_t kSaveByte = 1;

int openLockFile(const fs::path& file) {
    return ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0644);
}

// One byte's lock set or let go: 0 when done, else the errno (EAGAIN /
// EACCES: someone else has it).
int setLock(int fd, off_t byte, short type) {
#ifdef F_OFD_SETLK
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = byte;
    fl.l_len = 1;
    return ::fcntl(fd, F_OFD_SETLK, &fl) == 0 ? 0 : errno;
#else
    // No such locks here (a browser): writers rely on the merge alone.
    (void)fd;
    (void)byte;
    (void)type;
    return 0;
#endif
}

int tryLock(int fd, off_t byte) { return setLock(fd, byte, F_WRLCK); }
void unlock(int fd, off_t byte) { setLock(fd, byte, F_UNLCK); }

bool busy(int err) { return err == EAGAIN || err == EACCES; }

// The top-level keys of `mine` that differ from `base` (set, changed or
// removed) applied to `stored`.
json merged(const json& stored, const json& base, const json& mine) {
    json out = stored;
    for (const auto& [key, value] : mine.items()) {
        const auto was = base.find(key);
        if (was == base.end() || *was != value) out[key] = value;
    }
    for (const auto& [key, value] : base.items())
        if (!mine.contains(key)) out.erase(key);
    return out;
}

}  // namespace

InstanceClaim::InstanceClaim(InstanceClaim&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), state_(other.state_), detail_(std::move(other.detail_)) {}

InstanceClaim& InstanceClaim::operator=(InstanceClaim&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        state_ = other.state_;
        detail_ = std::move(other.detail_);
    }
    return *this;
}

InstanceClaim::~InstanceClaim() {
    if (fd_ >= 0) ::close(fd_);
}

InstanceClaim KeyValueStore::claim(const std::filesystem::path& dir, const std::string& name) {
    InstanceClaim c;
    if (!plainName(name)) {
        c.detail_ = "record name '" + name + "' is not a plain file name";
        return c;
    }
    std::error_code ec;
    fs::create_directories(dir, ec);
    const fs::path file = dir / (name + ".lock");
    const int fd = openLockFile(file);
    if (fd < 0) {
        c.detail_ = "cannot open " + file.string() + ": " + errorText(errno);
        return c;
    }
    const int err = tryLock(fd, kClaimByte);
    if (err == 0) {
        // Who holds it, for the message of the next copy that tries; the lock holds without it.
        const std::string pid = std::to_string(::getpid()) + "\n";
        const bool noted = ::ftruncate(fd, 0) == 0 && ::pwrite(fd, pid.data(), pid.size(), 0) > 0;
        (void)noted;
        c.fd_ = fd;
        c.state_ = InstanceClaim::State::Held;
        return c;
    }
    if (busy(err)) {
        char buf[32] = {};
        const ssize_t n = ::pread(fd, buf, sizeof buf - 1, 0);
        std::string holder = n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : "";
        while (!holder.empty() && (holder.back() == '\n' || holder.back() == '\r')) holder.pop_back();
        const bool number = !holder.empty() && std::all_of(holder.begin(), holder.end(), [](char ch) { return ch >= '0' && ch <= '9'; });
        c.state_ = InstanceClaim::State::Taken;
        c.detail_ = number ? "process " + holder : "another process";
    } else {
        c.detail_ = "cannot lock " + file.string() + ": " + errorText(err);
    }
    ::close(fd);
    return c;
}

// Held for one read-merge-write. A writer that keeps it too long (stopped in
// a debugger) is waited for a while, then written past: the merge still
// keeps all but what that writer is saving at the very same moment.
class KeyValueStore::SaveLock {
public:
    explicit SaveLock(int fd) : fd_(fd) {
        if (fd_ < 0) return;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        for (;;) {
            const int err = tryLock(fd_, kSaveByte);
            if (err == 0) {
                held_ = true;
                return;
            }
            if (!busy(err) || std::chrono::steady_clock::now() >= until) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    ~SaveLock() {
        if (held_) unlock(fd_, kSaveByte);
    }
    SaveLock(const SaveLock&) = delete;
    SaveLock& operator=(const SaveLock&) = delete;

private:
    int fd_;
    bool held_ = false;
};

KeyValueStore::KeyValueStore(std::filesystem::path path) : path_(std::move(path)) {}

KeyValueStore::~KeyValueStore() {
    if (lockFd_ >= 0) ::close(lockFd_);
}

int KeyValueStore::lockFile() {
    if (lockFd_ < 0 && !lockPath_.empty()) lockFd_ = openLockFile(lockPath_);
    return lockFd_;
}

std::unique_ptr<KeyValueStore> KeyValueStore::open(const std::filesystem::path& dir, const std::string& name,
                                                   std::vector<std::string>* warnings) {
    // The name is a plain file name: it must not reach outside the folder.
    if (!plainName(name)) {
        std::unique_ptr<KeyValueStore> store(new KeyValueStore(dir / "invalid-name.json"));
        store->readOnly_ = true;
        warn("pimko: record name '" + name + "' is not a plain file name; progress will not be saved", warnings);
        return store;
    }
    const std::string fileName = name + ".json";
    std::unique_ptr<KeyValueStore> store(new KeyValueStore(dir / fileName));

    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) {
        warn("pimko: progress folder " + dir.string() + " cannot be created (" + ec.message() +
                 "); progress will not be saved",
             warnings);
        return store;
    }
    store->lockPath_ = dir / (name + ".lock");
    SaveLock lock(store->lockFile());
    removeStaleTemps(dir, fileName);

    Loaded loaded = load(store->path_);
    switch (loaded.state) {
        case Loaded::State::Missing:
            break;
        case Loaded::State::Ok:
            store->data_ = std::move(loaded.value);
            store->base_ = store->data_;
            if (!loaded.note.empty()) warn("pimko: progress file " + store->path_.string() + ": " + loaded.note, warnings);
            break;
        case Loaded::State::Bad: {
            std::string aside;
            int err = 0;
            const std::string head = "pimko: progress file " + store->path_.string() + " unreadable (" + loaded.reason + "); ";
            if (moveAside(store->path_, aside, err)) {
                warn(head + "kept as " + aside + ", starting fresh", warnings);
            } else {
                // Saving would replace the only copy of the old file.
                store->readOnly_ = true;
                warn(head + "cannot move it aside (" + errorText(err) + "), starting fresh without saving", warnings);
            }
            break;
        }
    }
    return store;
}

std::filesystem::path KeyValueStore::defaultDir(const std::string& org, const std::string& app) {
    if (char* pref = SDL_GetPrefPath(org.c_str(), app.c_str())) {
        std::string dir(pref);
        SDL_free(pref);
        while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
        return dir;
    }
    std::error_code ec;
    fs::path candidate;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) {
        candidate = fs::path(xdg) / app;
    } else if (const char* home = std::getenv("HOME"); home && *home) {
        candidate = fs::path(home) / ".local" / "share" / app;
    }
    if (!candidate.empty()) {
        fs::create_directories(candidate, ec);
        if (!ec) return candidate;
    }
    fs::path cwd = fs::current_path(ec);
    return ec ? fs::path(".") : cwd;
}

bool KeyValueStore::fail(const std::string& what) const {
    std::cerr << "pimko: cannot save progress file " << path_.string() << ": " << what << '\n';
    return false;
}

bool KeyValueStore::flush() {
    if (readOnly_) return fail("the record cannot be written here (see the warning at start)");
    if (!data_.is_object()) return fail(std::string("the record is a JSON ") + data_.type_name() + ", not an object");
    SaveLock lock(lockFile());
    // What another writer stored since this store last looked stays, but for
    // the keys changed here.
    json record;
    Loaded stored = load(path_);
    switch (stored.state) {
        case Loaded::State::Ok:
            record = merged(stored.value, base_, data_);
            break;
        case Loaded::State::Missing:
            record = data_;
            break;
        case Loaded::State::Bad: {
            // Something else wrote it: keep it aside, as at opening.
            std::string aside;
            int err = 0;
            if (!moveAside(path_, aside, err))
                return fail("the stored file became unreadable (" + stored.reason + ") and cannot be moved aside: " +
                            errorText(err));
            std::cerr << "pimko: progress file " << path_.string() << " became unreadable (" << stored.reason
                      << "); kept as " << aside << '\n';
            record = data_;
            break;
        }
    }
    if (deeperThan(record, kMaxDepth))
        return fail("the record is nested deeper than " + std::to_string(kMaxDepth) + " levels");
    std::string text;
    try {
        text = savedForm(record);
    } catch (const json::exception& e) {
        return fail(e.what());  // invalid UTF-8 in a string
    }
    // Anything bigger would be moved aside at the next open.
    if (text.size() > kMaxBytes) return fail("the record takes " + std::to_string(text.size()) + " bytes, above 1 MiB");
    if (!writeAtomically(text)) return false;
    data_ = record;
    base_ = std::move(record);
    return true;
}

void KeyValueStore::refresh() {
    if (readOnly_ || !data_.is_object()) return;
    Loaded stored = load(path_);
    if (stored.state == Loaded::State::Ok) {
        data_ = merged(stored.value, base_, data_);
        base_ = std::move(stored.value);
    } else if (stored.state == Loaded::State::Missing) {
        // Gone: the next write puts back all there is.
        base_ = json::object();
    }
}

// Temp file, flush, rename, folder flush: a crash leaves the old file or the new.
bool KeyValueStore::writeAtomically(const std::string& text) {
    const std::string tmp = path_.string() + ".tmp-" + std::to_string(::getpid());
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) return fail("cannot create " + tmp + ": " + errorText(errno));
    auto abandon = [&](const char* step) {
        const int err = errno;
        if (fd >= 0) ::close(fd);
        ::unlink(tmp.c_str());
        return fail(std::string(step) + " " + tmp + ": " + errorText(err));
    };
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return abandon("cannot write");
        }
        done += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0) return abandon("cannot sync");
    const int closed = ::close(fd);
    fd = -1;
    if (closed != 0) return abandon("cannot close");
    if (::rename(tmp.c_str(), path_.c_str()) != 0) return abandon("cannot rename over the record");

    // Makes the rename itself durable.
    const fs::path dir = path_.has_parent_path() ? path_.parent_path() : fs::path(".");
    const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0) return fail("cannot open folder " + dir.string() + ": " + errorText(errno));
    const int synced = ::fsync(dfd);
    const int err = errno;
    ::close(dfd);
    // EINVAL: the filesystem cannot sync folders; nothing more to do there.
    if (synced != 0 && err != EINVAL) return fail("cannot sync folder " + dir.string() + ": " + errorText(err));
    if (onWritten) onWritten(path_);
    return true;
}

nlohmann::json KeyValueStore::readFile(const std::filesystem::path& file) {
    Loaded loaded = load(file);
    return loaded.state == Loaded::State::Ok ? std::move(loaded.value) : json();
}

}  // namespace platform
