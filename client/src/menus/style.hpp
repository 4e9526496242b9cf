// The look all menu screens share: menu texts in the palette's colours, the screen root and the
// text-input style.
#pragma once

#include <cstddef>
#include <string>

#include "engine/draw/color.hpp"
#include "engine/ecs/commands.hpp"
#include "engine/ui/node.hpp"
#include "engine/ui/widgets.hpp"
#include "palette.hpp"
#include "session.hpp"

namespace harrowfen_client::menus {

// A menu text in the default font at weight 400.
engine::ui::Text menu_text(std::string value, float size, engine::draw::Color color);
// The same on one line, cut with "…" to the width it is given: for names and codes from the
// server, which must not push the controls beside them away.
engine::ui::Text menu_line(std::string value, float size, engine::draw::Color color);
// Spawns `text` as a text node under `parent`.
engine::ecs::EntityCommands spawn_text(engine::ecs::EntityCommands& parent, engine::ui::Text text);

// Spawns a menu screen's root: the whole window, a centred column with 14 px between children,
// despawned with its tree when `screen` is left.
engine::ecs::EntityCommands spawn_screen_root(engine::ecs::Commands& commands,
                                              session::Screen screen);

// The card of the hideout's panels: a column with 16 px padding, 10 px between children,
// 6 px corners.
engine::ui::Node card_node();
// Spawns a card laid out by `node` on the card background under `parent`.
engine::ecs::EntityCommands spawn_card(engine::ecs::EntityCommands& parent, engine::ui::Node node);

// A single-line text input in the menu style, holding `value`, taking at most `max_chars`.
struct TextInputBundle {
    engine::ui::Node node;
    engine::ui::BackgroundColor background;
    engine::ui::TextInput input;
    engine::ui::TabIndex tab_index;
};
TextInputBundle text_input_bundle(std::string value, std::size_t max_chars);

}  // namespace harrowfen_client::menus
