// Flex layout as a pure function over a plain tree, so it can be tested without a world, a
// window or a font. The UI plugin builds this tree from the node entities on every frame in
// which one of them changed.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include <glm/common.hpp>
#include <glm/vec2.hpp>

#include "engine/ui/node.hpp"

namespace engine::ui {

struct LayoutItem {
    Node style;
    std::vector<std::size_t> children;  // indices into LayoutTree::items, in child order
    // Content size of a leaf (text) given the width it may take (`unbounded` for none);
    // without it the content size comes from the children.
    std::function<glm::vec2(float max_width)> measure;
    float scroll_y = 0.0f;  // asked scroll of an Overflow::Scroll item
};

struct LayoutTree {
    std::vector<LayoutItem> items;
    std::vector<std::size_t> roots;
};

struct LayoutBox {
    draw::Rect rect;     // border box
    draw::Rect content;  // inside the padding
    // The scroll applied to an Overflow::Scroll item: the asked one, kept between 0 and the
    // height by which its children overflow its content box.
    float scroll_y = 0.0f;
};

// The boxes of every item, in window coordinates, for a window of `viewport` logical pixels.
// Items that are not displayed (Display::None, or under such an item) get empty boxes at the
// origin.
std::vector<LayoutBox> compute_layout(const LayoutTree& tree, glm::vec2 viewport);

}  // namespace engine::ui
