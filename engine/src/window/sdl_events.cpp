/*
 * Translates a single SDL event into engine events, appended to the caller's queue in the order
 * they arrive, and reports whether it asks to close. Keys and mouse buttons pass through lookups
 * that return an empty optional when the engine has no counterpart, and those events are dropped.
 * No state is kept between calls, so the caller polls SDL and combines the results itself.
 */
#include "sdl_events.hpp"

#include <optional>

namespace engine::window::detail {

namespace {

// Scancodes name physical key positions, so the result does not depend on the keyboard layout.
// Runs of keys are mapped by offset, which needs Key to list them in SDL's order: SDL_SCANCODE_C
// is A + 2 and becomes KeyA + 2.
std::optional<Key> key_from_scancode(SDL_Scancode code) {
    if (code >= SDL_SCANCODE_A && code <= SDL_SCANCODE_Z) {
        return static_cast<Key>(static_cast<int>(Key::KeyA) + (code - SDL_SCANCODE_A));
    }
    // SDL places the zero key after 9, not before 1, so this range leaves it out and the switch
    // handles it.
    if (code >= SDL_SCANCODE_1 && code <= SDL_SCANCODE_9) {
        return static_cast<Key>(static_cast<int>(Key::Digit1) + (code - SDL_SCANCODE_1));
    }
    // SDL's codes for F13 and up do not follow F12; they end in the default case.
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

// Further buttons, such as SDL_BUTTON_X1, give an empty result.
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

}  // namespace

bool push_sdl_event(const SDL_Event& e, Uint32 window_id, InputEvents& events) {
    switch (e.type) {
        case SDL_QUIT:
            return true;
        case SDL_WINDOWEVENT:
            // A close request for a different window id matches nothing below either, so it
            // neither quits nor queues an event.
            if (e.window.event == SDL_WINDOWEVENT_CLOSE && e.window.windowID == window_id) {
                return true;
            }
            if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                events.push(FocusLostEvent{});
            } else if (e.window.event == SDL_WINDOWEVENT_LEAVE) {
                events.push(CursorLeftEvent{});
            }
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            if (auto key = key_from_scancode(e.key.keysym.scancode)) {
                const auto mod = e.key.keysym.mod;
                // KMOD_SHIFT and KMOD_CTRL each cover the left and right key, so either side sets
                // the flag.
                events.push(KeyEvent{
                    *key, e.type == SDL_KEYDOWN, e.key.repeat != 0,
                    Modifiers{.shift = (mod & KMOD_SHIFT) != 0, .ctrl = (mod & KMOD_CTRL) != 0}});
            }
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            if (auto button = mouse_button_from_sdl(e.button.button)) {
                events.push(MouseButtonEvent{*button, e.type == SDL_MOUSEBUTTONDOWN});
            }
            break;
        case SDL_MOUSEMOTION:
            // One SDL motion event becomes two: the relative movement feeds the motion delta, the
            // position feeds the window's cursor.
            events.push(MouseMotionEvent{
                {static_cast<float>(e.motion.xrel), static_cast<float>(e.motion.yrel)}});
            events.push(
                CursorMovedEvent{{static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)}});
            break;
        case SDL_MOUSEWHEEL: {
            // A flipped direction means the system reports reversed scrolling; the sign undoes it,
            // so a flipped preciseY of 1.5 is queued as -1.5.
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
    return false;
}

}  // namespace engine::window::detail
