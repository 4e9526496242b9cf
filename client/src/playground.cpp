/*
 * Runs a course for trying out movement, either offline on its own screen or on top of a raid that
 * uses the same map. Entering the offline screen queues the map, one body and the texts, and
 * changes the fog, which leaving sets back. While either form is showing, one system samples the
 * body's speed into SpeedHistory and rewrites the texts, and another puts the body back at its
 * start. That start is the PlaygroundSpawn left by the offline setup or, in a raid, the spawn held
 * in ActiveRaid.
 */
#include "playground.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "cameras.hpp"
#include "engine/log/log.hpp"
#include "engine/render/camera.hpp"
#include "engine/scene/transform.hpp"
#include "engine/ui/node.hpp"
#include "engine/window/input.hpp"
#include "engine/window/window.hpp"
#include "harrowfen/map_layout.hpp"
#include "map_render.hpp"
#include "movement/character.hpp"
#include "movement/cursor.hpp"
#include "movement/tuning.hpp"
#include "movement/tuning_plugin.hpp"
#include "palette.hpp"
#include "raid/raid.hpp"
#include "session.hpp"

namespace harrowfen_client::playground {

using engine::app::StateScoped;
using movement::Character;
using session::Screen;

// Fixed text that is never rebuilt from the key bindings: the R it names is the key tested in
// reset_player_position, so a change to one needs a change to the other.
const std::string_view PLAYGROUND_HELP =
    "WASD move   Shift sprint   Space jump\nC crouch (hold)\nCrouch while sprinting, or on a hill: "
    "slide\n"
    "Jump into a wall holding W: climb\nJump while climbing: kick off\nF5 reload tuning   R reset  "
    " Esc free "
    "mouse\n\nAhead: ledges 0.5-2.3 m, walls 2.5-7 m\nLeft: ramps 10-40 deg, gap jumps 2-8 "
    "m\nRight: pillars, "
    "slide hill (stairs)\nBehind: low tunnel, wall-kick shaft\nGreen pad (right, behind): leave a "
    "hosted session";

namespace {

constexpr float spawn_centre_height = 0.85f;  // the server's spawn point is the body centre

// The world camera's fog, which the client spawns at start-up; none when there is not exactly
// one, and then the fog is left as it is, with a warning.
engine::render::DistanceFog* world_fog(engine::ecs::World& world, std::string_view what) {
    if (const auto fog = world.single<engine::render::DistanceFog>()) {
        return &world.required_get<engine::render::DistanceFog>(*fog);
    }
    engine::log::logger("harrowfen_client::playground")
        ->warn("no single fogged camera: {} leaves the fog as it is", what);
    return nullptr;
}

// `speed` matters only on the ground. The 0.05 limit matches the one decimal of speed_text, so a
// body at 0.04 m/s reads "idle" beside "0.0 m/s". The last branch takes every state not named
// above it, so a state added to the variant would read "mantle" until it gets a branch. The words
// are literals, so DetailsInput can hold them as views.
const char* state_word(const Character& body, float speed) {
    return std::visit(
        [speed](const auto& state) -> const char* {
            using S = std::decay_t<decltype(state)>;
            if constexpr (std::is_same_v<S, movement::Grounded>) {
                return speed < 0.05f ? "idle" : "ground";
            } else if constexpr (std::is_same_v<S, movement::Sliding>) {
                return "slide";
            } else if constexpr (std::is_same_v<S, movement::Airborne>) {
                return "air";
            } else if constexpr (std::is_same_v<S, movement::WallClimbing>) {
                return "wall climb";
            } else {
                return "mantle";
            }
        },
        body.state);
}

}  // namespace

bool on_playground_map(const engine::ecs::World& world) {
    const auto* raid = world.resource<session::ActiveRaid>();
    return raid != nullptr && raid->layout.kind == harrowfen_shared::MapKind::Playground;
}

bool in_playground(const engine::ecs::World& world) {
    const auto screen = engine::app::current_state<Screen>(world);
    if (screen == Screen::Playground) {
        return true;
    }
    // Both tests are needed: an ActiveRaid on this map doesn't count until the Raid screen is the
    // current one.
    return screen == Screen::Raid && on_playground_map(world);
}

void spawn_playground_texts(engine::ecs::Commands& commands,
                            const std::function<void(engine::ecs::EntityCommands&)>& mark,
                            float top) {
    using namespace engine::ui;
    auto root = commands.spawn(Node{
        .position_type = PositionType::Absolute, .width = percent(100), .height = percent(100)});
    // `mark` sees the root alone, before its children are added. Callers use it to tag the tree
    // with what it belongs to: the Playground screen or the raid.
    mark(root);
    auto text = [](float size, engine::draw::Color color, std::string value) {
        return Text{.value = std::move(value), .font_size = size, .color = color};
    };
    // The speed and details texts start empty and carry a PlaygroundText, by which
    // update_playground_text finds them each frame. The help text has no such tag and so stays as
    // spawned.
    root.spawn_child(Node{.position_type = PositionType::Absolute, .left = px(16), .top = px(top)},
                     text(34, palette::title(), ""), PlaygroundText::Speed);
    root.spawn_child(
        // Narrower than the window, so a long tuning status wraps before the help column.
        Node{.position_type = PositionType::Absolute,
             .width = percent(60),
             .left = px(16),
             .top = px(top + 44)},
        text(16, palette::primary_text(), ""), PlaygroundText::Details);
    root.spawn_child(Node{.position_type = PositionType::Absolute, .right = px(16), .top = px(top)},
                     text(14, palette::secondary(), std::string(PLAYGROUND_HELP)));
}

std::string speed_text(float speed) {
    return fmt::format("{:.1f} m/s", speed);
}

// A grounded, sprinting body could read "ground, standing, sprinting", then "top 7.2 m/s (last 3
// s)   height 1.00 m   vertical +0.0 m/s", then the tuning status on a line of its own. The
// vertical speed shows its sign in both directions, which tells rising from falling.
std::string details_text(const DetailsInput& in) {
    std::string text = fmt::format(
        "{}, {}{}\ntop {:.1f} m/s (last {:.0f} s)   height {:.2f} m   vertical {:+.1f} m/s\n{}",
        in.state_word, in.crouched ? "crouched" : "standing", in.sprinting ? ", sprinting" : "",
        in.top_speed, SPEED_WINDOW, in.height, in.vertical_speed, in.tuning_status);
    if (in.cursor_free) {
        text += "\n\nClick to take the mouse";
    }
    return text;
}

// Needs the MovementTuning resource to exist, as the body is made from it. The map, the body and
// the text root share one StateScoped tag; the spawn point is a resource and carries none.
void setup_playground(engine::app::SystemContext& ctx) {
    engine::ecs::World& w = ctx.world;
    const auto& tuning = ctx.required_resource<movement::MovementTuning>();
    const harrowfen_shared::MapLayout layout = harrowfen_shared::MapLayout::playground();
    const StateScoped<Screen> scoped{Screen::Playground};
    map_render::spawn_map_layout(ctx.commands, map_render::asset_stores_of(w), layout, scoped);
    // Without its one fog the course is still built, as a raid's map is: a playground in the
    // wrong fog beats an empty screen.
    if (auto* fog = world_fog(w, "the playground")) {
        // Changes the fog of a camera that this screen doesn't own, so restore_raid_fog has to run
        // on the way out.
        fog->falloff.density = offline_fog_density;
    }

    // The body starts at the mean of the layout's spawn points, on x and z only: points at x = -2,
    // 0 and 5 give x = 1. Their heights are ignored and y stays 0.
    glm::vec3 spawn{0.0f};
    for (const auto& p : layout.spawn_points) {
        spawn.x += p.x;
        spawn.z += p.z;
    }
    // At least 1, so a layout without spawn points gives the origin instead of a division by zero.
    const float count = static_cast<float>(std::max<std::size_t>(layout.spawn_points.size(), 1));
    spawn.x /= count;
    spawn.z /= count;
    // Kept for reset_player_position, which sends the body back to this same point.
    ctx.commands.insert_resource(PlaygroundSpawn{spawn});
    ctx.commands.spawn(Character::spawned(spawn, 0.0f, tuning),
                       engine::scene::Transform::from_translation(spawn), scoped);
    spawn_playground_texts(
        ctx.commands, [&scoped](engine::ecs::EntityCommands& e) { e.insert(scoped); },
        offline_texts_top);
}

void update_playground_text(engine::app::SystemContext& ctx) {
    engine::ecs::World& w = ctx.world;
    const auto body_entity = w.single<Character>();
    // With no single body, or no window, nothing is sampled and the texts keep their last values.
    if (!body_entity || engine::window::primary_window(w) == nullptr) {
        return;
    }
    const Character& body = w.required_get<Character>(*body_entity);
    // Height is left out, so a straight fall counts as 0; 3 m/s along x with 4 m/s along z gives
    // 5.
    const float speed =
        std::sqrt(body.velocity.x * body.velocity.x + body.velocity.z * body.velocity.z);
    const float now = static_cast<float>(ctx.time().elapsed_secs());
    auto& history = ctx.required_resource_mut<SpeedHistory>().samples;
    history.emplace_back(now, speed);
    // Dropping old samples after adding the new one means that the history is never empty here and
    // the top speed is never below the current one. At 10 s on the clock a sample from 7 s still
    // counts, and one from 6.9 s goes.
    std::erase_if(history, [now](const auto& sample) { return now - sample.first > SPEED_WINDOW; });
    float top = 0.0f;
    for (const auto& sample : history) {
        top = std::max(top, sample.second);
    }
    const std::string speed_line = speed_text(speed);
    const std::string details = details_text(
        DetailsInput{.state_word = state_word(body, speed),
                     .crouched = body.crouched,
                     .sprinting = body.sprinting,
                     .top_speed = top,
                     .height = body.position.y,
                     // A resting body reads +0.0, not -0.0.
                     .vertical_speed = body.velocity.y + 0.0f,
                     .tuning_status = ctx.required_resource<movement::TuningSource>().status,
                     .cursor_free = !movement::cursor_captured(w)});
    // Both strings are built before the loop, so each tagged text only takes a copy of its own.
    for (auto [e, kind, text] : w.view<PlaygroundText, engine::ui::Text>()) {
        text.value = kind == PlaygroundText::Speed ? speed_line : details;
    }
}

// Acts on a press of R or once the body is below FALL_RESET_HEIGHT. It picks a target first and
// replaces the body last, so every early return leaves the body untouched.
void reset_player_position(engine::app::SystemContext& ctx) {
    engine::ecs::World& w = ctx.world;
    const auto body_entity = w.single<Character>();
    if (!body_entity) {
        return;
    }
    Character& body = w.required_get<Character>(*body_entity);
    const bool pressed =
        ctx.required_resource<engine::window::ButtonInput<engine::window::Key>>().just_pressed(
            engine::window::Key::KeyR);
    if (!pressed && !(body.position.y < FALL_RESET_HEIGHT)) {
        return;
    }
    glm::vec3 target;
    float yaw = 0.0f;
    const auto* raid = ctx.resource<session::ActiveRaid>();
    const auto* spawn = ctx.resource<PlaygroundSpawn>();
    // The raid comes first because PlaygroundSpawn may be left over from an earlier offline visit,
    // and a hosted playground would otherwise reset to that point.
    if (engine::app::current_state<Screen>(w) == Screen::Raid && raid != nullptr) {
        // The raid stores the body's centre while Character is placed by its feet, so a centre at
        // 0.85 m becomes a target at 0.
        target = {raid->spawn_position.x, raid->spawn_position.y - spawn_centre_height,
                  raid->spawn_position.z};
        yaw = raid->spawn_yaw;
    } else if (spawn != nullptr) {
        target = spawn->point;
    } else {
        return;
    }
    // A fresh body at the target, while the view carries on from where it was: the camera's eye
    // height, field of view, roll and landing dip, and a landing it has not taken yet. The
    // tuning only gives the view fields, so any tuning serves.
    Character reset = Character::spawned(target, yaw, movement::built_in_tuning());
    // Whatever isn't copied here restarts as Character::spawned sets it. A view field added to
    // Character has to join this list, or the camera would jump on a reset.
    reset.eye_height = body.eye_height;
    reset.fov_degrees = body.fov_degrees;
    reset.roll = body.roll;
    reset.landing_dip = body.landing_dip;
    reset.landing_dip_target = body.landing_dip_target;
    reset.landing_impact = body.landing_impact;
    // Overwrites the component in place, so the entity and its other components stay.
    body = reset;
}

// Undoes the density set by setup_playground; the two belong together on entering and leaving the
// screen.
void restore_raid_fog(engine::app::SystemContext& ctx) {
    if (auto* fog = world_fog(ctx.world, "leaving the playground")) {
        fog->falloff.density = cameras::start_fog_density;
    }
}

// Queues the texts alone: the map and the body are not made here. They carry RaidEntity in place
// of the screen's tag.
void spawn_hosted_playground_ui(engine::app::SystemContext& ctx) {
    spawn_playground_texts(
        ctx.commands, [](engine::ecs::EntityCommands& e) { e.insert(raid::RaidEntity{}); },
        hosted_texts_top);
}

void PlaygroundPlugin::build(engine::app::App& app) const {
    using engine::app::condition;
    using engine::app::in_state;
    using engine::app::on_enter;
    using engine::app::on_exit;
    using engine::app::Stage;
    using engine::app::system;
    // update_playground_text requires this resource, so it is added once here and not on entering
    // a screen.
    app.init_resource<SpeedHistory>();
    app.add_systems(on_enter(Screen::Playground), system(setup_playground, "setup_playground"));
    app.add_systems(on_enter(Screen::Playground), system(movement::grab_cursor, "grab_cursor"));
    app.add_systems(on_exit(Screen::Playground),
                    system(movement::release_cursor, "release_cursor"));
    app.add_systems(on_exit(Screen::Playground), system(restore_raid_fog, "restore_raid_fog"));
    // Limited to the offline screen, unlike the group below, whose condition also holds in a
    // hosted playground.
    app.add_systems(Stage::Update, system(movement::toggle_cursor_grab, "toggle_cursor_grab")
                                       .run_if(in_state(Screen::Playground)));
    app.add_systems(Stage::Update,
                    engine::app::group(system(reset_player_position, "reset_player_position"),
                                       system(update_playground_text, "update_playground_text"))
                        .run_if(condition(in_playground)));
    app.add_systems(Stage::Update, system(spawn_hosted_playground_ui, "spawn_hosted_playground_ui")
                                       .in_set(raid::RaidSet::Spawn)
                                       .run_if(condition(on_playground_map)));
}

}  // namespace harrowfen_client::playground
