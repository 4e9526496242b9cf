/*
 * Registers the movement systems: per-frame view work in Update, the body itself in FixedUpdate.
 * The PendingPresses resource carries jumps from the first to the second.
 */
#include "movement/movement_plugin.hpp"

#include "movement/camera.hpp"
#include "movement/controller.hpp"
#include "movement/hands.hpp"
#include "movement/tuning_plugin.hpp"

namespace harrowfen_client::movement {

void MovementPlugin::build(engine::app::App& app) const {
    app.add_plugin(TuningPlugin{tuning_path});
    app.set_fixed_rate(fixed_steps_per_second);
    app.insert_resource(PendingPresses{});
    app.add_systems(engine::app::Stage::Update,
                    engine::app::chain(engine::app::system(mouse_look, "mouse_look"),
                                       engine::app::system(camera_follow, "camera_follow"),
                                       engine::app::system(animate_hands, "animate_hands")));
    // Left out of the chain because animate_hands returns early while no rig exists, so neither
    // order of the two breaks it.
    app.add_systems(engine::app::Stage::Update,
                    engine::app::system(spawn_hands_rig, "spawn_hands_rig"));
    app.add_systems(engine::app::Stage::FixedUpdate,
                    engine::app::system(CharacterController{}, "character_controller"));
}

}  // namespace harrowfen_client::movement
