/*
 * Compares the world's nodes with their records, computes boxes again only for the trees that
 * changed, and rebuilds the stacking order of the displayed nodes. mark_changed_roots comes first:
 * it refreshes cache.nodes and stamps the changed roots with the pass number. build_tree then
 * turns that list into a LayoutTree, so one index names the same node in the entity list, the
 * tree's items and the boxes. update_layout writes the boxes to ComputedNode in a walk from the
 * roots, then sorts the layers and flattens them into UiStack.
 */
#include <algorithm>
#include <optional>
#include <unordered_map>
#include <utility>

#include "engine/ui/layout.hpp"
#include "engine/ui/node.hpp"
#include "engine/ui/text.hpp"
#include "engine/ui/ui_plugin.hpp"
#include "engine/ui/widgets.hpp"
#include "engine/window/window.hpp"
#include "layout_cache.hpp"
#include "rects.hpp"

namespace engine::ui {

namespace {

using detail::LayoutCache;
using detail::NodeRecord;

// A subtree stacked on its own, from a root or a node with GlobalZIndex. Layers sort by z, then by
// first_laid_out; `item` indexes LayoutTree::items.
struct Layer {
    int z = 0;
    std::uint64_t first_laid_out = 0;
    std::size_t item = 0;
};

// The node at the top of e's tree: the first ancestor whose parent is not a node.
ecs::Entity root_of(const ecs::World& w, ecs::Entity e) {
    for (auto parent = w.parent_of(e); parent && w.has<Node>(*parent); parent = w.parent_of(e)) {
        e = *parent;
    }
    return e;
}

// Compares every node with what the last pass saw and marks, with this pass's number, the roots
// whose trees changed: a node's style, content, scroll, stacking, parent or children, a node
// that is new or gone; with `all`, every root. Returns whether anything changed at all: a root
// gone changes only the stacking order.
bool mark_changed_roots(ecs::World& w, LayoutCache& cache, bool all, bool font_changed) {
    std::vector<ecs::Entity> nodes;
    nodes.reserve(cache.nodes.size());
    for (auto [e, node] : w.view<Node>()) {
        nodes.push_back(e);
    }
    for (ecs::Entity e : nodes) {
        if (!w.has<NodeRecord>(e)) {
            w.insert(e, NodeRecord{});
        }
    }
    const std::uint64_t pass = ++cache.pass;
    std::vector<ecs::Entity> changed;
    std::size_t kept = 0;
    for (ecs::Entity e : nodes) {
        NodeRecord& record = w.required_get<NodeRecord>(e);
        // Known means seen in the pass just before: in pass 8, a record stamped 7 is known and one
        // stamped 5 is not. The test for 0 matters in pass 1, where a new record would otherwise
        // count as seen.
        const bool known = record.pass != 0 && record.pass + 1 == pass;
        kept += known ? 1 : 0;
        if (font_changed) {
            record.forget_text();
        }
        // refresh stands first so that it runs even when the node counts as changed anyway;
        // skipped, the record would keep old values and report a change again next pass.
        if (record.refresh(w, e, w.required_get<Node>(e)) || !known || all) {
            changed.push_back(e);
        }
        record.pass = pass;
    }
    // A node that lost its Node stays among its parent's children, and its children become
    // roots.
    bool gone = false;
    // New nodes are not counted in `kept`, so a loss shows even when as many were added: 10
    // cached, 9 known and 1 new still means one is gone.
    if (kept < cache.nodes.size()) {
        for (ecs::Entity e : cache.nodes) {
            const NodeRecord* record = w.get<NodeRecord>(e);
            if (record != nullptr && record->pass == pass) {
                continue;
            }
            gone = true;
            if (const auto parent = w.parent_of(e); parent && w.has<Node>(*parent)) {
                changed.push_back(*parent);
            }
            for (ecs::Entity child : w.children_of(e)) {
                if (w.has<Node>(child)) {
                    changed.push_back(child);
                }
            }
        }
    }
    // Replaced only now, since the search above needs the previous list.
    cache.nodes = std::move(nodes);
    for (ecs::Entity e : changed) {
        w.required_get<NodeRecord>(root_of(w, e)).laid_out = pass;
    }
    return gone || !changed.empty();
}

// Builds the flat layout tree of every node. Texts and text inputs measure through their
// records, laying out into `scratch`, which must outlive the tree.
LayoutTree build_tree(ecs::World& w, Font& font, TextLayout& scratch,
                      const std::vector<ecs::Entity>& entities) {
    LayoutTree tree;
    std::unordered_map<ecs::Entity, std::size_t> index;
    // All items go in before the links are made, because a child may come before or after its
    // parent in `entities`.
    for (ecs::Entity e : entities) {
        index.emplace(e, tree.items.size());
        const ScrollPosition* scroll = w.get<ScrollPosition>(e);
        tree.items.push_back(
            LayoutItem{w.required_get<Node>(e), {}, {}, scroll != nullptr ? scroll->y : 0.0f});
    }
    for (std::size_t i = 0; i < entities.size(); ++i) {
        const ecs::Entity e = entities[i];
        LayoutItem& item = tree.items[i];
        for (ecs::Entity child : w.children_of(e)) {
            if (auto it = index.find(child); it != index.end()) {
                item.children.push_back(it->second);
            }
        }
        const auto parent = w.parent_of(e);
        if (!parent || !index.contains(*parent)) {
            tree.roots.push_back(i);
        }
        // The closure holds the record's address and references to the font and scratch, so these
        // must stay in place until compute_layout returns; update_layout inserts components only
        // after that.
        if (NodeRecord* record = &w.required_get<NodeRecord>(e); record->has_content()) {
            item.measure = [&font, &scratch, record](float max_width) {
                return record->content_size(font, scratch, max_width);
            };
        }
    }
    return tree;
}

}  // namespace

void update_layout(app::SystemContext& ctx) {
    ecs::World& w = ctx.world;
    const auto window_entity = w.single<window::Window, window::PrimaryWindow>();
    auto& stack = w.required_resource_mut<UiStack>();
    auto& font = w.required_resource_mut<Font>();
    auto& cache = w.required_resource_mut<LayoutCache>();
    if (!window_entity) {
        return;
    }
    const glm::vec2 viewport = w.required_get<window::Window>(*window_entity).logical_size;
    const auto font_added = w.resource_added_tick<Font>();
    const bool font_changed = cache.font_added != font_added;
    // The cached viewport is empty before the first pass and then differs from any size, so every
    // tree is laid out.
    const bool resized = cache.viewport != viewport;
    cache.viewport = viewport;
    cache.font_added = font_added;
    if (!mark_changed_roots(w, cache, resized || font_changed, font_changed)) {
        return;
    }
    const std::uint64_t pass = cache.pass;
    const std::vector<ecs::Entity>& entities = cache.nodes;

    TextLayout scratch;
    LayoutTree tree = build_tree(w, font, scratch, entities);
    const auto laid_out = [&](std::size_t root) {
        return w.required_get<NodeRecord>(entities[root]).laid_out == pass;
    };
    // compute_layout sees only the roots stamped in this pass. The full list is put back
    // afterwards, as the stacking order covers the unchanged trees too.
    std::vector<std::size_t> roots = tree.roots;
    std::erase_if(tree.roots, [&](std::size_t root) { return !laid_out(root); });
    const std::vector<LayoutBox> boxes = compute_layout(tree, viewport);
    tree.roots = std::move(roots);

    // Walk the displayed nodes, each with the clip its scrolling ancestors leave; a node with
    // GlobalZIndex starts a layer of its own. Nodes of the trees left as they were keep their
    // ComputedNode.
    struct Pending {
        std::size_t item = 0;
        std::optional<draw::Rect> clip;
        bool laid_out = false;
    };
    std::vector<Layer> layers;
    std::vector<Pending> pending;
    for (auto it = tree.roots.rbegin(); it != tree.roots.rend(); ++it) {
        pending.push_back(Pending{*it, std::nullopt, laid_out(*it)});
    }
    const auto layer_of = [&](std::size_t i, int z) {
        const ComputedNode* computed = w.get<ComputedNode>(entities[i]);
        return Layer{z, computed != nullptr ? computed->first_laid_out : 0, i};
    };
    std::vector<std::size_t> displayed;
    while (!pending.empty()) {
        const Pending at = pending.back();
        const std::size_t i = at.item;
        pending.pop_back();
        const Node& style = tree.items[i].style;
        // Skips the whole subtree. A ComputedNode written earlier stays, and with it
        // first_laid_out, so a node shown again returns to its old place among layers of equal z.
        if (style.display == Display::None) {
            continue;
        }
        const ecs::Entity e = entities[i];
        std::optional<draw::Rect> child_clip = at.clip;
        if (at.laid_out) {
            ComputedNode* computed = w.get<ComputedNode>(e);
            if (computed == nullptr) {
                // The number is given once, on the first layout, and kept by later ones, so laying
                // a tree out again does not restack it.
                computed = w.insert(e, ComputedNode{.first_laid_out = ++stack.laid_out});
            }
            computed->rect = boxes[i].rect;
            computed->content = boxes[i].content;
            computed->clip = at.clip;
            NodeRecord& record = w.required_get<NodeRecord>(e);
            record.has_computed = true;
            if (style.overflow == Overflow::Scroll) {
                // Children are clipped to what both rectangles share: a clip from 0 to 100 and
                // content from 50 to 150 leave 50 to 100.
                child_clip = detail::intersect(at.clip, boxes[i].content);
                if (ScrollPosition* scroll = w.get<ScrollPosition>(e)) {
                    // Component and record get the same offset, so they agree when the next pass
                    // compares them.
                    scroll->y = boxes[i].scroll_y;
                    record.scroll_y = scroll->y;
                }
            }
        }
        displayed.push_back(i);
        const auto& children = tree.items[i].children;
        for (auto it = children.rbegin(); it != children.rend(); ++it) {
            pending.push_back(Pending{*it, child_clip, at.laid_out});
        }
    }
    std::vector<bool> starts_layer(tree.items.size(), false);
    for (std::size_t root : tree.roots) {
        starts_layer[root] = true;
    }
    for (std::size_t i : displayed) {
        const GlobalZIndex* z = w.get<GlobalZIndex>(entities[i]);
        if (z != nullptr || starts_layer[i]) {
            // Marked for the flattening below, where a parent's layer leaves this node out. Hidden
            // nodes are not in `displayed` and get no layer, even when they are roots.
            starts_layer[i] = true;
            layers.push_back(layer_of(i, z != nullptr ? z->value : 0));
        }
    }
    // With a GlobalZIndex of -1 a child's layer comes before its root's layer at 0; a full tie
    // keeps the order of the walk.
    std::stable_sort(layers.begin(), layers.end(), [](const Layer& a, const Layer& b) {
        return a.z != b.z ? a.z < b.z : a.first_laid_out < b.first_laid_out;
    });

    stack.entities.clear();
    std::vector<std::size_t> in_layer;
    for (const Layer& layer : layers) {
        in_layer.assign(1, layer.item);
        while (!in_layer.empty()) {
            const std::size_t i = in_layer.back();
            in_layer.pop_back();
            if (tree.items[i].style.display == Display::None) {
                continue;
            }
            stack.entities.push_back(entities[i]);
            const auto& children = tree.items[i].children;
            for (auto it = children.rbegin(); it != children.rend(); ++it) {
                // Such a child comes with its own layer, so no entity is listed twice.
                if (!starts_layer[*it]) {
                    in_layer.push_back(*it);
                }
            }
        }
    }
}

}  // namespace engine::ui
