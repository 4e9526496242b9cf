// What layout remembers between frames: per node, the values its box was computed from and its
// text measured and laid out; per world, what the last pass saw. Layout compares a node's
// components with these by value, so a node's text is measured once per change, and a root
// whose tree is unchanged, in a window of unchanged size, is not laid out again.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include <glm/vec2.hpp>

#include "engine/ecs/world.hpp"
#include "engine/ui/node.hpp"
#include "engine/ui/text.hpp"
#include "engine/ui/widgets.hpp"

namespace engine::ui::detail {

// A component layout keeps on every node it has seen.
class NodeRecord {
public:
    // Takes in the node's current values; true when any differs from what the record held.
    // A changed text or text input forgets its measurements.
    bool refresh(const ecs::World& w, ecs::Entity e, const Node& style);
    // Forgets the measurements and laid-out text (the font changed).
    void forget_text();

    // Whether the node shows a text or a text input, which layout measures.
    [[nodiscard]] bool has_content() const { return input_.has_value() || text_.has_value(); }
    // The content's size within `max_width` (a text input keeps one line), measured once per
    // change of the content and width.
    glm::vec2 content_size(Font& font, TextLayout& scratch, float max_width);
    // `text` laid out at `width` for drawing: kept while the text and width stay, laid out into
    // `scratch` when `text` is not the one the record holds.
    const TextLayout& text_layout(Font& font, const Text& text, float width, TextLayout& scratch);
    const TextLayout& input_layout(Font& font, const TextInput& input, TextLayout& scratch);

    std::uint64_t pass = 0;            // the layout pass that last saw the node
    std::uint64_t laid_out = 0;        // the last pass that laid out the node's tree, on a root
    bool has_computed = false;         // layout has written the node's ComputedNode
    float scroll_y = 0.0f;             // its ScrollPosition as layout left it
    std::uint64_t texts_laid_out = 0;  // times its content was measured or laid out

private:
    const TextLayout& laid_out_at(Font& font, float width);

    Node style_;
    std::optional<ecs::Entity> parent_;
    std::vector<ecs::Entity> children_;
    std::optional<int> z_;
    std::optional<Text> text_;
    std::optional<TextInput> input_;
    // A few widths the content was measured at, oldest first.
    std::vector<std::pair<float, glm::vec2>> measured_;
    std::optional<float> layout_width_;
    TextLayout layout_;
};

// A resource: what the last layout pass saw.
struct LayoutCache {
    std::uint64_t pass = 0;
    std::vector<ecs::Entity> nodes;  // in the order they were walked
    std::optional<glm::vec2> viewport;
    std::optional<ecs::Tick> font_added;
};

}  // namespace engine::ui::detail
