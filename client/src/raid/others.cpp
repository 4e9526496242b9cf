/*
 * Keeps one body per listed zombie and teammate and eases it toward the latest snapshot.
 * SyncOthers runs one pass for each kind of record: it spawns a root for a new id, rewrites the
 * Smoothed targets of an existing body, and queues the despawn of bodies whose id is no longer
 * listed. Chained after it, smooth_others moves every root's Transform toward those targets, also
 * in frames without a new snapshot. The id maps in Visuals carry the bodies from one sync to the
 * next and are emptied when a raid is joined. The start-up system must have inserted VisualAssets
 * before the first sync that holds a snapshot.
 */
#include "raid/others.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

#include <glm/gtc/quaternion.hpp>

#include "engine/draw/assets.hpp"
#include "engine/draw/color.hpp"
#include "engine/log/log.hpp"
#include "engine/scene/finite.hpp"
#include "engine/scene/transform.hpp"
#include "harrowfen/protocol.hpp"
#include "palette.hpp"
#include "raid/player.hpp"
#include "raid/raid.hpp"
#include "session.hpp"

namespace harrowfen_client::raid::others {

using engine::draw::Handle;
using engine::ecs::Entity;
using engine::render::StandardMaterial;
using engine::scene::Transform;

namespace {

constexpr float pi = 3.1415927f;
constexpr float capsule_radius = 0.32f;
constexpr float capsule_half_length = 0.53f;
constexpr glm::vec3 visor_half_extents{0.18f, 0.06f, 0.10f};
// The height equals capsule_half_length + capsule_radius (0.53 + 0.32), so that the capsule stands
// on the root's origin, which is the feet. Change these three together.
constexpr glm::vec3 body_part_offset{0.0f, 0.85f, 0.0f};
// The visor marks the front, so a body at yaw 0 looks along -z.
constexpr glm::vec3 visor_offset{0.0f, 1.5f, -0.25f};

// The components are given as w, x, y, z, and a turn about +y uses the half angle: a yaw of pi
// gives about (0, 0, 1, 0).
glm::quat yaw_rotation(float yaw) {
    return {std::cos(yaw * 0.5f), 0.0f, std::sin(yaw * 0.5f), 0.0f};
}

StandardMaterial matte(engine::draw::Color color) {
    return StandardMaterial{.base_color = color, .perceptual_roughness = 0.9f};
}

// A body worth updating: it was spawned (its components are applied) and not torn down.
bool body_exists(const engine::ecs::World& world, Entity e) {
    // A body needs both its Smoothed and at least one child. The second test is also what lets the
    // zombie pass take the front child without checking for an empty list.
    return world.get<Smoothed>(e) != nullptr && !world.children_of(e).empty();
}

struct Placement {
    glm::vec3 position;
    float yaw;
};

std::optional<Placement> zombie_placement(const harrowfen_shared::ZombieSnapshot& z) {
    if (!engine::scene::finite({z.x, z.z, z.yaw})) {
        return std::nullopt;
    }
    // The record has no height, so zombies stand at y = 0. The added half turn makes a zombie with
    // yaw 0 show its visor toward +z, where a teammate with yaw 0 looks along -z.
    return Placement{{z.x, 0.0f, z.z}, z.yaw + pi};
}

std::optional<Placement> teammate_placement(const harrowfen_shared::TeammateTransform& t) {
    // Teammate positions are body centres while roots are placed by their feet: a centre at y =
    // 0.85 puts the feet at 0.
    const glm::vec3 feet{t.position.x, t.position.y - player::centre_above_feet, t.position.z};
    if (!engine::scene::finite(feet) || !std::isfinite(t.yaw)) {
        return std::nullopt;
    }
    return Placement{feet, t.yaw};
}

float height_scale_of(harrowfen_shared::MovementPose pose) {
    using harrowfen_shared::MovementPose;
    // The scale applies to the root, whose origin is at the feet, so a lowered body shrinks toward
    // the ground: its middle goes from 0.85 to 0.51 m. Every other pose, Airborne included, keeps
    // the full height.
    return pose == MovementPose::Crouching || pose == MovementPose::Sliding ? crouched_height_scale
                                                                            : 1.0f;
}

// What handling one record did.
struct Handled {
    bool refused = false;                       // its numbers are not finite: nothing was done
    Entity spawned = engine::ecs::null_entity;  // the new body, when one was spawned
};

// One pass over one kind of record. `visit(record, existing body or nullopt)` updates the body
// or spawns one; ids whose last record `visit` refuses are still counted as listed, so their
// bodies stay. Returns the number of refused records.
template <class Record, class IdOf, class Visit>
std::size_t sync_pass(engine::app::SystemContext& ctx, const std::vector<Record>& records,
                      std::unordered_map<std::uint32_t, Entity>& bodies, IdOf id_of, Visit visit,
                      std::unordered_map<std::uint32_t, std::size_t>& last_index,
                      std::unordered_set<std::uint32_t>& seen) {
    // Both passes share these two containers, so each must start by emptying them; otherwise a
    // zombie id could stand in for an equal teammate id.
    last_index.clear();
    seen.clear();
    for (std::size_t i = 0; i < records.size(); ++i) {
        // Later records overwrite earlier ones. For the ids 7, 9, 7 this leaves 7 -> 2 and 9 -> 1,
        // so the loop below skips index 0 and handles 1 and 2.
        last_index[id_of(records[i])] = i;
    }
    std::size_t skipped = 0;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const std::uint32_t id = id_of(records[i]);
        if (last_index[id] != i) {
            continue;  // a later record of the same id holds
        }
        seen.insert(id);
        const auto entry = bodies.find(id);
        std::optional<Entity> existing;
        // An entry whose body is gone leaves `existing` empty, so `visit` spawns a new body, and
        // its root then replaces the old one in the map.
        if (entry != bodies.end() && body_exists(ctx.world, entry->second)) {
            existing = entry->second;
        }
        const Handled result = visit(records[i], existing);
        if (result.refused) {
            ++skipped;
        } else if (!result.spawned.is_null()) {
            bodies[id] = result.spawned;
        }
    }
    // The predicate also queues the despawn, so an entry leaves the map and its body leaves the
    // world together. An empty record list removes every body of this kind.
    std::erase_if(bodies, [&](const auto& entry) {
        if (seen.contains(entry.first)) {
            return false;
        }
        ctx.commands.entity(entry.second).despawn();
        return true;
    });
    return skipped;
}

}  // namespace

