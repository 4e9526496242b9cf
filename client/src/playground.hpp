// The movement playground: the built-in course offline as its own screen, with live read-outs
// of speed, movement state and tuning status, and a reset on R or after a fall. The read-out
// and reset systems also serve a playground hosted by the server as a raid.
#pragma once

#include <functional>
#include <string_view>
#include <utility>
#include <vector>

#include <glm/vec3.hpp>

#include "engine/app/app.hpp"

namespace harrowfen_client::playground {

inline constexpr float SPEED_WINDOW = 3.0f;         // seconds
inline constexpr float FALL_RESET_HEIGHT = -30.0f;  // metres
inline constexpr float offline_fog_density = 0.006f;
inline constexpr float offline_texts_top = 12.0f;
// A hosted playground's read-outs sit this much lower, below the raid's status line.
inline constexpr float hosted_texts_top = 44.0f;
extern const std::string_view PLAYGROUND_HELP;

// (time on the frame clock, horizontal speed) pairs, oldest first.
struct SpeedHistory {
    std::vector<std::pair<float, float>> samples;
};

enum class PlaygroundText : std::uint8_t { Speed, Details };

// The offline playground's spawn and reset point for the feet; outlives the screen.
struct PlaygroundSpawn {
    glm::vec3 point{0.0f};
};

// Run conditions: a raid on the playground map is joined; the playground read-outs apply (the
// offline screen, or the Raid screen showing a playground-map raid).
bool on_playground_map(const engine::ecs::World& world);
bool in_playground(const engine::ecs::World& world);

// Queues the read-out tree with `mark` applied to its root and `top` as its offset T.
void spawn_playground_texts(engine::ecs::Commands& commands,
                            const std::function<void(engine::ecs::EntityCommands&)>& mark,
                            float top);

// What the details read-out shows.
struct DetailsInput {
    std::string_view state_word;
    bool crouched = false;
    bool sprinting = false;
    float top_speed = 0.0f;
    float height = 0.0f;
    float vertical_speed = 0.0f;
    std::string_view tuning_status;
    bool cursor_free = false;
};

// The read-out texts: the speed line and the details block.
std::string speed_text(float speed);
std::string details_text(const DetailsInput& input);

void setup_playground(engine::app::SystemContext& ctx);
void update_playground_text(engine::app::SystemContext& ctx);
void reset_player_position(engine::app::SystemContext& ctx);
void restore_raid_fog(engine::app::SystemContext& ctx);
// In the raid's spawn set on a playground-map raid: the read-outs, as raid entities.
void spawn_hosted_playground_ui(engine::app::SystemContext& ctx);

struct PlaygroundPlugin {
    void build(engine::app::App& app) const;
};

}  // namespace harrowfen_client::playground
