// The game the scripted test server plays: party codes, one player's raid with its scripted
// teammates and zombies, and what the raid's end does to the profile. A stand-in good enough to
// play the client against, not a game server: zombies walk through walls, teammates only
// follow, and the client's word is taken for where the player is and what it hit.
//
// Pure functions over plain values; the connection code feeds them the client's messages and
// the clock. Positions are metres with y up; a player position is the body centre, 0.85 m above
// the feet, as in the protocol.
#pragma once

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "harrowfen/protocol.hpp"

namespace harrowfen_fake_server {

// Every connection's player has this id; scripted teammates and made-up friends take the ids
// after it.
inline constexpr std::uint32_t player_id = 1;

// Capitals and digits without the look-alikes 0, O, 1 and I, so that a code read out to a
// friend is typed right.
inline constexpr std::string_view party_code_alphabet = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
inline constexpr std::size_t party_code_length = 6;

std::string random_party_code(std::mt19937& random);

// The map of a raid on `kind`: the playground course for both. A raid on the raid map gets one
// extraction zone of its own, a walk from the spawn point, in place of the course's pad a few
// steps away, and walls along the map's four edges, so that nobody runs off its floor; they
// stand on the ground inside the map, `raid_wall_thickness` thick and `raid_wall_height` high.
// The movement playground stays the course as the client builds it offline.
harrowfen_shared::MapLayout raid_layout(harrowfen_shared::MapKind kind);
inline constexpr float raid_wall_height = 12;
inline constexpr float raid_wall_thickness = 1;

struct RaidRules {
    double length = 300;          // seconds of play after the squad wait, on the raid map
    double squad_wait = 5;        // seconds at the start for the squad to load in
    double extraction_time = 8;   // seconds to stand in an extraction zone to get out
    std::uint32_t zombies = 5;    // none on the playground course
    std::uint32_t teammates = 1;  // scripted; they follow the player
    bool harmless = false;        // zombies never notice the player
    bool extract_at_end = false;  // time running out ends the raid Extracted, not Missing
    float health = 100;
    float zombie_sight = 7;              // metres on the ground: a zombie this near gives chase
    float zombie_speed = 1.6f;           // m/s, well below a walk
    float zombie_reach = 1.5f;           // metres between body centres
    float zombie_damage = 5;             // health per second, for each zombie within reach
    float teammate_speed = 6;            // m/s
    float teammate_follow_distance = 6;  // metres; a teammate further away comes back to half
};

struct Zombie {
    std::uint32_t id = 0;
    float x = 0;  // on the ground
    float z = 0;
    float yaw = 0;  // 0 faces +z
    bool chasing = false;
};

struct Teammate {
    std::uint32_t player_id = 0;
    std::string name;
    harrowfen_shared::Vector3 position{};  // body centre
    harrowfen_shared::Vector3 velocity{};
    float yaw = 0;  // 0 faces -z
    bool following = false;
};

struct Raid {
    RaidRules rules;
    // On the playground course there are no zombies and no clock: the player leaves by its pad,
    // and the profile does not count the visit.
    harrowfen_shared::MapKind map = harrowfen_shared::MapKind::Raid;
    std::vector<harrowfen_shared::ExtractionZone> zones;
    double clock = 0;  // seconds since the raid began, squad wait included
    float health = 0;
    harrowfen_shared::Vector3 player{};  // body centre, as last reported
    std::optional<double> extracting;    // seconds spent in a zone so far, while in one
    std::vector<Zombie> zombies;
    std::vector<Teammate> teammates;
    std::uint32_t kills = 0;
    std::optional<harrowfen_shared::RaidOutcome> outcome;  // set once, when the raid ends
};

// A raid on `layout` for a player whose body centre is at `spawn`, with the teammates beside
// and the zombies ahead of it (ahead is -z).
Raid begin_raid(const RaidRules& rules, const harrowfen_shared::MapLayout& layout,
                harrowfen_shared::Vector3 spawn);

// The player's reported body centre; a position that is not finite is ignored.
void report_position(Raid& raid, harrowfen_shared::Vector3 body_centre);

// The player hit this zombie: it dies and counts as a kill. An unknown id does nothing.
void hit_zombie(Raid& raid, std::uint32_t zombie_id);

// Moves the raid on by `seconds`; nothing happens once it has an outcome, or for a step that is
// not a positive number.
void advance(Raid& raid, double seconds);

// What the player is told: the clock, health, countdowns, teammates and zombies.
harrowfen_shared::RaidSnapshot snapshot_of(const Raid& raid);

// The squad list of the heads-up display.
std::vector<harrowfen_shared::TeammateStatus> squad_of(const Raid& raid);

// The profile after a raid that ended so: the counter of extractions or of deaths goes up by
// one, the kills are added, and the backpack is lost unless the player extracted. Counters
// stop at their largest value.
void settle(harrowfen_shared::PlayerProfile& profile, harrowfen_shared::RaidOutcome outcome,
            std::uint32_t kills);

}  // namespace harrowfen_fake_server
