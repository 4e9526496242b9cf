// Bounding-volume hierarchy build.
#include "bvh.hpp"

#include <algorithm>

namespace engine::collision::detail {

void Bvh::clear() {
    nodes_.clear();
    indices_.clear();
}

void Bvh::build(std::vector<Item> items) {
    clear();
    if (items.empty()) {
        return;
    }
    nodes_.reserve(2 * items.size() / leaf_size + 1);
    build_node(items, 0, static_cast<std::uint32_t>(items.size()));
    // Building reorders the items, so the indices are copied only afterwards; a leaf's range then
    // means the same in both lists.
    indices_.reserve(items.size());
    for (const Item& item : items) {
        indices_.push_back(item.index);
    }
}

std::uint32_t Bvh::build_node(std::vector<Item>& items, std::uint32_t begin, std::uint32_t end) {
    // The slot is taken before the children are built, which puts the left child at self + 1. It
    // is filled by index at the end because the recursion may reallocate nodes_.
    const auto self = static_cast<std::uint32_t>(nodes_.size());
    nodes_.push_back({});
    Aabb bounds = items[begin].bounds;
    Aabb centres{(bounds.min + bounds.max) * 0.5, (bounds.min + bounds.max) * 0.5};
    for (std::uint32_t k = begin + 1; k < end; ++k) {
        const Aabb& b = items[k].bounds;
        bounds.min = glm::min(bounds.min, b.min);
        bounds.max = glm::max(bounds.max, b.max);
        const glm::dvec3 centre = (b.min + b.max) * 0.5;
        centres.min = glm::min(centres.min, centre);
        centres.max = glm::max(centres.max, centre);
    }
    if (end - begin <= leaf_size) {
        nodes_[self] = {bounds, begin, end - begin};
        return self;
    }
    const glm::dvec3 spread = centres.max - centres.min;
    int axis = 0;
    if (spread.y > spread[axis]) {
        axis = 1;
    }
    if (spread.z > spread[axis]) {
        axis = 2;
    }
    // Halving by count works even when all centres coincide and keeps the tree shallow enough for
    // the fixed traversal stacks. Nine items split into 4 and 5; the 5 then split into 2 and 3.
    const std::uint32_t mid = begin + (end - begin) / 2;
    std::nth_element(items.begin() + begin, items.begin() + mid, items.begin() + end,
                     [axis](const Item& a, const Item& b) {
                         // The sum is twice the centre, which gives the same order without
                         // halving.
                         const double ca = a.bounds.min[axis] + a.bounds.max[axis];
                         const double cb = b.bounds.min[axis] + b.bounds.max[axis];
                         return ca < cb || (ca == cb && a.index < b.index);
                     });
    build_node(items, begin, mid);
    const std::uint32_t right = build_node(items, mid, end);
    // A count of zero is what marks an inner node for the traversals.
    nodes_[self] = {bounds, right, 0};
    return self;
}

}  // namespace engine::collision::detail
