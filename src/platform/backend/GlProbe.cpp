#include "platform/backend/GlProbe.h"

#include <SDL2/SDL.h>

#include <filesystem>

// Not in a browser: WebGL is the renderer there.
#if !defined(__ANDROID__) && !defined(__EMSCRIPTEN__) && defined(__unix__)
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#define PIMKO_GL_PROBE 1
#endif

namespace platform {

std::string currentGlRenderer() {
    if (!SDL_GL_GetCurrentContext()) return {};
    using GetString = const unsigned char* (*)(unsigned);
    auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const unsigned kGlRenderer = 0x1F01;
    const unsigned char* name = getString ? getString(kGlRenderer) : nullptr;
    return name ? reinterpret_cast<const char*>(name) : "";
}

#ifdef PIMKO_GL_PROBE

namespace {
[[noreturn]] void probeAndExit(int fd) {
    // Threads would only slow a throwaway context down.
    setenv("LP_NUM_THREADS", "0", 1);
    std::string name;
    if (SDL_Init(SDL_INIT_VIDEO) == 0) {
        SDL_Window* w = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (w && SDL_GL_CreateContext(w)) name = currentGlRenderer();
    }
    ssize_t ignored = write(fd, name.data(), name.size());
    (void)ignored;
    _exit(0);  // the display connection closes with the process
}
}  // namespace

namespace {
// A GPU shows as a device node: DRM (card, render node), NVIDIA's own, or
// WSL's GPU bridge.
bool graphicsDevicePresent() {
    std::error_code ec;
    for (const char* p : {"/dev/nvidia0", "/dev/dxg"})
        if (std::filesystem::exists(p, ec)) return true;
    for (auto& e : std::filesystem::directory_iterator("/dev/dri", ec)) {
        std::string n = e.path().filename().string();
        if (n.rfind("card", 0) == 0 || n.rfind("renderD", 0) == 0) return true;
    }
    return false;
}
}  // namespace

void GlProbe::start() {
    if (!graphicsDevicePresent()) {
        noDevice_ = true;
        return;
    }
    int fds[2];
    if (pid_ > 0 || pipe(fds) != 0) return;
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        probeAndExit(fds[1]);
    }
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        return;
    }
    pid_ = pid;
    fd_ = fds[0];
}

std::string GlProbe::result(int timeoutMs) {
    std::string out;
    if (pid_ <= 0) return out;
    Uint64 until = SDL_GetTicks64() + static_cast<Uint64>(timeoutMs);
    char buf[256];
    for (;;) {
        Uint64 now = SDL_GetTicks64();
        if (now >= until) break;
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(until - now)) <= 0) break;
        ssize_t n = read(fd_, buf, sizeof buf);
        if (n <= 0) break;  // end: the child answered and left
        out.append(buf, static_cast<std::size_t>(n));
    }
    close(fd_);
    fd_ = -1;
    kill(pid_, SIGKILL);  // gone already unless it hung
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
    return out;
}

GlProbe::~GlProbe() {
    if (pid_ > 0) result(0);
}

#else

void GlProbe::start() {}
std::string GlProbe::result(int) { return {}; }
GlProbe::~GlProbe() = default;

#endif

}  // namespace platform
