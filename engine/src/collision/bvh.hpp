// Bounding-volume hierarchy over axis-aligned boxes: built once from a list of items,
// traversed for overlaps and along rays (optionally swept by a box-shaped margin).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include <glm/vec3.hpp>

#include "geometry.hpp"

namespace engine::collision::detail {

class Bvh {
public:
    struct Item {
        Aabb bounds;
        std::uint32_t index = 0;
    };

    // Median split on the widest axis of the item centres, ties broken by index, so the same
    // items always give the same tree.
    void build(std::vector<Item> items);
    void clear();
    [[nodiscard]] std::size_t size() const { return indices_.size(); }

    // Calls visit(index) for each item whose bounds touch `query`; stops early when visit
    // returns false. Returns false when stopped early.
    template <class Visit>
    bool overlapping(const Aabb& query, Visit&& visit) const;

    // Calls visit(index) for each item whose bounds, grown by `grow` on each side, the ray
    // origin + t * dir meets with t in [0, limit], nearer nodes first. `limit` is read again
    // after every visit, so a visitor that lowers it prunes what lies beyond.
    template <class Visit>
    void along_ray(glm::dvec3 origin, glm::dvec3 dir, glm::dvec3 grow, const double& limit,
                   Visit&& visit) const;

private:
    // A leaf holds items [first, first + count); an inner node has its left child right after
    // it and its right child at `first`.
    struct Node {
        Aabb bounds;
        std::uint32_t first = 0;
        std::uint32_t count = 0;
    };
    static constexpr std::uint32_t leaf_size = 4;
    static constexpr std::size_t max_depth = 64;

    std::uint32_t build_node(std::vector<Item>& items, std::uint32_t begin, std::uint32_t end);

    std::vector<Node> nodes_;
    std::vector<std::uint32_t> indices_;
};

inline bool touches(const Aabb& a, const Aabb& b) {
    return a.min.x <= b.max.x && b.min.x <= a.max.x && a.min.y <= b.max.y && b.min.y <= a.max.y &&
           a.min.z <= b.max.z && b.min.z <= a.max.z;
}

// Entry parameter of the ray into the box grown by `grow`, if it is met within [0, limit].
inline bool ray_meets(const Aabb& box, glm::dvec3 grow, glm::dvec3 origin, glm::dvec3 dir,
                      double limit, double& t_near) {
    double lo = 0.0;
    double hi = limit;
    for (int i = 0; i < 3; ++i) {
        const double min = box.min[i] - grow[i];
        const double max = box.max[i] + grow[i];
        if (dir[i] == 0.0) {
            if (origin[i] < min || origin[i] > max) {
                return false;
            }
            continue;
        }
        double t0 = (min - origin[i]) / dir[i];
        double t1 = (max - origin[i]) / dir[i];
        if (t0 > t1) {
            const double swap = t0;
            t0 = t1;
            t1 = swap;
        }
        lo = t0 > lo ? t0 : lo;
        hi = t1 < hi ? t1 : hi;
        if (lo > hi) {
            return false;
        }
    }
    t_near = lo;
    return true;
}

template <class Visit>
bool Bvh::overlapping(const Aabb& query, Visit&& visit) const {
    if (nodes_.empty()) {
        return true;
    }
    std::array<std::uint32_t, max_depth> stack{};
    std::size_t top = 0;
    stack[top++] = 0;
    while (top > 0) {
        const Node& node = nodes_[stack[--top]];
        if (!touches(node.bounds, query)) {
            continue;
        }
        if (node.count > 0) {
            for (std::uint32_t k = node.first; k < node.first + node.count; ++k) {
                if (!visit(indices_[k])) {
                    return false;
                }
            }
            continue;
        }
        const auto self = static_cast<std::uint32_t>(&node - nodes_.data());
        stack[top++] = node.first;
        stack[top++] = self + 1;
    }
    return true;
}

template <class Visit>
void Bvh::along_ray(glm::dvec3 origin, glm::dvec3 dir, glm::dvec3 grow, const double& limit,
                    Visit&& visit) const {
    double t_root = 0.0;
    if (nodes_.empty() || !ray_meets(nodes_[0].bounds, grow, origin, dir, limit, t_root)) {
        return;
    }
    struct Entry {
        std::uint32_t node;
        double t_near;
    };
    std::array<Entry, max_depth> stack{};
    std::size_t top = 0;
    stack[top++] = {0, t_root};
    while (top > 0) {
        const Entry entry = stack[--top];
        if (entry.t_near > limit) {
            continue;
        }
        const Node& node = nodes_[entry.node];
        if (node.count > 0) {
            for (std::uint32_t k = node.first; k < node.first + node.count; ++k) {
                visit(indices_[k]);
            }
            continue;
        }
        const std::uint32_t left = entry.node + 1;
        const std::uint32_t right = node.first;
        double t_left = 0.0;
        double t_right = 0.0;
        const bool hit_left = ray_meets(nodes_[left].bounds, grow, origin, dir, limit, t_left);
        const bool hit_right = ray_meets(nodes_[right].bounds, grow, origin, dir, limit, t_right);
        if (hit_left && hit_right) {
            // The nearer child goes on top, so it is searched first.
            if (t_left <= t_right) {
                stack[top++] = {right, t_right};
                stack[top++] = {left, t_left};
            } else {
                stack[top++] = {left, t_left};
                stack[top++] = {right, t_right};
            }
        } else if (hit_left) {
            stack[top++] = {left, t_left};
        } else if (hit_right) {
            stack[top++] = {right, t_right};
        }
    }
}

}  // namespace engine::collision::detail
