// Rectangle tests shared by layout, drawing and picking.
#pragma once

#include <optional>

#include <glm/common.hpp>

#include "engine/ui/node.hpp"

namespace engine::ui::detail {

// The overlap of an optional clip with `b` (an empty rectangle where they do not meet); no clip
// clips to `b`.
inline draw::Rect intersect(const std::optional<draw::Rect>& a, const draw::Rect& b) {
    if (!a) {
        return b;
    }
    const glm::vec2 min = glm::max(a->min, b.min);
    return draw::Rect{min, glm::max(min, glm::min(a->max, b.max))};
}

inline bool overlaps(const draw::Rect& a, const draw::Rect& b) {
    return a.min.x < b.max.x && b.min.x < a.max.x && a.min.y < b.max.y && b.min.y < a.max.y;
}

inline bool contains(const draw::Rect& r, glm::vec2 p) {
    return p.x >= r.min.x && p.x < r.max.x && p.y >= r.min.y && p.y < r.max.y;
}

// Whether `p` is inside the node's border box and the part its scrolling ancestors leave.
inline bool hits(const ComputedNode& node, glm::vec2 p) {
    return contains(node.rect, p) && (!node.clip || contains(*node.clip, p));
}

}  // namespace engine::ui::detail
