// The hideout's inventory cards: the stash and the raid backpack as lists of item buttons. A card
// builds buttons only for the items in and near its view, so a stash of any size costs about a
// window's worth of buttons.
#include <algorithm>
#include <array>
#include <string_view>
#include <unordered_set>

#include <fmt/format.h>

#include "engine/ui/text.hpp"
#include "engine/window/window.hpp"
#include "harrowfen/catalog.hpp"
#include "menus/list_view.hpp"
#include "menus/menus.hpp"
#include "menus/style.hpp"
#include "session.hpp"

namespace harrowfen_client::menus {

using engine::app::SystemContext;
using harrowfen_shared::InventoryGrid;
using harrowfen_shared::ItemInstance;
using session::Session;
using ui::ButtonAction;
using namespace engine::ui;

namespace {

// At most this many bytes of labels are measured to find a card's widest item: enough for every
// distinct label of the catalog's items, and a bounded cost when a server makes up a name for
// each of thousands of items.
constexpr std::size_t measured_label_bytes = std::size_t{64} * 1024;

float item_gap() {
    return card_node().row_gap.value;
}

// An item's button: its label on one line, cut to the card's width. It keeps its height in a
// list whose padding, added and taken away again, may leave it short by a rounding.
ui::ButtonBundle item_button(const ButtonView& item) {
    ui::ButtonBundle button = ui::button_bundle(item.label, item.action);
    button.label.fit = TextFit::Ellipsis;
    button.node.flex_shrink = 0.0f;
    return button;
}

// From one item button's top to the next one's: its label's line in its padding, and the gap.
float item_pitch(const Font& font) {
    const ui::ButtonBundle button = item_button({});
    const Edges& padding = button.node.padding;
    return font.line_height() * button.label.font_size + padding.top.value + padding.bottom.value +
           item_gap();
}

// The widest item button as layout would make it if every item were built, its label cut to
// the room the `card` leaves it. Each distinct label is measured once.
float widest_item(Font& font, const std::vector<ButtonView>& items, const Node& card) {
    ui::ButtonBundle button = item_button({});
    const float padding = button.node.padding.left.value + button.node.padding.right.value;
    const float room = card.max_width.kind == Val::Kind::Px
                           ? std::max(0.0f, card.max_width.value - card.padding.left.value -
                                                card.padding.right.value - padding)
                           : unbounded;
    std::unordered_set<std::string_view> measured;
    std::size_t budget = measured_label_bytes;
    TextLayout scratch;
    float widest = 0.0f;
    for (const ButtonView& item : items) {
        if (item.label.size() > budget || !measured.insert(item.label).second) {
            continue;
        }
        budget -= item.label.size();
        button.label.value = item.label;
        widest = std::max(widest, measure_text(font, button.label, room, scratch).x);
    }
    return widest + padding;
}

// Replaces the list's buttons with those of `range`.
void build_items(engine::ecs::EntityCommands& node, InventoryList& list, ItemRange range) {
    list.built = range;
    node.despawn_children();
    for (std::size_t i = range.first; i < range.end; ++i) {
        item_button(list.items[i]).spawn_as_child(node);
    }
    if (range.end - range.first < list.items.size()) {
        // Holds the list as wide as its widest item; its negative margin takes back its gap.
        node.spawn_child(Node{
            .width = px(list.widest), .height = px(0), .margin = Edges{.top = px(-item_gap())}});
    }
    node.insert(list_node(list.items.size(), range, list.pitch, item_gap()));
}

}  // namespace

ButtonAction pack_item_action(std::uint32_t instance_id) {
    return ButtonAction{ButtonAction::PackItem{instance_id}};
}

ButtonAction unpack_item_action(std::uint32_t instance_id) {
    return ButtonAction{ButtonAction::UnpackItem{instance_id}};
}

std::string item_label(const ItemInstance& item) {
    const auto* definition = harrowfen_shared::item_definition(item.item_id);
    const std::string name =
        definition != nullptr ? definition->display_name : ui::shown_name(item.item_id);
    return item.quantity >= 2 ? fmt::format("{} x{}", name, item.quantity) : name;
}

InventoryCardView inventory_card_view(std::string_view title, std::string_view hint,
                                      const InventoryGrid& grid, ItemActionMaker make_action) {
    InventoryCardView view{
        .heading = fmt::format("{} ({}x{})", title, grid.columns, grid.rows),
        .hint = std::string(hint),
    };
    view.items.reserve(grid.items.size());
    for (const ItemInstance& item : grid.items) {
        view.items.push_back({item_label(item), make_action(item.instance_id)});
    }
    return view;
}

engine::ecs::EntityCommands build_inventory_grid(SystemContext& ctx, engine::ecs::Entity parent,
                                                 std::string_view title, std::string_view hint,
                                                 const InventoryGrid& grid,
                                                 ItemActionMaker make_action, float scroll) {
    InventoryCardView view = inventory_card_view(title, hint, grid, make_action);
    // A long list scrolls inside the card rather than running off the window; a long item name
    // is cut at the card's width.
    Node node = card_node();
    node.max_width = px(320);
    node.max_height = percent(100);
    node.overflow = Overflow::Scroll;
    auto container = ctx.commands.entity(parent);
    auto card = spawn_card(container, node);
    card.insert(ScrollPosition{scroll});
    spawn_text(card, menu_text(view.heading, 20, palette::primary_text()));
    spawn_text(card, menu_text(view.hint, 13, palette::secondary()));
    if (view.items.empty()) {
        spawn_text(card, menu_text("Empty", 15, palette::secondary()));
        return card;
    }
    InventoryList list{.items = std::move(view.items)};
    Font& font = ctx.world.required_resource_mut<Font>();
    list.pitch = item_pitch(font);
    list.widest = widest_item(font, list.items, node);
    RowView in_view{.pitch = list.pitch, .scroll = scroll};
    if (const auto* window = engine::window::primary_window(ctx.world)) {
        in_view.height = window->logical_size.y;
    }
    const ItemRange range = rows_to_build(list.items.size(), in_view);
    auto items = card.spawn_child(Node{});
    build_items(items, list, range);
    items.insert(std::move(list));
    return card;
}

void spawn_stash_panels(SystemContext& ctx) {
    const auto panel = ctx.world.single<InventoryPanel>();
    const auto& session = ctx.required_resource<Session>();
    if (!panel || !session.profile) {
        return;
    }
    // Each click on an item rebuilds both cards; they keep their scroll so the list stays where
    // the player left it.
    std::array<float, 2> scrolls{};
    const auto& old_cards = ctx.world.children_of(*panel);
    for (std::size_t i = 0; i < scrolls.size() && i < old_cards.size(); ++i) {
        if (const auto* scroll = ctx.world.get<ScrollPosition>(old_cards[i])) {
            scrolls[i] = scroll->y;
        }
    }
    ctx.commands.entity(*panel).despawn_children();
    build_inventory_grid(ctx, *panel, "Stash", "click to pack", session.profile->stash,
                         pack_item_action, scrolls[0]);
    build_inventory_grid(ctx, *panel, "Raid backpack", "click to unpack", session.profile->backpack,
                         unpack_item_action, scrolls[1]);
}

void show_items_in_view(SystemContext& ctx) {
    for (auto [e, list] : ctx.world.view<InventoryList>()) {
        if (const auto range =
                rows_to_rebuild(ctx.world, e, list.items.size(), list.built, list.pitch)) {
            auto node = ctx.commands.entity(e);
            build_items(node, list, *range);
        }
    }
}

}  // namespace harrowfen_client::menus
