// Interactive nodes: buttons with hover and press state and an activation event, single-line
// text inputs, input focus and tab navigation. Put these on entities that have `Node`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/ecs/commands.hpp"
#include "engine/ui/node.hpp"

namespace engine::ui {

// A clickable node. The pointer systems keep `Interaction`, `Hovered` and `Pressed` on it.
struct Button {};

enum class Interaction : std::uint8_t { None, Hovered, Pressed };

// The pointer is over the button (it is the topmost button, text input or focusable node under
// the pointer).
struct Hovered {
    bool value = false;
};

// Marker: the left mouse button went down on this button and has not been released yet; it
// stays while the pointer wanders off.
struct Pressed {};

// Observer event fired on a button when it is clicked: pressed and released on the same
// button. Program code fires it the same way, as a queued command (see `activate`).
struct Activate {};

inline void activate(ecs::Commands& commands, ecs::Entity button) {
    commands.trigger(button, Activate{});
}

// The entity that receives typing, or none. Code may set it; a left click moves it to the
// clicked text input or focusable node, or clears it when the click lands on anything else;
// Tab and Shift+Tab move it along the tab order. A focus on a despawned entity, or on one
// that was not displayed at the last layout (Display::None on it or an ancestor), counts as
// none.
struct InputFocus {
    std::optional<ecs::Entity> entity;
    void set(ecs::Entity e) { entity = e; }
    void clear() { entity.reset(); }
};

// Makes a node focusable; values >= 0 take part in tab navigation, lower values first, ties
// in drawing order.
struct TabIndex {
    int value = 0;
};

// The three colours of a text input's caret and selection.
struct TextCursorStyle {
    draw::Color caret = draw::Color::white();
    draw::Color selection = draw::Color::srgb(0.2f, 0.4f, 0.8f);
    draw::Color selected_text = draw::Color::white();

    friend bool operator==(const TextCursorStyle&, const TextCursorStyle&) = default;
};

// A single-line editable text. While it has the input focus it takes typed text, Backspace,
// Delete, the arrows (with Shift to select), Home, End, Ctrl+A and Ctrl+V; the text scrolls
// sideways to keep the caret in view and is clipped to the node's content box.
struct TextInput {
    std::string value;  // UTF-8; typing and pasting keep it valid
    // Most code points an edit may leave. A typed code point that would pass it is refused, and
    // so is a whole paste; text set by code is never cut.
    std::optional<std::size_t> max_chars;
    float font_size = 16.0f;
    draw::Color text_color = draw::Color::white();
    TextCursorStyle cursor;
    // Caret and selection anchor as byte offsets into `value`; past the end means the end, an
    // offset inside a code point counts as the boundary before it.
    std::size_t caret = std::string::npos;
    std::size_t anchor = std::string::npos;
    float scroll = 0.0f;  // logical pixels of text hidden on the left

    friend bool operator==(const TextInput&, const TextInput&) = default;
};

enum class EditKey : std::uint8_t { Backspace, Delete, Left, Right, Home, End, SelectAll };

// The editing rules, usable without a world. Each returns whether the text changed.
bool type_text(TextInput& input, std::string_view typed);
bool paste_text(TextInput& input, std::string_view pasted);
bool apply_edit_key(TextInput& input, EditKey key, bool extend_selection);
// Moves caret and anchor onto code point boundaries inside the text.
void clamp_selection(TextInput& input);

}  // namespace engine::ui
