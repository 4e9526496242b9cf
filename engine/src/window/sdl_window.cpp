// The SDL side of the window area, kept apart so that a program which uses only the window
// state (the input resources, the window entity) links no SDL.
#include <chrono>
#include <string_view>

#include <SDL.h>

#include "engine/log/log.hpp"
#include "engine/window/input.hpp"
#include "engine/window/window.hpp"
#include "sdl_events.hpp"
#include "window_state.hpp"

namespace engine::window {

namespace {

// Owns what run_sdl opens and tears it down in reverse order: the context before its window, and
// SDL itself last. Null members are skipped, so an early return at any point of the setup cleans
// up just what exists.
struct SdlSession {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    ~SdlSession() {
        if (context != nullptr) {
            SDL_GL_DeleteContext(context);
        }
        if (window != nullptr) {
            SDL_DestroyWindow(window);
        }
        SDL_Quit();
    }
};

// A null or empty driver name counts as showing nothing.
bool shows_no_window(const char* driver) {
    const std::string_view name = driver != nullptr ? driver : "";
    return name.empty() || name == "offscreen" || name == "dummy" || name == "evdev";
}

// Returns true when the window asked to close.
bool pump_events(SDL_Window* sdl_window, InputEvents& events) {
    const Uint32 window_id = SDL_GetWindowID(sdl_window);
    bool quit = false;
    SDL_Event e;
    while (SDL_PollEvent(&e) != 0) {
        // The call stands on the left of || so that it runs even once quit is true; the other way
        // round, events after a close request would be polled but never queued.
        quit = detail::push_sdl_event(e, window_id, events) || quit;
    }
    return quit;
}

// Calls SDL just on the first frame or when the options differ from the ones last applied. The
// first frame is forced because `applied` then holds defaults that SDL was never given.
void apply_cursor(SDL_Window* sdl_window, const CursorOptions& wanted, CursorOptions& applied,
                  bool first) {
    if (!first && wanted.grab_mode == applied.grab_mode && wanted.visible == applied.visible) {
        return;
    }
    // Locked turns on both relative mode and the grab, None turns both off, and another mode only
    // grabs.
    SDL_SetRelativeMouseMode(wanted.grab_mode == CursorGrabMode::Locked ? SDL_TRUE : SDL_FALSE);
    SDL_SetWindowGrab(sdl_window, wanted.grab_mode == CursorGrabMode::None ? SDL_FALSE : SDL_TRUE);
    SDL_ShowCursor(wanted.visible ? SDL_ENABLE : SDL_DISABLE);
    applied = wanted;
}

// Opens the primary window and runs the frame loop until a close request or an app exit. Each
// frame queues events, refreshes the window size, updates the app, applies cursor and title,
// renders and swaps. Returns 1 when the setup fails, 0 on a close request, otherwise the code the
// app asked for.
int run_sdl(app::App& app) {
    auto log = engine::log::logger("engine::window");
    ecs::World& world = app.world();
    const auto window_entity = world.single<Window, PrimaryWindow>();
    if (!window_entity) {
        log->error("no single primary window to open");
        return 1;
    }
    const Window initial = world.required_get<Window>(*window_entity);

    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        log->error("cannot start the video system: {}", SDL_GetError());
        return 1;
    }
    // Declared only after SDL_Init has succeeded, as its destructor calls SDL_Quit on each return
    // from here on.
    SdlSession sdl;
    // Without a display SDL quietly falls back to a driver that shows nothing, and the program
    // would run unseen at full speed; only a driver the user named may do that.
    const char* chosen_driver = SDL_getenv("SDL_VIDEODRIVER");
    if ((chosen_driver == nullptr || *chosen_driver == '\0') &&
        shows_no_window(SDL_GetCurrentVideoDriver())) {
        log->error(
            "no display could be opened (check DISPLAY or WAYLAND_DISPLAY); set SDL_VIDEODRIVER "
            "to choose a video driver explicitly");
        return 1;
    }
    // SDL reads these attributes when it creates the window and the context, so they must be set
    // before both.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    sdl.window = SDL_CreateWindow(
        initial.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
        static_cast<int>(initial.logical_size.x), static_cast<int>(initial.logical_size.y),
        SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (sdl.window == nullptr) {
        log->error("cannot open the window: {}", SDL_GetError());
        return 1;
    }
    sdl.context = SDL_GL_CreateContext(sdl.window);
    if (sdl.context == nullptr) {
        log->error("cannot create an OpenGL 3.3 core context: {}", SDL_GetError());
        return 1;
    }
    // An interval of -1 asks for adaptive vsync, which not every driver supports; plain vsync is
    // the fallback.
    if (SDL_GL_SetSwapInterval(-1) != 0) {
        SDL_GL_SetSwapInterval(1);
    }
    SDL_StartTextInput();

