/*
 * Builds and updates the interface parts that screens have in common. A button starts as plain
 * data from button_bundle, becomes an entity with a label child in spawn_as_child, and is then
 * recoloured by update_button_colors, which finds it by its components. Notices take another path:
 * startup spawns one container marked NoticeList, and rebuild_notice_list refills it from the
 * Notices resource after a change.
 */
#include "ui.hpp"

#include <vector>

#include "engine/ui/text.hpp"
#include "engine/ui/widgets.hpp"
#include "palette.hpp"
#include "session.hpp"

namespace harrowfen_client::ui {

using engine::app::SystemContext;
using engine::draw::Color;
using namespace engine::ui;

std::string shown_name(std::string_view text) {
    return cut_line(text, shown_name_max_code_points);
}

// The background starts in the normal colour, so a new button looks right even before
// update_button_colors first reaches it.
ButtonBundle button_bundle(std::string label, ButtonAction action) {
    return ButtonBundle{
        .node = Node{.justify_content = JustifyContent::Center,
                     .align_items = AlignItems::Center,
                     .padding = Edges::axes(px(16), px(8)),
                     .corner_radius = 4.0f},
        .background = BackgroundColor{palette::button_normal()},
        .action = std::move(action),
        .label =
            Text{.value = std::move(label), .font_size = 18.0f, .color = palette::primary_text()},
    };
}

engine::ecs::EntityCommands ButtonBundle::spawn_as_child(
    engine::ecs::EntityCommands& parent) const {
    // Button and the background put the entity in the view of update_button_colors, and Hovered is
    // what that system reads; leave one out and the hover colour stops working.
    auto button =
        parent.spawn_child(node, Button{}, Interaction::None, Hovered{}, background, action);
    // The text sits in a node of its own, which the button's layout centres. The button is
    // returned, not the label, so callers extend the button itself.
    button.spawn_child(Node{}, label);
    return button;
}

void update_button_colors(SystemContext& ctx) {
    auto& w = ctx.world;
    for (auto [e, button, background] : w.view<Button, BackgroundColor>()) {
        const Hovered* hovered = w.get<Hovered>(e);
        // Pressed is tested first, so a button both pressed and hovered shows the pressed colour.
        // A button without a Hovered component counts as not hovered.
        background.color = w.has<Pressed>(e)                      ? palette::button_pressed()
                           : hovered != nullptr && hovered->value ? palette::button_hovered()
                                                                  : palette::button_normal();
    }
}

void spawn_notice_list(SystemContext& ctx) {
    // Absolute placement keeps the list out of the other nodes' layout, and aligning items to the
    // end lines up boxes of different widths along the right edge.
    ctx.commands.spawn(Node{.position_type = PositionType::Absolute,
                            .flex_direction = FlexDirection::Column,
                            .align_items = AlignItems::End,
                            .right = px(12),
                            .top = px(12),
                            .row_gap = px(6)},
                       GlobalZIndex{10}, NoticeList{});
}

void rebuild_notice_list(SystemContext& ctx) {
    // Rebuilding despawns and spawns entities, so it is done only after a change and not every
    // frame.
    if (!ctx.changed<session::Notices>()) {
        return;
    }
    const auto list = ctx.world.single<NoticeList>();
    if (!list) {
        ctx.skip_run();
        return;
    }
    const auto& notices = ctx.required_resource<session::Notices>();
    auto container = ctx.commands.entity(*list);
    // Only the boxes go; the container keeps its marker and its corner. Without this step each
    // rebuild would add every current notice a second time.
    container.despawn_children();
    for (const session::Notice& notice : notices.entries) {
        // A long notice wraps in a box of bounded width and height and stays in its corner.
        container
            .spawn_child(Node{.max_width = px(420),
                              .padding = Edges::axes(px(10), px(6)),
                              .corner_radius = 4.0f},
                         BackgroundColor{palette::notice_background()})
            .spawn_child(Node{}, Text{.value = notice.text,
                                      .font_size = 16.0f,
                                      .color = palette::primary_text(),
                                      .max_lines = server_text_max_lines});
    }
}

void UiPlugin::build(engine::app::App& app) const {
    app.add_systems(engine::app::Stage::Startup,
                    engine::app::system(spawn_notice_list, "spawn_notice_list"));
    app.add_systems(
        engine::app::Stage::Update,
        engine::app::group(engine::app::system(update_button_colors, "update_button_colors"),
                           engine::app::system(rebuild_notice_list, "rebuild_notice_list")));
}

}  // namespace harrowfen_client::ui