// Every body refers to these shared handles. A zombie therefore changes its look by switching to
// another material handle; editing a material itself would recolour every body that uses it.
void setup_other_visuals(engine::app::SystemContext& ctx) {
    auto& meshes = ctx.required_resource_mut<engine::draw::Assets<engine::render::Mesh>>();
    auto& materials = ctx.required_resource_mut<engine::draw::Assets<StandardMaterial>>();
    ctx.commands.insert_resource(VisualAssets{
        .body_mesh = meshes.add(engine::render::Mesh::capsule(capsule_radius, capsule_half_length)),
        .visor_mesh = meshes.add(engine::render::Mesh::cuboid(visor_half_extents)),
        .zombie_material = materials.add(matte(palette::zombie())),
        .flagged_zombie_material = materials.add(matte(palette::flagged_zombie())),
        .teammate_material = materials.add(matte(palette::teammate())),
        .visor_material = materials.add(matte(palette::visor()))});
}

void clear_others(engine::app::SystemContext& ctx) {
    // Both maps are dropped without queuing a despawn. The next sync finds no entries and spawns
    // every listed id anew.
    ctx.required_resource_mut<Visuals>() = Visuals{};
}

Entity spawn_other(engine::ecs::Commands& commands, const VisualAssets& assets,
                   Handle<StandardMaterial> material, glm::vec3 position, float yaw) {
    // The Transform starts exactly on its Smoothed target, so a new body appears in place and does
    // not glide in from somewhere else.
    auto root = commands.spawn(Transform{position, yaw_rotation(yaw), glm::vec3(1.0f)},
                               Smoothed{position, yaw, 1.0f}, RaidEntity{});
    // This part has to stay the first child, because the zombie pass changes the material of the
    // front child when the state flag flips.
    root.spawn_child(Transform::from_translation(body_part_offset),
                     engine::render::Mesh3d{assets.body_mesh},
                     engine::render::MeshMaterial3d{material});
    root.spawn_child(Transform::from_translation(visor_offset),
                     engine::render::Mesh3d{assets.visor_mesh},
                     engine::render::MeshMaterial3d{assets.visor_material});
    return root.id();
}

