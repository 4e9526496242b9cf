// The primary window as an entity, its cursor settings, the clipboard, and WindowPlugin, which
// opens the SDL2 window with an OpenGL 3.3 core context and drives the main loop.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include <glm/vec2.hpp>

#include "engine/app/app.hpp"

namespace engine::window {

enum class CursorGrabMode { None, Confined, Locked };

struct CursorOptions {
    CursorGrabMode grab_mode = CursorGrabMode::None;
    bool visible = true;
};

// Component of the one window entity. Systems change `cursor`; the window applies it after
// the frame. `logical_size` and `cursor_position` are kept current by the window.
struct Window {
    std::string title = "App";
    glm::vec2 logical_size{1280.0f, 720.0f};
    float scale_factor = 1.0f;  // physical pixels per logical pixel
    CursorOptions cursor;
    std::optional<glm::vec2> cursor_position;
};
struct PrimaryWindow {};

// The Window of the one entity that has both Window and PrimaryWindow; null when there is none
// or several (callers skip the frame).
Window* primary_window(ecs::World& world);
const Window* primary_window(const ecs::World& world);

// The system clipboard (an in-memory one without a window). Setting may fail.
struct Clipboard {
    std::function<bool(const std::string&)> set_text;
    std::function<std::string()> get_text;
};
Clipboard memory_clipboard();

// What the window calls to draw each frame, with the GL context current: `render` after every
// update, `release` once before the context is destroyed.
struct RenderTarget {
    glm::ivec2 physical_size{0};
    glm::vec2 logical_size{0.0f};
};
struct RenderHook {
    std::function<void(ecs::World&, const RenderTarget&)> render;
    std::function<void()> release;
};

// Adds the input resources and systems, the primary window entity and the clipboard, and
// makes App::run open the window and run the loop until the window is closed or an AppExit
// message is written; run then returns the exit code (0 for a closed window). When no window
// can be opened run logs why and returns 1 at once; that includes having no display, unless
// SDL_VIDEODRIVER names a video driver, which is then used even if it shows nothing.
struct WindowPlugin {
    std::string title = "App";
    glm::vec2 logical_size{1280.0f, 720.0f};
    void build(app::App& app) const;
};

// Headless variant for tests: the same resources and window entity, no SDL and no runner.
struct HeadlessWindowPlugin {
    std::string title = "App";
    glm::vec2 logical_size{1280.0f, 720.0f};
    void build(app::App& app) const;
};

}  // namespace engine::window
