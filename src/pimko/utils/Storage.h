#pragma once
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace platform {
class KeyValueStore;
}

namespace pimko {

// The child's progress: "catcher", "tickler", "jumper" and "memory" from 0
// to 1, and "tickler_timestamp" (ms since the epoch) of the last tickle
// write. Kept in one persistent record and written out on every change: the
// keys this copy changed, onto the record as stored (another copy may share it).
class Storage {
public:
    static inline const std::string CATCHER = "catcher";
    static inline const std::string TICKLER = "tickler";
    static inline const std::string JUMPER = "jumper";
    static inline const std::string MEMORY = "memory";
    static inline const std::string TICKLER_TIMESTAMP = "tickler_timestamp";

    Storage() = delete;

    // Opens the record (once) under Config::STORAGE_NAME in the context's data
    // folder, fills in missing or unusable entries, holds the game entries to
    // 0 .. 1, lets the tickle progress fade for the time the app was closed,
    // and returns the record, all saved in one write.
    static nlohmann::json& acquire();

    // The record itself: changes made through it are saved by the next write.
    static nlohmann::json& _get();
    // One entry: game entries read at most 1; an entry below 0 is set to 0 in
    // memory and read as 0. A missing entry reads null; an empty key gives a
    // copy of the whole record.
    static nlohmann::json _get(const std::string& key);

    // Sets one entry (numbers clamped: 0 .. 1, the timestamp 0 and above) or,
    // without a key, replaces the whole record; then writes it out.
    static void _set(const nlohmann::json& value, const std::string& key = "");

    // Takes 0.1 from "tickler" per whole 10 s since "tickler_timestamp" and
    // moves the timestamp to now.
    static void checkTicklerTimeGap();

    // The stored progress (as _get reads it) plus amount, clamped and saved.
    static void addPoints(const std::string& key, double amount);

    // A game's progress as a fraction from 0 to 1, whatever the entry holds.
    static double progress(const std::string& key);
    // One tick of the running tickle fade: `drop` off the stored progress,
    // with the time, in one write; returns the progress now stored. Read
    // afresh, so that a copy on the same record never writes back an older
    // meter; a tick that comes less than a tick's time after another copy's
    // write takes nothing.
    static double fadeTickler(double drop);
    // The tickle progress and the time it was taken, in one write: a kill
    // leaves the old pair or the new one, never a value with another's time.
    static void storeTickler(double value);

    // Takes in what another copy on the record stored since this one last
    // read or wrote it; nothing is written.
    static void refresh();

    // Closes the record; the next acquire opens it again.
    static void release();
    static bool isOpen();

    // The warnings of the last opening (an unreadable file moved aside, ...).
    static const std::vector<std::string>& warnings();

private:
    static nlohmann::json& data();
    // Clamps and stores without writing out.
    static void put(const std::string& key, const nlohmann::json& value);
    static void write();

    static std::unique_ptr<platform::KeyValueStore> store_;
    // Stands in for the record until it is opened.
    static nlohmann::json unopened_;
    static std::vector<std::string> warnings_;
    static bool unsaved_;
};

}  // namespace pimko
