/*
 * Replays the input events queued in InputEvents into state that systems can poll for one frame:
 * keys and buttons, summed motion and wheel deltas, typed text and key presses. The queue is
 * filled before app.update runs, and process_input drains it in the First stage, so later stages
 * see the same frame's input. The resources must be inserted before that system runs, since it
 * fetches them as required.
 */
#include "engine/window/input.hpp"

#include "engine/window/window.hpp"

namespace engine::window {

void insert_input_resources(ecs::World& world) {
    world.init_resource<ButtonInput<Key>>();
    world.init_resource<ButtonInput<MouseButton>>();
    world.init_resource<MouseMotion>();
    world.init_resource<MouseWheel>();
    world.init_resource<TypedText>();
    world.init_resource<KeyPresses>();
    world.init_resource<InputEvents>();
}

void process_input(app::SystemContext& ctx) {
    ecs::World& w = ctx.world;
    auto& keys = w.required_resource_mut<ButtonInput<Key>>();
    auto& buttons = w.required_resource_mut<ButtonInput<MouseButton>>();
    auto& motion = w.required_resource_mut<MouseMotion>();
    auto& wheel = w.required_resource_mut<MouseWheel>();
    auto& typed = w.required_resource_mut<TypedText>();
    auto& presses = w.required_resource_mut<KeyPresses>();
    auto& events = w.required_resource_mut<InputEvents>();
    // Stays null when there is no single primary window; cursor events are then ignored while the
    // other input still works.
    Window* window = nullptr;
    if (auto e = w.single<Window, PrimaryWindow>()) {
        window = &w.required_get<Window>(*e);
    }

    // Deltas, text and presses describe one frame, so they are reset before the replay; otherwise
    // last frame's motion would be added to this one's.
    keys.clear_edges();
    buttons.clear_edges();
    motion.delta = glm::vec2(0.0f);
    wheel.delta = glm::vec2(0.0f);
    typed.text.clear();
    presses.keys.clear();

    for (InputEvent& event : events.pending) {
        std::visit(
            [&](auto& ev) {
                using E = std::decay_t<decltype(ev)>;
                if constexpr (std::is_same_v<E, KeyEvent>) {
                    if (ev.pressed) {
                        // Repeats are listed here but do not reach keys.press: one key-down
                        // followed by two repeats gives three KeyPress entries and a single press.
                        presses.keys.push_back(KeyPress{ev.key, ev.modifiers});
                        if (!ev.repeat) {
                            keys.press(ev.key);
                        }
                    } else {
                        keys.release(ev.key);
                    }
                } else if constexpr (std::is_same_v<E, MouseButtonEvent>) {
                    ev.pressed ? buttons.press(ev.button) : buttons.release(ev.button);
                } else if constexpr (std::is_same_v<E, MouseMotionEvent>) {
                    // Several motion events can arrive in one frame, so they add up: (3, 0) and
                    // (2, -1) give (5, -1).
                    motion.delta += ev.delta;
                } else if constexpr (std::is_same_v<E, MouseWheelEvent>) {
                    wheel.delta += ev.delta;
                } else if constexpr (std::is_same_v<E, CursorMovedEvent>) {
                    if (window != nullptr) {
                        window->cursor_position = ev.position;
                    }
                } else if constexpr (std::is_same_v<E, CursorLeftEvent>) {
                    if (window != nullptr) {
                        window->cursor_position.reset();
                    }
                } else if constexpr (std::is_same_v<E, TextEvent>) {
                    typed.text += ev.text;
                } else if constexpr (std::is_same_v<E, FocusLostEvent>) {
                    // Keys released while another window had the focus never arrive.
                    keys.release_all();
                    buttons.release_all();
                }
            },
            event);
    }
    // Without this the next frame would replay the same events.
    events.pending.clear();
}

}  // namespace engine::window
