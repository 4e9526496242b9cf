// Not a benchmark: loaded into the client with LD_PRELOAD by bench/party_frame_time.sh, it
// writes the time from each presented frame to the next (each SDL_GL_SwapWindow call), in
// milliseconds, one line a frame, to the file HARROWFEN_FRAME_INTERVALS names. These are the
// frame times a player sees, not capped as the game's clock caps them.
#include <dlfcn.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>

struct SDL_Window;

extern "C" void SDL_GL_SwapWindow(SDL_Window* window) {
    using Swap = void (*)(SDL_Window*);
    static const auto swap = reinterpret_cast<Swap>(dlsym(RTLD_NEXT, "SDL_GL_SwapWindow"));
    static std::FILE* const out = [] {
        const char* path = std::getenv("HARROWFEN_FRAME_INTERVALS");
        return path != nullptr ? std::fopen(path, "w") : nullptr;
    }();
    static std::optional<std::chrono::steady_clock::time_point> last;
    swap(window);
    const auto now = std::chrono::steady_clock::now();
    if (out != nullptr && last) {
        std::fprintf(out, "%.3f\n", std::chrono::duration<double, std::milli>(now - *last).count());
        std::fflush(out);
    }
    last = now;
}
