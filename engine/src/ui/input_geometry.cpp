/*
 * Converts between byte offsets and x positions in a laid-out line, and places that line in its
 * box.
 */
#include "input_geometry.hpp"

#include <algorithm>

namespace engine::ui::detail {

float caret_x(const TextLayout& line, std::size_t byte) {
    // Binary search, so glyphs must be ordered by byte. A byte inside a code point gives the next
    // glyph's pen.
    const auto it =
        std::lower_bound(line.glyphs.begin(), line.glyphs.end(), byte,
                         [](const PlacedGlyph& g, std::size_t b) { return g.byte < b; });
    if (it != line.glyphs.end()) {
        return it->pen.x;
    }
    return line.glyphs.empty() ? 0.0f : line.glyphs.back().pen.x + line.glyphs.back().advance;
}

std::size_t boundary_near(const TextLayout& line, std::size_t text_size, float x) {
    for (const PlacedGlyph& g : line.glyphs) {
        // The glyph's middle decides: with pen 10 and advance 8, x 13 gives its own byte, x 14
        // goes on to the next.
        if (x < g.pen.x + g.advance / 2.0f) {
            return g.byte;
        }
    }
    return text_size;
}

glm::vec2 input_text_origin(const ComputedNode& node, const TextInput& input,
                            const TextLayout& line) {
    const float spare = node.content.size().y - line.line_height;
    return {node.content.min.x - input.scroll, node.content.min.y + std::max(0.0f, spare) / 2.0f};
}

}  // namespace engine::ui::detail