void SyncOthers::operator()(engine::app::SystemContext& ctx) {
    static const auto log = engine::log::logger("harrowfen_client::raid::others");
    engine::ecs::World& w = ctx.world;
    const auto& latest = ctx.required_resource<session::LatestSnapshot>();
    // Before the first snapshot there is nothing to compare with, so existing bodies are left
    // alone; a snapshot with empty lists, in contrast, removes them.
    if (!latest.snapshot) {
        return;
    }
    const auto& assets = ctx.required_resource<VisualAssets>();
    const harrowfen_shared::RaidSnapshot& snapshot = *latest.snapshot;
    Visuals& visuals = ctx.required_resource_mut<Visuals>();

    const std::size_t bad_zombies = sync_pass(
        ctx, snapshot.zombies, visuals.zombies, [](const auto& z) { return z.zombie_id; },
        [&](const harrowfen_shared::ZombieSnapshot& z, std::optional<Entity> body) -> Handled {
            const auto place = zombie_placement(z);
            if (!place) {
                return Handled{.refused = true};
            }
            const auto material =
                z.state_flag ? assets.flagged_zombie_material : assets.zombie_material;
            if (!body) {
                const Entity e =
                    spawn_other(ctx.commands, assets, material, place->position, place->yaw);
                // Records which material the body was given, so that a later sync can tell whether
                // the flag has changed.
                ctx.commands.entity(e).insert(ZombieVisual{z.state_flag});
                return Handled{.spawned = e};
            }
            // Only the targets are written here; smooth_others alone moves the Transform of an
            // existing body, so a new snapshot causes no jump.
            Smoothed& smoothed = w.required_get<Smoothed>(*body);
            smoothed.target_position = place->position;
            smoothed.target_yaw = place->yaw;
            auto* visual = w.get<ZombieVisual>(*body);
            // The material is touched only when the flag differs from the one shown, not at every
            // snapshot.
            if (visual != nullptr && visual->state_flag != z.state_flag) {
                visual->state_flag = z.state_flag;
                const Entity part = w.children_of(*body).front();
                if (auto* m = w.get<engine::render::MeshMaterial3d>(part)) {
                    m->material = material;
                }
            }
            return Handled{};
        },
        last_index_, seen_);

    const std::size_t bad_teammates = sync_pass(
        ctx, snapshot.teammates, visuals.teammates, [](const auto& t) { return t.player_id; },
        [&](const harrowfen_shared::TeammateTransform& t, std::optional<Entity> body) -> Handled {
            const auto place = teammate_placement(t);
            if (!place) {
                return Handled{.refused = true};
            }
            if (!body) {
                return Handled{.spawned =
                                   spawn_other(ctx.commands, assets, assets.teammate_material,
                                               place->position, place->yaw)};
            }
            Smoothed& smoothed = w.required_get<Smoothed>(*body);
            smoothed.target_position = place->position;
            smoothed.target_yaw = place->yaw;
            smoothed.target_height_scale = height_scale_of(t.pose);
            return Handled{};
        },
        last_index_, seen_);

    // One warning sums up both passes, so a snapshot with many bad records logs a single line.
    if (bad_zombies + bad_teammates > 0) {
        log->warn(
            "snapshot: skipped {} zombie and {} teammate records with a position or yaw "
            "that is not a number",
            bad_zombies, bad_teammates);
    }
}

void smooth_others(engine::app::SystemContext& ctx) {
    // The share of the remaining way covered in this frame: at dt = 0.02 s it is 0.2, and from 0.1
    // s upward it is 1, which lands on the target. Without the cap a long frame would overshoot.
    const float t = std::min(smoothing_rate * ctx.time().delta_secs(), 1.0f);
    for (auto [e, smoothed, transform] : ctx.world.view<Smoothed, Transform>()) {
        transform.translation += (smoothed.target_position - transform.translation) * t;

        // Along the shorter arc, so a body never spins the long way round.
        transform.rotation =
            glm::normalize(glm::slerp(transform.rotation, yaw_rotation(smoothed.target_yaw), t));

        // Only the height is eased; width and depth are held at 1.
        transform.scale = {
            1.0f, transform.scale.y + (smoothed.target_height_scale - transform.scale.y) * t, 1.0f};
    }
}

engine::app::Condition snapshot_or_raid_changed() {
    return engine::app::Condition{[](const engine::ecs::World& w, engine::ecs::Tick last) {
        // A missing resource counts as unchanged. The raid is judged by its added tick, so writing
        // into an ActiveRaid that is already there does not cause a sync.
        const auto snapshot = w.resource_changed_tick<session::LatestSnapshot>();
        const auto raid = w.resource_added_tick<session::ActiveRaid>();
        return (snapshot && *snapshot > last) || (raid && *raid > last);
    }};
}

void OthersPlugin::build(engine::app::App& app) const {
    using engine::app::Stage;
    using engine::app::system;
    app.insert_resource(Visuals{});
    app.add_systems(Stage::Startup, system(setup_other_visuals, "setup_other_visuals"));
    app.add_systems(Stage::Update, system(clear_others, "clear_others").in_set(RaidSet::Clear));
    // The order lets new targets take effect in the frame they arrive. The change condition is on
    // the sync alone; smoothing needs every frame on the Raid screen.
    app.add_systems(
        Stage::Update,
        engine::app::chain(system(SyncOthers{}, "sync_others").run_if(snapshot_or_raid_changed()),
                           system(smooth_others, "smooth_others"))
            .run_if(engine::app::in_state(session::Screen::Raid)));
}

}  // namespace harrowfen_client::raid::others
