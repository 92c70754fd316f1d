/*
 * Stores listeners in a map from event name to a list in order of registration, and delivers
 * events to them in that order. Delivery walks a snapshot of the list, so listeners are free to
 * change the map meanwhile. A name whose last listener goes is erased from the map, and
 * listeningChanged runs once the map is already up to date.
 */
#include "platform/events/EventDispatcher.h"

#include <algorithm>

namespace platform {

// Ids count up from 1 across all names of this dispatcher, so none is used twice and 0 is never
// handed out. An empty function is stored too and counts as a listener, though delivery passes
// over it.
EventDispatcher::ListenerId EventDispatcher::addEventListener(const std::string& type, Listener fn) {
    ListenerId id = nextId_++;
    auto& v = listeners_[type];
    v.push_back(Entry{id, std::make_shared<Listener>(std::move(fn))});
    if (v.size() == 1) listeningChanged(type);
    return id;
}

void EventDispatcher::removeEventListener(const std::string& type, ListenerId id) {
    auto it = listeners_.find(type);
    if (it == listeners_.end()) return;
    auto& v = it->second;
    // An unknown id removes nothing, so the list stays non-empty and listeningChanged is not
    // called.
    std::erase_if(v, [id](const Entry& e) { return e.id == id; });
    if (v.empty()) {
        const std::string gone = type;  // type may name the erased key
        listeners_.erase(it);
        listeningChanged(gone);
    }
}

void EventDispatcher::removeEventListeners(const std::string& type) {
    auto it = listeners_.find(type);
    if (it == listeners_.end()) return;
    const std::string gone = type;
    listeners_.erase(it);
    listeningChanged(gone);
}

bool EventDispatcher::hasEventListener(const std::string& type) const {
    if (listeners_.empty()) return false;
    auto it = listeners_.find(type);
    return it != listeners_.end() && !it->second.empty();
}

void EventDispatcher::notifyListeners(Event& e) {
    auto it = listeners_.find(e.type);
    if (it == listeners_.end()) return;
    std::vector<std::shared_ptr<Listener>> snapshot;
    snapshot.reserve(it->second.size());
    for (auto& entry : it->second) snapshot.push_back(entry.fn);
    // A delivery in progress skips listeners removed by earlier ones. Removal
    // only drops the entry: the snapshot keeps a listener that removes itself
    // alive, captures and all, until it returns.
    const std::string type = e.type;
    // Searches the live map anew each time, as a listener may have erased the list or moved its
    // entries. Pointers are compared because std::function objects cannot be. With A, B and C
    // registered, if A removes B and adds D, then C still runs, B does not, and D waits for the
    // next event.
    auto listening = [this, &type](const std::shared_ptr<Listener>& fn) {
        auto cur = listeners_.find(type);
        if (cur == listeners_.end()) return false;
        for (auto& entry : cur->second)
            if (entry.fn == fn) return true;
        return false;
    };
    for (auto& fn : snapshot) {
        if (e.isImmediatePropagationStopped()) break;
        // Calling an empty std::function would throw, hence the first test.
        if (*fn && listening(fn)) (*fn)(e);
    }
}

void EventDispatcher::dispatchSimple(const std::string& type) {
    Event e(type);
    notifyListeners(e);
}

}  // namespace platform
