#pragma once
#include <functional>

namespace platform {

class Context;
class Application;

// The page around the game in a browser (web/pre.js is its other half).
namespace web {

// Before the app opens its store: every record written is copied on to the
// browser's lasting storage at once.
void prepare();

// Hands the frame loop to the browser: `frame` runs once per display frame
// until it answers false; then `end` runs once and the page is told the
// app has ended. Meanwhile the page may ask the driver's dump of ctx and app.
void runFrames(Context& ctx, const Application& app, std::function<bool()> frame, std::function<void()> end);

}  // namespace web
}  // namespace platform
