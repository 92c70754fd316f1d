#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/events/Event.h"

namespace platform {

// Listeners by event name. Listeners may add or remove listeners while an
// event is being delivered; a removed listener is not called afterwards.
class EventDispatcher {
public:
    using Listener = std::function<void(Event&)>;
    using ListenerId = std::uint64_t;

    virtual ~EventDispatcher() = default;

    ListenerId addEventListener(const std::string& type, Listener fn);
    void removeEventListener(const std::string& type, ListenerId id);
    void removeEventListeners(const std::string& type);
    bool hasEventListener(const std::string& type) const;

    // Delivers to this dispatcher's own listeners only.
    void notifyListeners(Event& e);
    // A plain event with a text name and no data.
    void dispatchSimple(const std::string& type);

protected:
    // After the first listener of `type` came or its last one went.
    virtual void listeningChanged(const std::string& /*type*/) {}

private:
    struct Entry {
        ListenerId id;
        std::shared_ptr<Listener> fn;
    };
    std::unordered_map<std::string, std::vector<Entry>> listeners_;
    ListenerId nextId_ = 1;
};

}  // namespace platform
