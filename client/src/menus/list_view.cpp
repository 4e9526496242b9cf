/*
 * Turns a scroll offset and an even row pitch into half-open ranges of row indices, so that a list
 * builds nodes just around its visible part. row_view reads the geometry from the last layout,
 * rows_around does the arithmetic, and rows_to_rebuild joins them to test the rows already built.
 */
#include "menus/list_view.hpp"

#include <algorithm>
#include <cmath>

#include "engine/window/window.hpp"

namespace harrowfen_client::menus {

using namespace engine::ui;

namespace {

// The rows in the view and `margin` above and below it (the scroll kept within the list).
ItemRange rows_around(std::size_t count, const RowView& view, float margin) {
    // A zero pitch would divide by zero below and a NaN has no valid cast to an index, so such a
    // view gets the whole list.
    const bool known = view.pitch > 0.0f && std::isfinite(view.pitch) && std::isfinite(view.top) &&
                       std::isfinite(view.height) && std::isfinite(margin);
    if (!known) {
        return {0, count};
    }
    const auto n = static_cast<float>(count);
    // An offset left from a longer list is pulled back to the last rows; the inner max keeps the
    // clamp's bounds in order when the list is shorter than the view.
    const float scroll =
        std::isfinite(view.scroll)
            ? std::clamp(view.scroll, 0.0f, std::max(0.0f, view.top + n * view.pitch - view.height))
            : 0.0f;
    const auto index = [&](float at) { return static_cast<std::size_t>(std::clamp(at, 0.0f, n)); };
    // Floor and ceil take in rows cut by the view's edges. With pitch 40, top 0, scroll 1000 and
    // height 400, margin 0 gives rows 25 to 35 (end excluded) and margin 200 gives 20 to 40.
    return {index(std::floor((scroll - margin - view.top) / view.pitch)),
            index(std::ceil((scroll + view.height + margin - view.top) / view.pitch))};
}

}  // namespace

ItemRange rows_in_view(std::size_t count, const RowView& view) {
    return rows_around(count, view, 0.0f);
}

ItemRange rows_to_build(std::size_t count, const RowView& view) {
    return rows_around(count, view, view.height / 2.0f);
}

RowView row_view(engine::ecs::World& w, engine::ecs::Entity list, float pitch) {
    RowView view{.pitch = pitch};
    const auto scroller = w.parent_of(list);
    if (!scroller) {
        return view;
    }
    if (const auto* scroll = w.get<ScrollPosition>(*scroller)) {
        view.scroll = scroll->y;
    }
    const auto& siblings = w.children_of(*scroller);
    const auto* scroller_box = w.get<ComputedNode>(*scroller);
    const auto* list_box = w.get<ComputedNode>(list);
    const auto* first_box = siblings.empty() ? nullptr : w.get<ComputedNode>(siblings.front());
    if (scroller_box != nullptr && list_box != nullptr && first_box != nullptr) {
        view.height = scroller_box->content.size().y;
        // Measured between two children of the same scroller, so a scroll shift common to both
        // cancels out.
        view.top = list_box->rect.min.y - first_box->rect.min.y;
    } else if (const auto* window = engine::window::primary_window(w)) {
        view.height = window->logical_size.y;
    }
    return view;
}

std::optional<ItemRange> rows_to_rebuild(engine::ecs::World& w, engine::ecs::Entity list,
                                         std::size_t count, ItemRange built, float pitch) {
    const RowView view = row_view(w, list, pitch);
    const ItemRange shown = rows_in_view(count, view);
    if (shown.first >= built.first && shown.end <= built.end) {
        return std::nullopt;
    }
    return rows_to_build(count, view);
}

Node list_node(std::size_t count, ItemRange built, float pitch, float gap) {
    const auto room = [&](std::size_t rows) { return px(static_cast<float>(rows) * pitch); };
    // Needs built.end <= count, or the unsigned subtraction wraps. For 100 rows at pitch 40 with
    // 20 to 40 built, the padding is 800 above and 2400 below.
    return Node{.flex_direction = FlexDirection::Column,
                .padding = Edges{.top = room(built.first), .bottom = room(count - built.end)},
                .row_gap = px(gap)};
}

}  // namespace harrowfen_client::menus
