#pragma once
#include <string>

namespace platform {

// Which OpenGL this machine offers (its GL_RENDERER string), asked in a
// short-lived child process started before anything else, so that it runs
// beside the start-up and leaves nothing behind here: an OpenGL drawn on the
// CPU keeps its threads and its memory for as long as the display is open.
// The GL_RENDERER string of the current OpenGL context; empty when none.
std::string currentGlRenderer();

class GlProbe {
public:
    GlProbe() = default;
    ~GlProbe();
    GlProbe(const GlProbe&) = delete;
    GlProbe& operator=(const GlProbe&) = delete;

    // Starts the child; call before SDL is initialised. Where the machine
    // has no graphics device at all there is nothing to ask: any OpenGL
    // would be drawn on the CPU.
    void start();
    bool started() const { return pid_ > 0; }
    bool noGraphicsDevice() const { return noDevice_; }
    // Waits at most timeoutMs for the answer: the renderer's name, or empty
    // when there is no OpenGL (or the child did not answer in time).
    std::string result(int timeoutMs);

private:
    bool noDevice_ = false;
    int pid_ = -1;
    [[maybe_unused]] int fd_ = -1;  // unused where there is no probe
};

}  // namespace platform
