#include "engine/window/window.hpp"

#include <chrono>
#include <memory>

#include <SDL.h>

#include "engine/log/log.hpp"
#include "engine/window/input.hpp"

namespace engine::window {

namespace {

std::optional<Key> key_from_scancode(SDL_Scancode code) {
    if (code >= SDL_SCANCODE_A && code <= SDL_SCANCODE_Z) {
        return static_cast<Key>(static_cast<int>(Key::KeyA) + (code - SDL_SCANCODE_A));
    }
    if (code >= SDL_SCANCODE_1 && code <= SDL_SCANCODE_9) {
        return static_cast<Key>(static_cast<int>(Key::Digit1) + (code - SDL_SCANCODE_1));
    }
    if (code >= SDL_SCANCODE_F1 && code <= SDL_SCANCODE_F12) {
        return static_cast<Key>(static_cast<int>(Key::F1) + (code - SDL_SCANCODE_F1));
    }
    switch (code) {
        case SDL_SCANCODE_0:
            return Key::Digit0;
        case SDL_SCANCODE_SPACE:
            return Key::Space;
        case SDL_SCANCODE_RETURN:
            return Key::Enter;
        case SDL_SCANCODE_KP_ENTER:
            return Key::NumpadEnter;
        case SDL_SCANCODE_ESCAPE:
            return Key::Escape;
        case SDL_SCANCODE_BACKSPACE:
            return Key::Backspace;
        case SDL_SCANCODE_DELETE:
            return Key::Delete;
        case SDL_SCANCODE_TAB:
            return Key::Tab;
        case SDL_SCANCODE_LEFT:
            return Key::ArrowLeft;
        case SDL_SCANCODE_RIGHT:
            return Key::ArrowRight;
        case SDL_SCANCODE_UP:
            return Key::ArrowUp;
        case SDL_SCANCODE_DOWN:
            return Key::ArrowDown;
        case SDL_SCANCODE_HOME:
            return Key::Home;
        case SDL_SCANCODE_END:
            return Key::End;
        case SDL_SCANCODE_LSHIFT:
            return Key::ShiftLeft;
        case SDL_SCANCODE_RSHIFT:
            return Key::ShiftRight;
        case SDL_SCANCODE_LCTRL:
            return Key::ControlLeft;
        case SDL_SCANCODE_RCTRL:
            return Key::ControlRight;
        case SDL_SCANCODE_LALT:
            return Key::AltLeft;
        case SDL_SCANCODE_RALT:
            return Key::AltRight;
        default:
            return std::nullopt;
    }
}

std::optional<MouseButton> mouse_button_from_sdl(Uint8 button) {
    switch (button) {
        case SDL_BUTTON_LEFT:
            return MouseButton::Left;
        case SDL_BUTTON_RIGHT:
            return MouseButton::Right;
        case SDL_BUTTON_MIDDLE:
            return MouseButton::Middle;
        default:
            return std::nullopt;
    }
}

void insert_window_state(app::App& app, const std::string& title, glm::vec2 logical_size) {
    ecs::World& w = app.world();
    insert_input_resources(w);
    w.insert_resource(memory_clipboard());
    w.spawn_with(Window{.title = title, .logical_size = logical_size}, PrimaryWindow{});
    app.add_systems(app::Stage::First, app::system(process_input, "process_input"));
}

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

// Returns true when the window asked to close.
bool pump_events(SDL_Window* sdl_window, InputEvents& events) {
    bool quit = false;
    SDL_Event e;
    while (SDL_PollEvent(&e) != 0) {
        switch (e.type) {
            case SDL_QUIT:
                quit = true;
                break;
            case SDL_WINDOWEVENT:
                if (e.window.event == SDL_WINDOWEVENT_CLOSE &&
                    e.window.windowID == SDL_GetWindowID(sdl_window)) {
                    quit = true;
                } else if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                    events.push(FocusLostEvent{});
                } else if (e.window.event == SDL_WINDOWEVENT_LEAVE) {
                    events.push(CursorLeftEvent{});
                }
                break;
            case SDL_KEYDOWN:
            case SDL_KEYUP:
                if (auto key = key_from_scancode(e.key.keysym.scancode)) {
                    events.push(KeyEvent{*key, e.type == SDL_KEYDOWN, e.key.repeat != 0});
                }
                break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP:
                if (auto button = mouse_button_from_sdl(e.button.button)) {
                    events.push(MouseButtonEvent{*button, e.type == SDL_MOUSEBUTTONDOWN});
                }
                break;
            case SDL_MOUSEMOTION:
                events.push(MouseMotionEvent{
                    {static_cast<float>(e.motion.xrel), static_cast<float>(e.motion.yrel)}});
                events.push(CursorMovedEvent{
                    {static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)}});
                break;
            case SDL_MOUSEWHEEL: {
                const float sign = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
                events.push(MouseWheelEvent{{sign * e.wheel.preciseX, sign * e.wheel.preciseY}});
                break;
            }
            case SDL_TEXTINPUT:
                events.push(TextEvent{e.text.text});
                break;
            default:
                break;
        }
    }
    return quit;
}

