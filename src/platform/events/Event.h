/*
 * Carries one event through delivery: a name, the fields that pointer and key events fill in, and
 * flags that listeners set. EventDispatcher hands every listener the same object by reference, so
 * what one listener changes is seen by the next and by the code that raised the event. The flags
 * only go from false to true, so an event that was stopped stays stopped if it is delivered again.
 */
#pragma once
#include <string>

namespace platform {

class DisplayObject;

namespace events {
// Listeners are looked up by exact, case-sensitive text, so a name that differs from these in one
// letter finds none.
inline constexpr const char* ADDED = "added";
inline constexpr const char* REMOVED = "removed";
inline constexpr const char* ADDED_TO_STAGE = "addedToStage";
inline constexpr const char* REMOVED_FROM_STAGE = "removedFromStage";
inline constexpr const char* RESIZE = "resize";
inline constexpr const char* ENTER_FRAME = "enterFrame";
inline constexpr const char* MOUSE_DOWN = "mouseDown";
inline constexpr const char* MOUSE_MOVE = "mouseMove";
inline constexpr const char* MOUSE_UP = "mouseUp";
inline constexpr const char* CLICK = "click";
inline constexpr const char* KEY_DOWN = "keyDown";
inline constexpr const char* KEY_UP = "keyUp";
inline constexpr const char* ACTIVATE = "activate";
inline constexpr const char* DEACTIVATE = "deactivate";
}  // namespace events

struct Event {
    explicit Event(std::string t, bool bubbles_ = false) : type(std::move(t)), bubbles(bubbles_) {}

    std::string type;
    bool bubbles = false;
    DisplayObject* target = nullptr;
    DisplayObject* currentTarget = nullptr;
    // Pointer events: stage coordinates, and local to currentTarget.
    double stageX = 0, stageY = 0;
    double localX = 0, localY = 0;
    // Key events: "back", "left", "a", ...
    std::string key;

    // Leaves immediateStopped_ alone: notifyListeners still calls the remaining listeners of the
    // current object.
    void stopPropagation() { propagationStopped_ = true; }
    // Also the listeners after this one on the same object.
    void stopImmediatePropagation() {
        propagationStopped_ = true;
        immediateStopped_ = true;
    }
    bool isImmediatePropagationStopped() const { return immediateStopped_; }
    // Only records the wish; whoever raised the event has to read isDefaultPrevented() after
    // delivery.
    void preventDefault() { defaultPrevented_ = true; }
    bool isPropagationStopped() const { return propagationStopped_; }
    bool isDefaultPrevented() const { return defaultPrevented_; }

private:
    bool propagationStopped_ = false;
    bool immediateStopped_ = false;
    bool defaultPrevented_ = false;
};

}  // namespace platform
