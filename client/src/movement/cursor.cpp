/*
 * Reads and writes the cursor settings of the primary window. Capture is judged from the grab mode
 * alone, so no separate flag has to be kept in step with it. Without a primary window the writers
 * do nothing and the query answers false.
 */
#include "cursor.hpp"

#include "engine/window/input.hpp"
#include "engine/window/window.hpp"

namespace harrowfen_client::movement {

using engine::window::CursorGrabMode;
using engine::window::Window;

namespace {
void set_cursor(engine::ecs::World& world, CursorGrabMode mode, bool visible) {
    if (Window* window = engine::window::primary_window(world)) {
        window->cursor.grab_mode = mode;
        window->cursor.visible = visible;
    }
}
}  // namespace

bool cursor_captured(const engine::ecs::World& world) {
    const Window* window = engine::window::primary_window(world);
    return window != nullptr && window->cursor.grab_mode != CursorGrabMode::None;
}

void grab_cursor(engine::app::SystemContext& ctx) {
    set_cursor(ctx.world, CursorGrabMode::Locked, false);
}

void release_cursor(engine::app::SystemContext& ctx) {
    set_cursor(ctx.world, CursorGrabMode::None, true);
}

void toggle_cursor_grab(engine::app::SystemContext& ctx) {
    using engine::window::ButtonInput;
    const auto& keys = ctx.required_resource<ButtonInput<engine::window::Key>>();
    const auto& mouse = ctx.required_resource<ButtonInput<engine::window::MouseButton>>();
    Window* window = engine::window::primary_window(ctx.world);
    if (window == nullptr) {
        return;
    }
    // Escape is tested first, so Escape and a left click in the same frame leave the cursor free.
    // A click while it is already captured writes nothing, so it keeps its current mode.
    if (keys.just_pressed(engine::window::Key::Escape)) {
        window->cursor = {CursorGrabMode::None, true};
    } else if (mouse.just_pressed(engine::window::MouseButton::Left) &&
               window->cursor.grab_mode == CursorGrabMode::None) {
        window->cursor = {CursorGrabMode::Locked, false};
    }
}

}  // namespace harrowfen_client::movement
