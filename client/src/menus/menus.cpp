/*
 * Wires the menu screens into the app. Entering a screen runs the systems that spawn it, and while
 * it is up Update systems follow the keyboard, the scroll position and changes to Session.
 * Activated buttons go to one observer, handle_button_action, whichever screen they are on.
 */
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
    if (const auto input = ctx.world.single<NameInput>()) {
        ctx.required_resource_mut<engine::ui::InputFocus>().set(*input);
    }
}

void submit_on_enter(SystemContext& ctx) {
    const auto& keys = ctx.required_resource<engine::window::ButtonInput<engine::window::Key>>();
    if (!keys.just_pressed(engine::window::Key::Enter)) {
        return;
    }
    // Enter activates the button entity itself, so the key takes the button's own path to the
    // observer; returning at the first match keeps one press to one activation.
    for (auto [e, action] : ctx.world.view<ui::ButtonAction>()) {
        if (action.is<ui::ButtonAction::EnterHideout>()) {
            engine::ui::activate(ctx.commands, e);
            return;
        }
    }
}

void update_connection_status_text(SystemContext& ctx) {
    const auto& session = ctx.required_resource<Session>();
    if (!ctx.changed<Session>()) {
        return;
    }
    const auto e = ctx.world.single<ConnectionStatusText, engine::ui::Text>();
    if (!e) {
        // The changed status has not been shown when its text is missing, so this run is marked as
        // skipped instead of just returning as an unchanged Session does.
        ctx.skip_run();
        return;
    }
    ctx.world.required_get<engine::ui::Text>(*e).value = shown_status(session);
}

namespace {

// A registration of build_party_panel with its own memory of the party it last showed.
auto party_panel_system() {
    // The lambda is mutable because build_party_panel writes the party and stamp it showed back
    // into `shown`. The registration for entering the Hideout and the one in Update do not share
    // that memory, so one may rebuild a card the other has just built; a panel without children is
    // filled whatever the memory says.
    return engine::app::system(
        [shown = ShownParty{}](SystemContext& ctx) mutable { build_party_panel(ctx, shown); },
        "build_party_panel");
}

}  // namespace

void MenusPlugin::build(engine::app::App& app) const {
    using engine::app::chain;
    using engine::app::group;
    using engine::app::in_state;
    using engine::app::on_enter;
    using engine::app::system;
    app.add_observer<engine::ui::Activate>(handle_button_action);
    app.add_systems(on_enter(Screen::Login), chain(system(spawn_login_screen, "spawn_login_screen"),
                                                   system(focus_name_input, "focus_name_input")));
    app.add_systems(on_enter(Screen::Connecting),
                    system(spawn_connecting_screen, "spawn_connecting_screen"));
    // The order matters: both panel builders look up entities that spawn_hideout_screen creates,
    // and return without building anything when they find none.
    app.add_systems(on_enter(Screen::Hideout),
                    chain(system(spawn_hideout_screen, "spawn_hideout_screen"),
                          party_panel_system(), system(spawn_stash_panels, "spawn_stash_panels")));
    app.add_systems(on_enter(Screen::RaidSummary),
                    system(spawn_raid_summary_screen, "spawn_raid_summary_screen"));
    app.add_systems(on_enter(Screen::Disconnected),
                    system(spawn_disconnected_screen, "spawn_disconnected_screen"));
    app.add_systems(engine::app::Stage::Update,
                    system(submit_on_enter, "submit_on_enter").run_if(in_state(Screen::Login)));
    app.add_systems(engine::app::Stage::Update,
                    system(update_connection_status_text, "update_connection_status_text")
                        .run_if(in_state(Screen::Connecting)));
    // Before the panels are rebuilt, so that buttons it adds to a list being replaced go with it.
    app.add_systems(engine::app::Stage::Update,
                    group(system(show_items_in_view, "show_items_in_view"),
                          system(show_members_in_view, "show_members_in_view"))
                        .run_if(in_state(Screen::Hideout)));
    // A changed Session rebuilds both inventory cards, which also fills them in when the profile
    // arrives after the screen opened. The party card is further spared while its party stays
    // equal. Scrolling need not touch Session, so the group above runs without this condition.
    app.add_systems(engine::app::Stage::Update,
                    group(party_panel_system(), system(spawn_stash_panels, "spawn_stash_panels"))
                        .run_if(in_state(Screen::Hideout))
                        .run_if(engine::app::resource_changed<Session>()));
}

}  // namespace harrowfen_client::menus
