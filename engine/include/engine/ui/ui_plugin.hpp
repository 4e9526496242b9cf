// UiToolkitPlugin: the UI systems and resources.
//
// Frame by frame:
// - PreUpdate (set UiSet::Input): the pointer (hover, press, click activation, click focus),
//   the mouse wheel (scrolls the nearest Overflow::Scroll node under the pointer by
//   `wheel_step` per notch), tab navigation, then editing of the focused text input. Picking uses
//   the rectangles and stacking order of the previous frame's layout, so a node is pickable from
//   the frame after the one in which it was spawned. Activations are queued commands, applied at
//   the end of PreUpdate, so their observers run before the state transition and the Update stage.
// - PostUpdate (set UiSet::Layout, after scene::SceneSet::PropagateTransforms, whichever
//   plugin was added first): layout against the primary window, then the draw list. Layout
//   compares every node's components with what it last laid out, by value, and lays out again
//   only the trees (under a root node) in which something changed, or all of them when the
//   window's size or the font changed; a text is measured and laid out once per change of its
//   content or room. The UI replaces OverlayDrawList::quads every frame; other producers add
//   theirs after it.
// Without a primary window nothing is laid out or drawn.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/app/app.hpp"
#include "engine/ecs/entity.hpp"

namespace engine::ui {

enum class UiSet { Input, Layout };

// Displayed nodes in drawing order, bottom first, as of the last layout. Picking walks it
// from the top.
struct UiStack {
    std::vector<ecs::Entity> entities;
    std::uint64_t laid_out = 0;  // nodes laid out so far, for ComputedNode::first_laid_out
};

inline constexpr float wheel_step = 40.0f;  // logical pixels per wheel notch

void update_pointer(app::SystemContext& ctx);
void scroll_on_wheel(app::SystemContext& ctx);
void navigate_focus(app::SystemContext& ctx);
void edit_focused_input(app::SystemContext& ctx);
void update_layout(app::SystemContext& ctx);
void build_draw_list(app::SystemContext& ctx);

// Adds the resources Font (the default font), InputFocus, UiStack and, when missing,
// Assets<Image> and OverlayDrawList, and the systems above. Needs the window's input resources
// (WindowPlugin or HeadlessWindowPlugin): without them its systems stop the program, naming the
// missing one.
struct UiToolkitPlugin {
    void build(app::App& app) const;
};

}  // namespace engine::ui
