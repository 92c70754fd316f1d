#pragma once
#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace platform {

// One JSON object kept in <dir>/<name>.json. Opening never fails: a record
// that cannot be read is moved aside (never deleted) and the app starts with
// an empty one. Writes replace the file atomically, so a crash or a kill at
// any moment leaves either the previous or the new complete record.
// Not meant for two instances of the same record writing at the same time.
class KeyValueStore {
public:
    // The limit of a record in the form saved (compact JSON), on both sides:
    // flush refuses to write a bigger one, and a file that is bigger, or
    // whose record would be once saved, is not a record we wrote.
    static constexpr std::size_t kMaxBytes = std::size_t{1} << 20;
    // Nesting limit (the top-level object is level 1); deeper values are refused
    // on both sides, as serialising them would exhaust the stack.
    static constexpr int kMaxDepth = 64;

    // Opens the record `name` (file <dir>/<name>.json). The folder is created if missing.
    // Warnings (one line each) go to stderr and are appended to `warnings` when given.
    static std::unique_ptr<KeyValueStore> open(const std::filesystem::path& dir, const std::string& name,
                                               std::vector<std::string>* warnings = nullptr);

    // SDL_GetPrefPath(org, app); else $XDG_DATA_HOME/<app> or ~/.local/share/<app>;
    // else the current folder.
    static std::filesystem::path defaultDir(const std::string& org, const std::string& app);

    nlohmann::json& data() { return data_; }
    const nlohmann::json& data() const { return data_; }

    // Writes the whole record out. False (with one line on stderr) when it could not
    // be saved; the data stays in memory and the file keeps the previous record.
    bool flush();

    const std::filesystem::path& path() const { return path_; }

    // The record as stored now; null when missing or unreadable.
    nlohmann::json readBack() const { return readFile(path_); }
    // The same for any record file, without opening a store (nothing is moved or removed).
    static nlohmann::json readFile(const std::filesystem::path& file);

private:
    explicit KeyValueStore(std::filesystem::path path);

    bool fail(const std::string& what) const;

    std::filesystem::path path_;
    nlohmann::json data_ = nlohmann::json::object();
    // Set when an unreadable file could not be moved aside: saving would destroy it.
    bool readOnly_ = false;
};

}  // namespace platform
