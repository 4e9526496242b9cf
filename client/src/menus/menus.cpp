#include "menus/menus.hpp"

#include "engine/app/state.hpp"
#include "engine/ui/node.hpp"
#include "engine/ui/widgets.hpp"
#include "engine/window/input.hpp"
#include "session.hpp"
#include "ui.hpp"

namespace harrowfen_client::menus {

using engine::app::SystemContext;
using session::Screen;
using session::Session;

void focus_name_input(SystemContext& ctx) {
    const auto input = ctx.world.single<NameInput>();
    auto* focus = ctx.resource_mut<engine::ui::InputFocus>();
    if (input && focus != nullptr) {
        focus->set(*input);
    }
}

void submit_on_enter(SystemContext& ctx) {
    const auto* keys = ctx.resource<engine::window::ButtonInput<engine::window::Key>>();
    if (keys == nullptr || !keys->just_pressed(engine::window::Key::Enter)) {
        return;
    }
    for (auto [e, action] : ctx.world.view<ui::ButtonAction>()) {
        if (action.is<ui::ButtonAction::EnterHideout>()) {
            engine::ui::activate(ctx.commands, e);
            return;
        }
    }
}

void update_connection_status_text(SystemContext& ctx) {
    const auto* session = ctx.resource<Session>();
    if (session == nullptr || !ctx.changed<Session>()) {
        return;
    }
    if (const auto e = ctx.world.single<ConnectionStatusText, engine::ui::Text>()) {
        ctx.world.get<engine::ui::Text>(*e)->value = session->status;
    }
}

// The button-action handler and the Hideout screen join this plugin when they exist; until
// then their buttons do nothing.
void MenusPlugin::build(engine::app::App& app) const {
    using engine::app::chain;
    using engine::app::in_state;
    using engine::app::on_enter;
    using engine::app::system;
    app.add_systems(on_enter(Screen::Login), chain(system(spawn_login_screen, "spawn_login_screen"),
                                                   system(focus_name_input, "focus_name_input")));
    app.add_systems(on_enter(Screen::Connecting),
                    system(spawn_connecting_screen, "spawn_connecting_screen"));
    app.add_systems(on_enter(Screen::RaidSummary),
                    system(spawn_raid_summary_screen, "spawn_raid_summary_screen"));
    app.add_systems(on_enter(Screen::Disconnected),
                    system(spawn_disconnected_screen, "spawn_disconnected_screen"));
    app.add_systems(engine::app::Stage::Update,
                    system(submit_on_enter, "submit_on_enter").run_if(in_state(Screen::Login)));
    app.add_systems(engine::app::Stage::Update,
                    system(update_connection_status_text, "update_connection_status_text")
                        .run_if(in_state(Screen::Connecting)));
}

}  // namespace harrowfen_client::menus
