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
#include "rects.hpp"

namespace engine::ui {

namespace {

struct Layer {
    int z = 0;
    std::uint64_t first_laid_out = 0;
    std::size_t item = 0;
};

// Builds the flat layout tree of every node. Texts and text inputs measure through the font,
// laying out into `scratch`, which must outlive the tree.
LayoutTree build_tree(ecs::World& w, Font& font, TextLayout& scratch,
                      std::vector<ecs::Entity>& entities) {
    LayoutTree tree;
    std::unordered_map<ecs::Entity, std::size_t> index;
    entities.clear();
    for (auto [e, node] : w.view<Node>()) {
        index.emplace(e, entities.size());
        entities.push_back(e);
        const ScrollPosition* scroll = w.get<ScrollPosition>(e);
        tree.items.push_back(LayoutItem{node, {}, {}, scroll != nullptr ? scroll->y : 0.0f});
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
        if (const TextInput* input = w.get<TextInput>(e)) {
            item.measure = [&font, &scratch, input](float) {
                const glm::vec2 size =
                    measure_text(font, input->value, input->font_size, unbounded, scratch);
                return glm::vec2{size.x, font.line_height() * input->font_size};
            };
        } else if (const Text* text = w.get<Text>(e)) {
            item.measure = [&font, &scratch, text](float max_width) {
                return measure_text(font, *text, max_width, scratch);
            };
        }
    }
    return tree;
}

}  // namespace

void update_layout(app::SystemContext& ctx) {
    ecs::World& w = ctx.world;
    const auto window_entity = w.single<window::Window, window::PrimaryWindow>();
    auto* stack = w.resource_mut<UiStack>();
    auto* font = w.resource_mut<Font>();
    if (!window_entity || stack == nullptr || font == nullptr) {
        return;
    }
    const glm::vec2 viewport = w.get<window::Window>(*window_entity)->logical_size;

    std::vector<ecs::Entity> entities;
    TextLayout scratch;
    const LayoutTree tree = build_tree(w, *font, scratch, entities);
    const std::vector<LayoutBox> boxes = compute_layout(tree, viewport);

    // Walk the displayed nodes, each with the clip its scrolling ancestors leave; a node with
    // GlobalZIndex starts a layer of its own.
    std::vector<Layer> layers;
    std::vector<std::pair<std::size_t, std::optional<Rect>>> pending;
    for (auto it = tree.roots.rbegin(); it != tree.roots.rend(); ++it) {
        pending.emplace_back(*it, std::nullopt);
    }
    const auto layer_of = [&](std::size_t i, int z) {
        return Layer{z, w.get<ComputedNode>(entities[i])->first_laid_out, i};
    };
    std::vector<std::size_t> displayed;
    while (!pending.empty()) {
        const auto [i, clip] = pending.back();
        pending.pop_back();
        const Node& style = tree.items[i].style;
        if (style.display == Display::None) {
            continue;
        }
        const ecs::Entity e = entities[i];
        ComputedNode* computed = w.get<ComputedNode>(e);
        if (computed == nullptr) {
            computed = w.insert(e, ComputedNode{.first_laid_out = ++stack->laid_out});
        }
        computed->rect = boxes[i].rect;
        computed->content = boxes[i].content;
        computed->clip = clip;
        std::optional<Rect> child_clip = clip;
        if (style.overflow == Overflow::Scroll) {
            child_clip = detail::intersect(clip, boxes[i].content);
            if (ScrollPosition* scroll = w.get<ScrollPosition>(e)) {
                scroll->y = boxes[i].scroll_y;
            }
        }
        displayed.push_back(i);
        const auto& children = tree.items[i].children;
        for (auto it = children.rbegin(); it != children.rend(); ++it) {
            pending.emplace_back(*it, child_clip);
        }
    }
    std::vector<bool> starts_layer(tree.items.size(), false);
    for (std::size_t root : tree.roots) {
        starts_layer[root] = true;
    }
    for (std::size_t i : displayed) {
        const GlobalZIndex* z = w.get<GlobalZIndex>(entities[i]);
        if (z != nullptr || starts_layer[i]) {
            starts_layer[i] = true;
            layers.push_back(layer_of(i, z != nullptr ? z->value : 0));
        }
    }
    std::stable_sort(layers.begin(), layers.end(), [](const Layer& a, const Layer& b) {
        return a.z != b.z ? a.z < b.z : a.first_laid_out < b.first_laid_out;
    });

    stack->entities.clear();
    std::vector<std::size_t> in_layer;
    for (const Layer& layer : layers) {
        in_layer.assign(1, layer.item);
        while (!in_layer.empty()) {
            const std::size_t i = in_layer.back();
            in_layer.pop_back();
            if (tree.items[i].style.display == Display::None) {
                continue;
            }
            stack->entities.push_back(entities[i]);
            const auto& children = tree.items[i].children;
            for (auto it = children.rbegin(); it != children.rend(); ++it) {
                if (!starts_layer[*it]) {
                    in_layer.push_back(*it);
                }
            }
        }
    }
}

}  // namespace engine::ui
