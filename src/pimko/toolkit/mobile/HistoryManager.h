#pragma once
#include <functional>
#include <memory>
#include <vector>

#include "platform/events/EventDispatcher.h"

namespace platform {
class DisplayObject;
}

namespace pimko {

// Gives the hardware back key its meaning: back to the last screen on the
// path, or the exit action when the path is empty.
class HistoryManager {
public:
    // Entries are held strongly: the path holds at most the home screen,
    // which lives as long as the app anyway.
    using Entry = std::shared_ptr<platform::DisplayObject>;
    using BackAction = std::function<void(Entry, bool)>;

    // Listens for the back key on the holder's stage (the context's stage
    // when the holder is not on one yet).
    HistoryManager(platform::DisplayObject& holder, BackAction back_action);
    ~HistoryManager();
    HistoryManager(const HistoryManager&) = delete;
    HistoryManager& operator=(const HistoryManager&) = delete;

    // Appends; returns the new length of the path.
    int addToPath(Entry entry);
    HistoryManager& flattenPath();
    // The last entry, kept on the path; null when the path is empty.
    Entry returnLast() const;
    // Pops the last entry into the back action (add_to_path false), or runs
    // exit_action when the path is empty.
    void back();
    // The path, oldest first (for dumps).
    const std::vector<Entry>& entries() const { return path_; }

    std::function<void()> exit_action;

private:
    std::vector<Entry> path_;
    BackAction back_action_;
    std::weak_ptr<platform::DisplayObject> stage_;
    platform::EventDispatcher::ListenerId listener_ = 0;
};

}  // namespace pimko
