// Long lists in the menus (an inventory card's items, the party card's members): a list builds
// nodes only for the rows in and near the view that scrolls it, and its padding stands in for
// the others, so the view scrolls over all of them and a list of any length costs about a
// window's worth of nodes.
#pragma once

#include <cstddef>
#include <optional>

#include "engine/ecs/world.hpp"
#include "engine/ui/node.hpp"
#include "menus/menus.hpp"

namespace harrowfen_client::menus {

// Where a list's rows stand in the view that scrolls them: `pitch` from one row's top to the next
// one's, the first row `top` below the top of the view's content, in a view `height` high
// scrolled down by `scroll`; all in logical pixels.
struct RowView {
    float pitch = 0.0f;
    float top = 0.0f;
    float scroll = 0.0f;
    float height = 0.0f;
};

// The rows of a list of `count` that the view shows; all of them when the view is not known.
ItemRange rows_in_view(std::size_t count, const RowView& view);
// Those and half a view's worth more on either side, so that a few turns of the wheel need no
// new rows.
ItemRange rows_to_build(std::size_t count, const RowView& view);
// Where the rows of the list node `list` stand in the view of its parent, the node that scrolls
// it, as of the last layout; before that, a view of the window's height from the parent's top.
RowView row_view(engine::ecs::World& w, engine::ecs::Entity list, float pitch);
// The rows the list node `list` of `count` rows should build now that the rows it built no
// longer cover its view; nothing while they do.
std::optional<ItemRange> rows_to_rebuild(engine::ecs::World& w, engine::ecs::Entity list,
                                         std::size_t count, ItemRange built, float pitch);
// The list's node: a column with `gap` between its rows, whose padding stands in for the rows of
// a list of `count` outside `built`.
engine::ui::Node list_node(std::size_t count, ItemRange built, float pitch, float gap);

}  // namespace harrowfen_client::menus
