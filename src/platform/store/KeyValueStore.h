#pragma once
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace platform {

// One copy of the app per record: while a process holds the claim on
// <dir>/<name>.lock, a second claim on it is refused. The kernel drops the
// claim with its holder, however the holder ends, so a killed copy never
// blocks the next start.
class InstanceClaim {
public:
    enum class State {
        Held,         // this process has it, until the object goes
        Taken,        // another live process has it
        Unavailable,  // no lock could be made (a folder that cannot be written)
    };
    InstanceClaim() = default;
    InstanceClaim(InstanceClaim&& other) noexcept;
    InstanceClaim& operator=(InstanceClaim&& other) noexcept;
    InstanceClaim(const InstanceClaim&) = delete;
    InstanceClaim& operator=(const InstanceClaim&) = delete;
    ~InstanceClaim();

    State state() const { return state_; }
    // Taken: the holder ("process 1234"); Unavailable: why.
    const std::string& detail() const { return detail_; }

private:
    friend class KeyValueStore;
    int fd_ = -1;
    State state_ = State::Unavailable;
    std::string detail_;
};

// One JSON object kept in <dir>/<name>.json. Opening never fails: a record
// that cannot be read is moved aside (never deleted) and the app starts with
// an empty one. Writes replace the file atomically, so a crash or a kill at
// any moment leaves either the previous or the new complete record.
// Two stores on one record may write in turn (two processes, two tabs): each
// write reads the record again and changes only the top-level keys this
// store changed since it last read or wrote, so neither undoes the other's.
class KeyValueStore {
public:
    // The limit of a record in the form saved (compact JSON), on both sides:
    // flush refuses to write a bigger one, and a file that is bigger, or
    // whose record would be once saved, is not a record we wrote.
    static constexpr std::size_t kMaxBytes = std::size_t{1} << 20;
    // Nesting limit (the top-level object is level 1); deeper values are refused
    // on both sides, as serialising them would exhaust the stack.
    static constexpr int kMaxDepth = 64;

    ~KeyValueStore();
    KeyValueStore(const KeyValueStore&) = delete;
    KeyValueStore& operator=(const KeyValueStore&) = delete;

    // Opens the record `name` (file <dir>/<name>.json). The folder is created if missing.
    // Warnings (one line each) go to stderr and are appended to `warnings` when given.
    static std::unique_ptr<KeyValueStore> open(const std::filesystem::path& dir, const std::string& name,
                                               std::vector<std::string>* warnings = nullptr);

    // SDL_GetPrefPath(org, app); else $XDG_DATA_HOME/<app> or ~/.local/share/<app>;
    // else the current folder.
    static std::filesystem::path defaultDir(const std::string& org, const std::string& app);

    nlohmann::json& data() { return data_; }
    const nlohmann::json& data() const { return data_; }

    // Claims the record `name` in `dir` for this process (see InstanceClaim).
    static InstanceClaim claim(const std::filesystem::path& dir, const std::string& name);

    // Writes the record out: the stored one with each top-level key this store
    // changed (set, replaced or removed) since it last read or wrote, and the
    // others as another writer left them; data() then holds what was written.
    // A stored record that is missing or unreadable (moved aside first) gets
    // data() whole. False (with one line on stderr) when it could not be
    // saved; the data stays in memory and the file keeps the previous record.
    bool flush();
    // Told the record's file after each write that succeeded (a browser
    // copies the folder on to its lasting storage from there).
    static inline std::function<void(const std::filesystem::path&)> onWritten;

    // Takes in what another writer stored since this store last read or wrote,
    // keeping this store's own unsaved changes. Nothing is written.
    void refresh();

    const std::filesystem::path& path() const { return path_; }

    // The record as stored now; null when missing or unreadable.
    nlohmann::json readBack() const { return readFile(path_); }
    // The same for any record file, without opening a store (nothing is moved or removed).
    static nlohmann::json readFile(const std::filesystem::path& file);

private:
    explicit KeyValueStore(std::filesystem::path path);

    bool fail(const std::string& what) const;
    // The lock taken around each read-and-write, so that two writers take turns.
    class SaveLock;
    int lockFile();
    bool writeAtomically(const std::string& text);

    std::filesystem::path path_;
    std::filesystem::path lockPath_;
    int lockFd_ = -1;
    nlohmann::json data_ = nlohmann::json::object();
    // The record as this store last read or wrote it: what data_ differs from
    // is what this store changed.
    nlohmann::json base_ = nlohmann::json::object();
    // Set when an unreadable file could not be moved aside: saving would destroy it.
    bool readOnly_ = false;
};

}  // namespace platform
