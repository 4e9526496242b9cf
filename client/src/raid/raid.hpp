// The raid runtime's frame: the marker every raid entity carries, the clear-then-spawn sets that
// run when a raid is joined, the cursor on the Raid screen and the teardown when it is left.
#pragma once

#include <cstdint>

#include "engine/app/app.hpp"

namespace harrowfen_client::raid {

// On the root of every entity that belongs to the current raid; its descendants go with it.
struct RaidEntity {};

// Run as a chained pair, both or neither, only in a frame in which ActiveRaid has just been
// inserted or replaced: Clear removes the previous raid, Spawn builds the new one.
enum class RaidSet : std::uint8_t { Clear, Spawn };

// Queues the despawn of every RaidEntity root with its descendants.
void despawn_raid_entities(engine::app::SystemContext& ctx);

// True in the first evaluation after ActiveRaid was inserted or replaced; each returned
// condition keeps its own memory.
engine::app::Condition raid_just_joined();

// Adds the sets, the teardown and the cursor handling, then WorldPlugin, PlayerPlugin,
// OthersPlugin and HudPlugin. Every per-frame raid system is registered after the sets, so in
// the frame a raid is rebuilt it runs on the new raid, never before its clear.
struct RaidPlugin {
    void build(engine::app::App& app) const;
};

}  // namespace harrowfen_client::raid
