/*
 * Ties the raid's parts to the life of a raid. Joining one runs the Clear set and then the Spawn
 * set, into which the plugins put their own systems; entering and leaving the Raid screen handles
 * the cursor and the final teardown.
 */
#include "raid/raid.hpp"

#include "movement/cursor.hpp"
#include "raid/hud.hpp"
#include "raid/others.hpp"
#include "raid/player.hpp"
#include "raid/world.hpp"
#include "session.hpp"

namespace harrowfen_client::raid {

using engine::app::Stage;
using engine::app::system;
using session::Screen;

void despawn_raid_entities(engine::app::SystemContext& ctx) {
    // Queued, so the view is not disturbed while it is walked.
    for (auto [e, marker] : ctx.world.view<RaidEntity>()) {
        ctx.commands.entity(e).despawn();
    }
}

engine::app::Condition raid_just_joined() {
    return engine::app::resource_added<session::ActiveRaid>();
}

void RaidPlugin::build(engine::app::App& app) const {
    // The condition sits on the chained pair, so both sets share one answer. The plugins added
    // below rely on this order being registered first.
    app.add_systems(Stage::Update, engine::app::chain(engine::app::set(RaidSet::Clear),
                                                      engine::app::set(RaidSet::Spawn))
                                       .run_if(raid_just_joined()));
    app.add_systems(Stage::Update,
                    system(despawn_raid_entities, "despawn_raid_entities").in_set(RaidSet::Clear));
    app.add_plugin(world::WorldPlugin{});
    app.add_plugin(player::PlayerPlugin{});
    app.add_plugin(others::OthersPlugin{});
    app.add_plugin(hud::HudPlugin{});
    app.add_systems(engine::app::on_enter(Screen::Raid),
                    system(movement::grab_cursor, "grab_cursor"));
    // The same teardown also runs in RaidSet::Clear: that one covers a raid replaced by another,
    // this one covers leaving the screen without a new raid.
    app.add_systems(engine::app::on_exit(Screen::Raid),
                    system(despawn_raid_entities, "despawn_raid_entities"));
    app.add_systems(engine::app::on_exit(Screen::Raid),
                    system(movement::release_cursor, "release_cursor"));
    app.add_systems(Stage::Update, system(movement::toggle_cursor_grab, "toggle_cursor_grab")
                                       .run_if(engine::app::in_state(Screen::Raid)));
}

}  // namespace harrowfen_client::raid
