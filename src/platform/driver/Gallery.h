#pragma once
#include <filesystem>

namespace platform {

class Context;
class Application;

// Draws every layout symbol (every frame of every clip) and every piece the
// app composes in code to <dir>/<name>.png or <dir>/<name>-<frame>.png, and
// a contact sheet <dir>/index.png. Returns the exit status.
int runGallery(Context& ctx, Application& app, const std::filesystem::path& dir);

}  // namespace platform
