// The menu screens: the plugin that builds each screen's tree on entering it, and the small
// systems that focus the name input, submit the login with Enter and keep the connection
// status line current. Trees are tied to their screen and despawned when it is left.
#pragma once

#include <string>

#include "engine/app/app.hpp"
#include "harrowfen/protocol.hpp"

namespace harrowfen_client::menus {

// The name input of the Login screen.
struct NameInput {};
// The status line of the Connecting screen.
struct ConnectionStatusText {};

inline constexpr std::size_t name_max_chars = 20;

struct OutcomeTexts {
    const char* title;
    const char* text;
};
OutcomeTexts outcome_texts(harrowfen_shared::RaidOutcome outcome);

void spawn_login_screen(engine::app::SystemContext& ctx);
void spawn_connecting_screen(engine::app::SystemContext& ctx);
void spawn_disconnected_screen(engine::app::SystemContext& ctx);
void spawn_raid_summary_screen(engine::app::SystemContext& ctx);

// Gives the input focus to the one NameInput; with none or several, does nothing.
void focus_name_input(engine::app::SystemContext& ctx);
// On the frame Enter goes down, fires the activation of the first EnterHideout button.
void submit_on_enter(engine::app::SystemContext& ctx);
// When Session changed, copies its status into the one ConnectionStatusText.
void update_connection_status_text(engine::app::SystemContext& ctx);

struct MenusPlugin {
    void build(engine::app::App& app) const;
};

}  // namespace harrowfen_client::menus
