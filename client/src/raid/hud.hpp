// The raid's heads-up display: the centre dot, the status line (health, time left, raid id),
// the centre prompt (squad wait, extraction countdown, or the hint to take the mouse) and the
// squad list, all rewritten every frame from the joined raid and the latest server state. Texts
// from the server (the raid id, names, the squad list) are cut so that none takes the view.
#pragma once

#include <cstdint>
#include <string>

#include "engine/app/app.hpp"
#include "harrowfen/protocol.hpp"

namespace harrowfen_client::raid::hud {

// Which display text a text entity is.
enum class HudText : std::uint8_t { Status, Prompt, Squad };

// Whole seconds as "m:ss": negative and NaN count as 0, values past the u32 range as its top;
// minutes are not limited to 59.
std::string format_minutes_seconds(float seconds);
// The ceiling of a health value, at least 0 (NaN gives 0, saturating at the u32 top).
std::uint32_t health_number(float health);
// One squad row: "Name  43 HP", or "Name  disconnected | 2:05 | kick votes 1/3"; the name is cut
// as names from the server are.
std::string format_other_player_row(const harrowfen_shared::TeammateStatus& teammate);

// RaidSet::Spawn: queues the display tree with RaidEntity on its root; its texts start empty.
void spawn_hud(engine::app::SystemContext& ctx);
// Per frame on the Raid screen, once a snapshot of the joined raid has arrived: writes every
// display text and its colour.
void update_hud_text(engine::app::SystemContext& ctx);

struct HudPlugin {
    void build(engine::app::App& app) const;
};

}  // namespace harrowfen_client::raid::hud
