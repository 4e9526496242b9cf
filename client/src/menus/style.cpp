/*
 * Turns the palette's colours and a few fixed sizes into the nodes and texts that the menu screens
 * are built from. The functions keep no state: menu_line is menu_text with another fit, and
 * spawn_card takes its node from the caller, so one from card_node can be adjusted first. The
 * spawn functions return the new entity's commands, through which a caller adds further components
 * or children.
 */
#include "menus/style.hpp"

#include "engine/app/state.hpp"

namespace harrowfen_client::menus {

using engine::draw::Color;
using namespace engine::ui;

Text menu_text(std::string value, float size, Color color) {
    return Text{
        .value = std::move(value), .font_size = size, .color = color, .weight = font_weight_normal};
}

Text menu_line(std::string value, float size, Color color) {
    Text text = menu_text(std::move(value), size, color);
    // Only the fit differs, so a change to the base style in menu_text reaches these lines too.
    text.fit = TextFit::Ellipsis;
    return text;
}

engine::ecs::EntityCommands spawn_text(engine::ecs::EntityCommands& parent, Text text) {
    // The node keeps its defaults; the space between texts comes from the parent's row_gap.
    return parent.spawn_child(Node{}, std::move(text));
}

engine::ecs::EntityCommands spawn_screen_root(engine::ecs::Commands& commands,
                                              session::Screen screen) {
    // Only the root carries the screen scope, so whatever a screen spawns must hang below it to be
    // removed along with it.
    return commands.spawn(Node{.flex_direction = FlexDirection::Column,
                               .justify_content = JustifyContent::Center,
                               .align_items = AlignItems::Center,
                               .width = percent(100),
                               .height = percent(100),
                               .row_gap = px(14)},
                          BackgroundColor{palette::screen_background()},
                          engine::app::StateScoped<session::Screen>{screen});
}

Node card_node() {
    return Node{.flex_direction = FlexDirection::Column,
                .padding = Edges::all(px(16)),
                .row_gap = px(10),
                .corner_radius = 6.0f};
}

engine::ecs::EntityCommands spawn_card(engine::ecs::EntityCommands& parent, Node node) {
    return parent.spawn_child(node, BackgroundColor{palette::card_background()});
}

// The caret takes the lighter blue, the selection the deeper one, and selected text stays in
// the primary text colour so it reads on the blue.
TextInputBundle text_input_bundle(std::string value, std::size_t max_chars) {
    // The parts are returned unspawned so that the caller can add its own marker in the same
    // spawn, as the login screen does with NameInput.
    return TextInputBundle{
        .node =
            Node{.width = px(260), .padding = Edges::axes(px(10), px(8)), .corner_radius = 4.0f},
        .background = BackgroundColor{palette::input_background()},
        .input = TextInput{.value = std::move(value),
                           .max_chars = max_chars,
                           .font_size = 20.0f,
                           .text_color = palette::primary_text(),
                           .cursor = TextCursorStyle{.caret = palette::input_caret(),
                                                     .selection = palette::input_selection(),
                                                     .selected_text = palette::primary_text()}},
        .tab_index = TabIndex{0},
    };
}

}  // namespace harrowfen_client::menus
