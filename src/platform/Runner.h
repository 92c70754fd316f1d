#pragma once
#include <functional>
#include <memory>

namespace platform {

class Application;

// The program: parses the options, sets up SDL, the context, sound and the
// asset check, then runs the app in a window, headless on a script, or as
// a gallery. Returns the exit status.
int runMain(int argc, const char* const* argv, const std::function<std::unique_ptr<Application>()>& makeApp);

}  // namespace platform
