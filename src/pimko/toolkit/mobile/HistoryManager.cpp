#include "pimko/toolkit/mobile/HistoryManager.h"

#include "platform/Context.h"
#include "platform/display/DisplayObject.h"
#include "platform/display/Stage.h"
#include "platform/events/Event.h"

namespace pimko {

HistoryManager::HistoryManager(platform::DisplayObject& holder, BackAction back_action)
    : back_action_(std::move(back_action)) {
    platform::Stage* stage = holder.stage();
    if (!stage) stage = &platform::Context::current().stage();
    stage_ = stage->weak_from_this();
    listener_ = stage->addEventListener(platform::events::KEY_DOWN, [this](platform::Event& e) {
        if (e.key != "back") return;
        e.preventDefault();
        // The back key goes to no further listener.
        e.stopImmediatePropagation();
        // Last: it may end the app and remove this listener.
        back();
    });
}

HistoryManager::~HistoryManager() {
    // The stage may already be gone when the context ended first.
    if (auto stage = stage_.lock()) stage->removeEventListener(platform::events::KEY_DOWN, listener_);
}

int HistoryManager::addToPath(Entry entry) {
    path_.push_back(std::move(entry));
    return static_cast<int>(path_.size());
}

HistoryManager& HistoryManager::flattenPath() {
    path_.clear();
    return *this;
}

HistoryManager::Entry HistoryManager::returnLast() const { return path_.empty() ? nullptr : path_.back(); }

void HistoryManager::back() {
    if (!path_.empty()) {
        Entry last = std::move(path_.back());
        path_.pop_back();
        // Copies: the action may end the app and this object with it.
        if (auto action = back_action_) action(std::move(last), false);
        return;
    }
    if (auto exit = exit_action) exit();
}

}  // namespace pimko