void apply_cursor(SDL_Window* sdl_window, const CursorOptions& wanted, CursorOptions& applied,
                  bool first) {
    if (!first && wanted.grab_mode == applied.grab_mode && wanted.visible == applied.visible) {
        return;
    }
    SDL_SetRelativeMouseMode(wanted.grab_mode == CursorGrabMode::Locked ? SDL_TRUE : SDL_FALSE);
    SDL_SetWindowGrab(sdl_window, wanted.grab_mode == CursorGrabMode::None ? SDL_FALSE : SDL_TRUE);
    SDL_ShowCursor(wanted.visible ? SDL_ENABLE : SDL_DISABLE);
    applied = wanted;
}

int run_sdl(app::App& app) {
    auto log = engine::log::logger("engine::window");
    ecs::World& world = app.world();
    const auto window_entity = world.single<Window, PrimaryWindow>();
    if (!window_entity) {
        log->error("no primary window to open");
        return 1;
    }
    const Window initial = *world.get<Window>(*window_entity);

    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        log->error("cannot start the video system: {}", SDL_GetError());
        return 1;
    }
    SdlSession sdl;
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
    if (SDL_GL_SetSwapInterval(-1) != 0) {
        SDL_GL_SetSwapInterval(1);
    }
    SDL_StartTextInput();

    world.insert_resource(
        Clipboard{[](const std::string& text) { return SDL_SetClipboardText(text.c_str()) == 0; },
                  [] {
                      char* text = SDL_GetClipboardText();
                      std::string copy = text != nullptr ? text : "";
                      SDL_free(text);
                      return copy;
                  }});

    CursorOptions applied_cursor;
    bool first_frame = true;
    int exit_code = 0;
    auto last = std::chrono::steady_clock::now();
    for (;;) {
        if (pump_events(sdl.window, *world.resource_mut<InputEvents>())) {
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
            win->scale_factor = logical_w > 0
                                    ? static_cast<float>(physical_w) / static_cast<float>(logical_w)
                                    : 1.0f;
        }

        const auto now = std::chrono::steady_clock::now();
        const auto delta = std::chrono::duration_cast<std::chrono::nanoseconds>(now - last).count();
        last = now;
        app.update(delta);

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
        if (auto code = app.exit_requested()) {
            exit_code = *code;
            break;
        }
    }
    if (const auto* hook = world.resource<RenderHook>(); hook != nullptr && hook->release) {
        hook->release();
    }
    return exit_code;
}

}  // namespace

Window* primary_window(ecs::World& world) {
    const auto e = world.single<Window, PrimaryWindow>();
    return e ? world.get<Window>(*e) : nullptr;
}

const Window* primary_window(const ecs::World& world) {
    const auto e = world.single<Window, PrimaryWindow>();
    return e ? world.get<Window>(*e) : nullptr;
}

Clipboard memory_clipboard() {
    auto text = std::make_shared<std::string>();
    return Clipboard{[text](const std::string& t) {
                         *text = t;
                         return true;
                     },
                     [text] { return *text; }};
}

void WindowPlugin::build(app::App& app) const {
    insert_window_state(app, title, logical_size);
    app.set_runner(run_sdl);
}

void HeadlessWindowPlugin::build(app::App& app) const {
    insert_window_state(app, title, logical_size);
}

}  // namespace engine::window
