/*
 * Feeds mouse and keyboard input to the UI, using the computed nodes and the order in UiStack.
 * Pointer and wheel handling search that stack from the top down; clicks and Tab both choose the
 * focused entity, and typed text and edit keys go to it if it holds a text input. A click can span
 * frames through the Pressed marker, which a press adds and a release removes. InputFocus can
 * outlive its entity or name a hidden one, so Tab and editing ask `focused` for it.
 */
#include <algorithm>
#include <cmath>
#include <optional>

#include "engine/ui/node.hpp"
#include "engine/ui/text.hpp"
#include "engine/ui/ui_plugin.hpp"
#include "engine/ui/widgets.hpp"
#include "engine/window/input.hpp"
#include "engine/window/window.hpp"
#include "input_geometry.hpp"
#include "rects.hpp"

namespace engine::ui {

namespace {

using window::ButtonInput;
using window::Key;
using window::MouseButton;

std::optional<glm::vec2> pointer_position(ecs::World& w) {
    const auto e = w.single<window::Window, window::PrimaryWindow>();
    if (!e) {
        return std::nullopt;
    }
    const window::Window& win = w.required_get<window::Window>(*e);
    // A locked cursor drives the camera, not the UI.
    if (win.cursor.grab_mode == window::CursorGrabMode::Locked) {
        return std::nullopt;
    }
    return win.cursor_position;
}

bool interactive(const ecs::World& w, ecs::Entity e) {
    return w.has<Button>(e) || w.has<TextInput>(e) || w.has<TabIndex>(e);
}

// The topmost node under the pointer for which `wanted` holds.
template <class Wanted>
std::optional<ecs::Entity> topmost_under(ecs::World& w, std::optional<glm::vec2> pointer,
                                         Wanted wanted) {
    const auto& stack = w.required_resource<UiStack>();
    if (!pointer) {
        return std::nullopt;
    }
    // Back to front, as the end of the stack is painted last and lies on top. The stack may be
    // older than a despawn, hence the alive test.
    for (auto it = stack.entities.rbegin(); it != stack.entities.rend(); ++it) {
        const ComputedNode* node = w.get<ComputedNode>(*it);
        if (node != nullptr && w.alive(*it) && wanted(*it) && detail::hits(*node, *pointer)) {
            return *it;
        }
    }
    return std::nullopt;
}

// The topmost button, text input or focusable node under the pointer.
std::optional<ecs::Entity> pick(ecs::World& w, std::optional<glm::vec2> pointer) {
    // Nodes that are not interactive are skipped, so a label or plain panel on top does not block
    // the button beneath it.
    return topmost_under(w, pointer, [&w](ecs::Entity e) { return interactive(w, e); });
}

// The focused entity, when it is still alive and was displayed at the last layout. A hidden
// one keeps the focus, unused, so it takes typing again once it is shown.
std::optional<ecs::Entity> focused(ecs::World& w) {
    const auto& focus = w.required_resource<InputFocus>();
    if (!focus.entity) {
        return std::nullopt;
    }
    if (!w.alive(*focus.entity)) {
        w.required_resource_mut<InputFocus>().clear();
        return std::nullopt;
    }
    const auto& stack = w.required_resource<UiStack>();
    if (std::find(stack.entities.begin(), stack.entities.end(), *focus.entity) ==
        stack.entities.end()) {
        return std::nullopt;
    }
    return focus.entity;
}

void set_focus(ecs::World& w, std::optional<ecs::Entity> e) {
    if (w.required_resource<InputFocus>().entity != e) {
        w.required_resource_mut<InputFocus>().entity = e;
    }
}

void place_caret(ecs::World& w, ecs::Entity e, glm::vec2 pointer) {
    TextInput* input = w.get<TextInput>(e);
    const ComputedNode* node = w.get<ComputedNode>(e);
    Font& font = w.required_resource_mut<Font>();
    // A node focusable through TabIndex alone has no text input, so there is no caret to place.
    if (input == nullptr || node == nullptr) {
        return;
    }
    TextLayout line;
    // Laid out without a width limit because an input is a single line that scrolls.
    layout_text(font, input->value, input->font_size, unbounded, line);
    const glm::vec2 origin = detail::input_text_origin(*node, *input, line);
    // Setting both ends to one offset drops any selection. The origin already includes the scroll,
    // so the result is an offset in the whole text, not in the visible part.
    input->caret = input->anchor =
        detail::boundary_near(line, input->value.size(), pointer.x - origin.x);
}

void press(ecs::World& w, std::optional<ecs::Entity> hit, glm::vec2 pointer) {
    // Separate from the focus test below: a button with a TabIndex is both pressed and focused,
    // while pressing one without, like a click on nothing, clears the focus.
    if (hit && w.has<Button>(*hit)) {
        w.insert(*hit, Pressed{});
    }
    if (hit && (w.has<TextInput>(*hit) || w.has<TabIndex>(*hit))) {
        set_focus(w, *hit);
        place_caret(w, *hit, pointer);
    } else {
        set_focus(w, std::nullopt);
    }
}

std::optional<EditKey> edit_key(Key key, bool ctrl) {
    switch (key) {
        case Key::Backspace:
            return EditKey::Backspace;
        case Key::Delete:
            return EditKey::Delete;
        case Key::ArrowLeft:
            return EditKey::Left;
        case Key::ArrowRight:
            return EditKey::Right;
        case Key::Home:
            return EditKey::Home;
        case Key::End:
            return EditKey::End;
        // Without ctrl, A is just a letter and is left to the typed text.
        case Key::KeyA:
            return ctrl ? std::optional(EditKey::SelectAll) : std::nullopt;
        default:
            return std::nullopt;
    }
}

// A click is a press and a release on the same button; a release elsewhere only lets go.
void release(app::SystemContext& ctx, std::optional<ecs::Entity> hit) {
    ecs::World& w = ctx.world;
    // Collected first, because removing the marker while iterating its view would change what is
    // being iterated.
    std::vector<ecs::Entity> pressed;
    for (auto [e, marker] : w.view<Pressed>()) {
        pressed.push_back(e);
    }
    for (ecs::Entity e : pressed) {
        w.remove<Pressed>(e);
        // `hit` is empty when the pointer is over nothing interactive; that matches no entity, so
        // the press ends without a click.
        if (hit == e) {
            activate(ctx.commands, e);
        }
    }
}

}  // namespace

void update_pointer(app::SystemContext& ctx) {
    ecs::World& w = ctx.world;
    const auto pointer = pointer_position(w);
    const auto hit = pick(w, pointer);
    const auto& mouse = w.required_resource<ButtonInput<MouseButton>>();
    const MouseButton left = MouseButton::Left;
    // Both edges in one frame: the held state tells which came last.
    const bool release_first = mouse.just_released(left) && mouse.pressed(left);
    // Held before, released and pressed again: the old click must end before the new press sets
    // its marker. Otherwise the press runs first, so a press and release within one frame still
    // make a click.
    if (release_first) {
        release(ctx, hit);
    }
    if (mouse.just_pressed(left)) {
        // A hit needs a pointer, so place_caret is not reached with the fallback.
        press(w, hit, pointer.value_or(glm::vec2{0.0f}));
    }
    if (mouse.just_released(left) && !release_first) {
        release(ctx, hit);
    }

    std::vector<ecs::Entity> buttons;
    for (auto [e, button] : w.view<Button>()) {
        buttons.push_back(e);
    }
    for (ecs::Entity e : buttons) {
        const bool hovered = hit == e;
        // The marker wins over the pointer's place, so a button stays Pressed while the pointer is
        // dragged off it.
        const Interaction interaction = w.has<Pressed>(e) ? Interaction::Pressed
                                        : hovered         ? Interaction::Hovered
                                                          : Interaction::None;
        w.insert(e, Hovered{hovered});
        w.insert(e, interaction);
    }
}

void scroll_on_wheel(app::SystemContext& ctx) {
    ecs::World& w = ctx.world;
    const auto& wheel = w.required_resource<window::MouseWheel>();
    if (wheel.delta.y == 0.0f || !std::isfinite(wheel.delta.y)) {
        return;
    }
    // The topmost node under the pointer, then its nearest scrolling ancestor (or itself).
    for (auto at = topmost_under(w, pointer_position(w), [](ecs::Entity) { return true; }); at;
         at = w.parent_of(*at)) {
        const Node* node = w.get<Node>(*at);
        if (node == nullptr) {
            return;
        }
        // The nearest scrolling node takes the wheel even at its end; outer ones do not move.
        if (node->overflow == Overflow::Scroll) {
            ScrollPosition* scroll = w.get<ScrollPosition>(*at);
            if (scroll == nullptr) {
                scroll = w.insert(*at, ScrollPosition{});
            }
            // Layout keeps the far end; the near end is known here.
            scroll->y = std::max(0.0f, scroll->y - wheel.delta.y * wheel_step);
            return;
        }
    }
}

void navigate_focus(app::SystemContext& ctx) {
    ecs::World& w = ctx.world;
    const auto& presses = w.required_resource<window::KeyPresses>();
    const auto& stack = w.required_resource<UiStack>();
    const bool tabbed = std::any_of(presses.keys.begin(), presses.keys.end(),
                                    [](const window::KeyPress& p) { return p.key == Key::Tab; });
    if (!tabbed) {
        return;
    }
    std::vector<std::pair<int, ecs::Entity>> order;
    for (ecs::Entity e : stack.entities) {
        const TabIndex* index = w.get<TabIndex>(e);
        // A negative index takes a node out of the Tab order, though a click can still focus it.
        if (index != nullptr && index->value >= 0 && w.alive(e)) {
            order.emplace_back(index->value, e);
        }
    }
    if (order.empty()) {
        return;
    }
    // Stable, so equal indices keep stack order: A 1, B 0, C 1 becomes B, A, C.
    std::stable_sort(order.begin(), order.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    const auto n = static_cast<std::ptrdiff_t>(order.size());
    const auto current = focused(w);
    // -1 means the focus is not in the order; Tab then enters at the first node, Shift+Tab at the
    // last.
    std::ptrdiff_t at = -1;
    for (std::ptrdiff_t i = 0; i < n; ++i) {
        if (current == order[static_cast<std::size_t>(i)].second) {
            at = i;
        }
    }
    for (const window::KeyPress& press : presses.keys) {
        if (press.key != Key::Tab) {
            continue;
        }
        const bool backwards = press.modifiers.shift;
        if (at < 0) {
            at = backwards ? n - 1 : 0;
        } else {
            // Adding n before the second remainder handles -1: with 3 nodes, back from 0 gives (-1
            // + 3) % 3 = 2, and forward from 2 gives 0.
            at = ((backwards ? at - 1 : at + 1) % n + n) % n;
        }
    }
    set_focus(w, order[static_cast<std::size_t>(at)].second);
}

void edit_focused_input(app::SystemContext& ctx) {
    ecs::World& w = ctx.world;
    // Empty for a hidden input too, so typing does not reach it.
    const auto e = focused(w);
    TextInput* input = e ? w.get<TextInput>(*e) : nullptr;
    const auto& typed = w.required_resource<window::TypedText>();
    const auto& presses = w.required_resource<window::KeyPresses>();
    if (input == nullptr) {
        return;
    }
    // Key presses and typed text arrive as two lists, so their order inside one frame is
    // lost; text goes first, as a key's own character comes before the next key's.
    type_text(*input, typed.text);
    for (const auto& [key, modifiers] : presses.keys) {
        if (key == Key::KeyV && modifiers.ctrl) {
            // The clipboard is optional: without the resource or its callback, Ctrl+V does
            // nothing.
            if (const auto* clipboard = w.resource<window::Clipboard>();
                clipboard != nullptr && clipboard->get_text) {
                paste_text(*input, clipboard->get_text());
            }
        } else if (const auto edit = edit_key(key, modifiers.ctrl)) {
            apply_edit_key(*input, *edit, modifiers.shift);
        }
    }
}

}  // namespace engine::ui
