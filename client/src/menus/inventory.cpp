// The hideout's inventory cards: the stash and the raid backpack as lists of item buttons.
#include <array>

#include <fmt/format.h>

#include "engine/ui/text.hpp"
#include "harrowfen/catalog.hpp"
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

ButtonAction pack_item_action(std::uint32_t instance_id) {
    return ButtonAction{ButtonAction::PackItem{instance_id}};
}

ButtonAction unpack_item_action(std::uint32_t instance_id) {
    return ButtonAction{ButtonAction::UnpackItem{instance_id}};
}

std::string item_label(const ItemInstance& item) {
    const auto* definition = harrowfen_shared::item_definition(item.item_id);
    const std::string name = definition != nullptr
                                 ? definition->display_name
                                 : cut_text(item.item_id, ui::shown_name_max_code_points);
    return item.quantity >= 2 ? fmt::format("{} x{}", name, item.quantity) : name;
}

InventoryCardView inventory_card_view(std::string_view title, std::string_view hint,
                                      const InventoryGrid& grid, ItemActionMaker make_action) {
    InventoryCardView view{
        .heading = fmt::format("{} ({}x{})", title, grid.columns, grid.rows),
        .hint = std::string(hint),
    };
    for (const ItemInstance& item : grid.items) {
        view.items.push_back({item_label(item), make_action(item.instance_id)});
    }
    return view;
}

engine::ecs::EntityCommands build_inventory_grid(engine::ecs::Commands& commands,
                                                 engine::ecs::Entity parent, std::string_view title,
                                                 std::string_view hint, const InventoryGrid& grid,
                                                 ItemActionMaker make_action) {
    const InventoryCardView view = inventory_card_view(title, hint, grid, make_action);
    // A long list scrolls inside the card rather than running off the window; a long item name
    // is cut at the card's width.
    Node node = card_node();
    node.max_width = px(320);
    node.max_height = percent(100);
    node.overflow = Overflow::Scroll;
    auto container = commands.entity(parent);
    auto card = spawn_card(container, node);
    spawn_text(card, menu_text(view.heading, 20, palette::primary_text()));
    spawn_text(card, menu_text(view.hint, 13, palette::secondary()));
    for (const ButtonView& item : view.items) {
        ui::ButtonBundle button = ui::button_bundle(item.label, item.action);
        button.label.fit = TextFit::Ellipsis;
        button.spawn_as_child(card);
    }
    if (view.items.empty()) {
        spawn_text(card, menu_text("Empty", 15, palette::secondary()));
    }
    return card;
}

void spawn_stash_panels(SystemContext& ctx) {
    const auto panel = ctx.world.single<InventoryPanel>();
    const auto* session = ctx.resource<Session>();
    if (!panel || session == nullptr || !session->profile) {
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
    build_inventory_grid(ctx.commands, *panel, "Stash", "click to pack", session->profile->stash,
                         pack_item_action)
        .insert(ScrollPosition{scrolls[0]});
    build_inventory_grid(ctx.commands, *panel, "Raid backpack", "click to unpack",
                         session->profile->backpack, unpack_item_action)
        .insert(ScrollPosition{scrolls[1]});
}

}  // namespace harrowfen_client::menus
