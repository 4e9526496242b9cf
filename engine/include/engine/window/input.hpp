// Input state as plain resources: keys and mouse buttons held and just pressed this frame,
// mouse motion and wheel turns accumulated over the frame, text typed this frame. The window feeds
// raw events into InputEvents; process_input (First stage) turns them into this frame's state, so
// headless tests drive input the same way, by pushing events.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include <glm/vec2.hpp>

#include "engine/app/schedule.hpp"

namespace engine::window {

// Physical keys, named after their place on a US keyboard whatever the layout.
enum class Key : std::uint8_t {
    KeyA,
    KeyB,
    KeyC,
    KeyD,
    KeyE,
    KeyF,
    KeyG,
    KeyH,
    KeyI,
    KeyJ,
    KeyK,
    KeyL,
    KeyM,
    KeyN,
    KeyO,
    KeyP,
    KeyQ,
    KeyR,
    KeyS,
    KeyT,
    KeyU,
    KeyV,
    KeyW,
    KeyX,
    KeyY,
    KeyZ,
    Digit0,
    Digit1,
    Digit2,
    Digit3,
    Digit4,
    Digit5,
    Digit6,
    Digit7,
    Digit8,
    Digit9,
    Space,
    Enter,
    NumpadEnter,
    Escape,
    Backspace,
    Delete,
    Tab,
    ArrowLeft,
    ArrowRight,
    ArrowUp,
    ArrowDown,
    Home,
    End,
    ShiftLeft,
    ShiftRight,
    ControlLeft,
    ControlRight,
    AltLeft,
    AltRight,
    F1,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
    F11,
    F12,
    Count
};

enum class MouseButton : std::uint8_t { Left, Right, Middle, Count };

template <class B>
class ButtonInput {
public:
    [[nodiscard]] bool pressed(B b) const { return held_[index(b)]; }
    [[nodiscard]] bool just_pressed(B b) const { return just_pressed_[index(b)]; }
    [[nodiscard]] bool just_released(B b) const { return just_released_[index(b)]; }

    void press(B b) {
        if (!held_[index(b)]) {
            just_pressed_[index(b)] = true;
        }
        held_[index(b)] = true;
    }
    void release(B b) {
        if (held_[index(b)]) {
            just_released_[index(b)] = true;
        }
        held_[index(b)] = false;
    }
    void release_all() {
        for (std::size_t i = 0; i < held_.size(); ++i) {
            if (held_[i]) {
                just_released_[i] = true;
            }
            held_[i] = false;
        }
    }
    void clear_edges() {
        just_pressed_.fill(false);
        just_released_.fill(false);
    }

private:
    static constexpr std::size_t count = static_cast<std::size_t>(B::Count);
    static std::size_t index(B b) { return static_cast<std::size_t>(b); }
    std::array<bool, count> held_{};
    std::array<bool, count> just_pressed_{};
    std::array<bool, count> just_released_{};
};

// Mouse motion of this frame in pixels, +x right, +y down (relative motion while the cursor
// is locked).
struct MouseMotion {
    glm::vec2 delta{0.0f};
};

// Mouse wheel turns of this frame, in notches (fractions on smooth wheels and touchpads):
// +y away from the user (scroll up), +x to the right.
struct MouseWheel {
    glm::vec2 delta{0.0f};
};

// Text typed this frame, UTF-8, in order.
struct TypedText {
    std::string text;
};

// The modifier keys held when a key event happened, as the event itself tells: a modifier
// pressed and released within one frame still counts for the keys pressed while it was down.
struct Modifiers {
    bool shift = false;
    bool ctrl = false;
};

struct KeyPress {
    Key key;
    Modifiers modifiers;
};

// Every key press of this frame in order, including the keyboard's auto-repeat, for text
// editing (a held Backspace keeps deleting), each with the modifiers of its own event.
struct KeyPresses {
    std::vector<KeyPress> keys;
};

// Raw events, in arrival order.
struct KeyEvent {
    Key key;
    bool pressed;
    bool repeat = false;
    Modifiers modifiers;
};
struct MouseButtonEvent {
    MouseButton button;
    bool pressed;
};
struct MouseMotionEvent {
    glm::vec2 delta;
};
struct MouseWheelEvent {
    glm::vec2 delta;  // notches, as MouseWheel
};
struct CursorMovedEvent {
    glm::vec2 position;  // logical pixels from the window's top left
};
struct CursorLeftEvent {};
struct TextEvent {
    std::string text;
};
struct FocusLostEvent {};
using InputEvent = std::variant<KeyEvent, MouseButtonEvent, MouseMotionEvent, MouseWheelEvent,
                                CursorMovedEvent, CursorLeftEvent, TextEvent, FocusLostEvent>;

struct InputEvents {
    std::vector<InputEvent> pending;
    void push(InputEvent e) { pending.push_back(std::move(e)); }
};

// First-stage system: clears the previous frame's edges, motion and text, then applies the
// pending events. A key repeat is listed in KeyPresses but is not a new press of the key; a
// lost focus releases every held key and button.
void process_input(app::SystemContext& ctx);

// Inserts the input resources (idempotent).
void insert_input_resources(ecs::World& world);

}  // namespace engine::window
