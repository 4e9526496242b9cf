/*
 * Remembers what a UI node looked like when last checked, together with the text measurements made
 * from it, so that unchanged nodes can skip work. refresh compares the node with the world, stores
 * differences and drops text results once their source changes. The sizing and layout methods then
 * answer from the stored copies, so refresh has to run before them whenever the node may have
 * changed.
 */
#include "layout_cache.hpp"

#include <bit>
#include <cstdint>

namespace engine::ui::detail {

namespace {

// Enough for the few limits flex layout offers one text in a frame.
constexpr std::size_t measured_widths = 4;

// Keeps `held` equal to `current`; true when it was not.
template <class T>
bool take(std::optional<T>& held, const T* current) {
    // Absent on both sides counts as equal, so a node that never had the component reports no
    // change.
    if (current == nullptr ? !held.has_value() : held.has_value() && *held == *current) {
        return false;
    }
    held = current != nullptr ? std::optional<T>(*current) : std::nullopt;
    return true;
}

}  // namespace

// Runs through all comparisons without stopping at the first difference, so that one call brings
// the whole record up to date and the next reports only newer changes.
bool NodeRecord::refresh(const ecs::World& w, ecs::Entity e, const Node& style) {
    bool changed = false;
    if (!(style_ == style)) {
        style_ = style;
        changed = true;
    }
    const auto parent = w.parent_of(e);
    if (parent_ != parent) {
        parent_ = parent;
        changed = true;
    }
    const auto& children = w.children_of(e);
    if (children_ != children) {
        children_ = children;
        changed = true;
    }
    const GlobalZIndex* z = w.get<GlobalZIndex>(e);
    // A missing z index differs from an index of 0, so adding or removing the component is a
    // change.
    const std::optional<int> z_value = z != nullptr ? std::optional(z->value) : std::nullopt;
    if (z_ != z_value) {
        z_ = z_value;
        changed = true;
    }
    // Bitwise, so a scroll that is not a number is one value like any other.
    const ScrollPosition* scroll = w.get<ScrollPosition>(e);
    const float scroll_value = scroll != nullptr ? scroll->y : 0.0f;
    if (std::bit_cast<std::uint32_t>(scroll_y) != std::bit_cast<std::uint32_t>(scroll_value)) {
        scroll_y = scroll_value;
        changed = true;
    }
    if (has_computed && !w.has<ComputedNode>(e)) {
        has_computed = false;
        changed = true;
    }
    // Both calls need to run, hence the separate variables: joined directly by a short-circuiting
    // or, a text change would leave input_ outdated.
    const bool text_changed = take(text_, w.get<Text>(e));
    const bool input_changed = take(input_, w.get<TextInput>(e));
    if (text_changed || input_changed) {
        forget_text();
        changed = true;
    }
    return changed;
}

void NodeRecord::forget_text() {
    measured_.clear();
    // Clearing the width is enough to invalidate layout_, because an empty optional equals no
    // width.
    layout_width_.reset();
}

// Results are keyed by width alone, so the font must stay the same until forget_text runs.
glm::vec2 NodeRecord::content_size(Font& font, TextLayout& scratch, float max_width) {
    // A text input is one line whatever the room.
    const float width = input_ ? unbounded : max_width;
    for (const auto& [known, size] : measured_) {
        if (known == width) {
            return size;
        }
    }
    glm::vec2 size{0.0f};
    if (input_) {
        // The height ignores the value, so an empty input is still one line high.
        size = {laid_out_at(font, unbounded).size.x, font.line_height() * input_->font_size};
    } else if (text_) {
        size = measure_text(font, *text_, width, scratch);
        ++texts_laid_out;
    }
    // A fifth width pushes out the one added first, and lookups do not change that order.
    if (measured_.size() == measured_widths) {
        measured_.erase(measured_.begin());
    }
    measured_.emplace_back(width, size);
    return size;
}

// Holds one layout at a time, so asking for another width overwrites what an earlier reference
// shows.
const TextLayout& NodeRecord::laid_out_at(Font& font, float width) {
    if (layout_width_ != width) {
        if (input_) {
            layout_text(font, input_->value, input_->font_size, width, layout_);
        } else if (text_) {
            layout_text(font, *text_, width, layout_);
        }
        layout_width_ = width;
        ++texts_laid_out;
    }
    return layout_;
}

const TextLayout& NodeRecord::text_layout(Font& font, const Text& text, float width,
                                          TextLayout& scratch) {
    // Text that differs from the record goes into the caller's scratch, leaving the stored layout
    // intact.
    if (input_ || !text_ || !(*text_ == text)) {
        layout_text(font, text, width, scratch);
        ++texts_laid_out;
        return scratch;
    }
    return laid_out_at(font, width);
}

const TextLayout& NodeRecord::input_layout(Font& font, const TextInput& input,
                                           TextLayout& scratch) {
    if (!input_ || !(*input_ == input)) {
        layout_text(font, input.value, input.font_size, unbounded, scratch);
        ++texts_laid_out;
        return scratch;
    }
    return laid_out_at(font, unbounded);
}

}  // namespace engine::ui::detail
