#pragma once
#include <nlohmann/json.hpp>

namespace platform {

class Context;
class Application;
class DisplayObject;

// Numbers with up to 4 decimals; whole values print as integers.
nlohmann::json dumpNumber(double v);
// One object's entry without its children.
nlohmann::json dumpEntry(const DisplayObject& o);
// The object and everything below it.
nlohmann::json dumpTree(const DisplayObject& o);
// The whole state: time, frame, clock, stage, store, sound, tree and the app's own fields.
nlohmann::json dumpState(Context& ctx, const Application& app);

}  // namespace platform
