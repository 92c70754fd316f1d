#pragma once
#include <string>

namespace platform {

// Which OpenGL this machine offers (its GL_RENDERER string), asked in a
// short-lived child process started before anything else, so that it runs
// beside the start-up and leaves nothing behind here: an OpenGL drawn on the
// CPU keeps its threads and its memory for as long as the display is open.
class GlProbe {
public:
    GlProbe() = default;
    ~GlProbe();
    GlProbe(const GlProbe&) = delete;
    GlProbe& operator=(const GlProbe&) = delete;

    // Starts the child; call before SDL is initialised.
    void start();
    bool started() const { return pid_ > 0; }
    // Waits at most timeoutMs for the answer: the renderer's name, or empty
    // when there is no OpenGL (or the child did not answer in time).
    std::string result(int timeoutMs);

private:
    int pid_ = -1;
    int fd_ = -1;
};

}  // namespace platform