    // Takes the place of the in-memory clipboard that insert_window_state installed.
    world.insert_resource(
        Clipboard{[](const std::string& text) { return SDL_SetClipboardText(text.c_str()) == 0; },
                  [] {
                      // SDL allocates the returned text, so it is copied first and then given back
                      // with SDL_free.
                      char* text = SDL_GetClipboardText();
                      std::string copy = text != nullptr ? text : "";
                      SDL_free(text);
                      return copy;
                  }});

    CursorOptions applied_cursor;
    bool first_frame = true;
    int exit_code = 0;
    // Started after the setup, so the time spent opening the window does not count towards the
    // first delta.
    auto last = std::chrono::steady_clock::now();
    for (;;) {
        // A close request ends the loop before this frame is updated or drawn.
        if (pump_events(sdl.window, world.required_resource_mut<InputEvents>())) {
            exit_code = 0;
            break;
        }
        int logical_w = 0;
        int logical_h = 0;
        int physical_w = 0;
        int physical_h = 0;
        SDL_GetWindowSize(sdl.window, &logical_w, &logical_h);
        SDL_GL_GetDrawableSize(sdl.window, &physical_w, &physical_h);
        if (Window* win = world.get<Window>(*window_entity)) {
            win->logical_size = {static_cast<float>(logical_w), static_cast<float>(logical_h)};
            // Drawable pixels per window unit: 1600 pixels across a logical width of 800 give 2.0.
            // A width of 0 would divide by zero, so it falls back to 1.0.
            win->scale_factor = logical_w > 0
                                    ? static_cast<float>(physical_w) / static_cast<float>(logical_w)
                                    : 1.0f;
        }

        const auto now = std::chrono::steady_clock::now();
        const auto delta = std::chrono::duration_cast<std::chrono::nanoseconds>(now - last).count();
        last = now;
        app.update(delta);

        // Looked up afresh because systems run by update may have removed the window entity or its
        // component.
        if (const Window* win = world.get<Window>(*window_entity)) {
            apply_cursor(sdl.window, win->cursor, applied_cursor, first_frame);
            if (win->title != SDL_GetWindowTitle(sdl.window)) {
                SDL_SetWindowTitle(sdl.window, win->title.c_str());
            }
        }
        first_frame = false;
        if (const auto* hook = world.resource<RenderHook>(); hook != nullptr && hook->render) {
            hook->render(world, RenderTarget{{physical_w, physical_h},
                                             {static_cast<float>(logical_w),
                                              static_cast<float>(logical_h)}});
        }
        SDL_GL_SwapWindow(sdl.window);
        // Checked after the swap, so the frame that asked for the exit is still shown.
        if (auto code = app.exit_requested()) {
            exit_code = *code;
            break;
        }
    }
    // Runs while `sdl` still holds the GL context; the context is deleted only when this function
    // returns.
    if (const auto* hook = world.resource<RenderHook>(); hook != nullptr && hook->release) {
        hook->release();
    }
    return exit_code;
}

}  // namespace

void WindowPlugin::build(app::App& app) const {
    detail::insert_window_state(app, title, logical_size);
    app.set_runner(run_sdl);
}

}  // namespace engine::window
