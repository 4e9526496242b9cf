#include "game.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace harrowfen_fake_server {

namespace hs = harrowfen_shared;

namespace {

constexpr float body_centre_height = 0.85f;

// Horizontal distance and direction from one point to another on the ground.
struct Heading {
    float dx = 0;
    float dz = 0;
    float distance = 0;
};
Heading heading(float from_x, float from_z, float to_x, float to_z) {
    const float dx = to_x - from_x;
    const float dz = to_z - from_z;
    return {dx, dz, std::hypot(dx, dz)};
}

void follow_player(Raid& raid, float dt) {
    const RaidRules& r = raid.rules;
    for (Teammate& t : raid.teammates) {
        const Heading h = heading(t.position.x, t.position.z, raid.player.x, raid.player.z);
        if (h.distance > r.teammate_follow_distance) {
            t.following = true;
        } else if (h.distance <= r.teammate_follow_distance / 2) {
            t.following = false;
        }
        if (!t.following || h.distance <= 0) {
            t.following = false;
            t.velocity = {};
            continue;
        }
        const float ux = h.dx / h.distance;
        const float uz = h.dz / h.distance;
        const float step =
            std::min(r.teammate_speed * dt, h.distance - r.teammate_follow_distance / 2);
        t.position.x += ux * step;
        t.position.z += uz * step;
        t.velocity = {ux * r.teammate_speed, 0, uz * r.teammate_speed};
        t.yaw = std::atan2(-ux, -uz);
    }
}

void chase_player(Raid& raid, float dt) {
    const RaidRules& r = raid.rules;
    for (Zombie& z : raid.zombies) {
        const Heading h = heading(z.x, z.z, raid.player.x, raid.player.z);
        if (h.distance <= r.zombie_sight) {
            z.chasing = true;
        } else if (h.distance > 1.5f * r.zombie_sight) {
            z.chasing = false;
        }
        // A zombie stops half its reach from the player rather than walk through it.
        const float stop = r.zombie_reach / 2;
        if (!z.chasing || h.distance <= stop) {
            continue;
        }
        const float step = std::min(r.zombie_speed * dt, h.distance - stop);
        z.x += h.dx / h.distance * step;
        z.z += h.dz / h.distance * step;
        z.yaw = std::atan2(h.dx, h.dz);
    }
}

// The health the zombies within reach take in `dt`. Reach is measured between body centres, so
// a player on a box above a zombie's head is out of it.
float bites(const Raid& raid, float dt) {
    const RaidRules& r = raid.rules;
    float damage = 0;
    for (const Zombie& z : raid.zombies) {
        const float dy = raid.player.y - body_centre_height;
        const Heading h = heading(z.x, z.z, raid.player.x, raid.player.z);
        if (std::hypot(h.distance, dy) <= r.zombie_reach) {
            damage += r.zombie_damage * dt;
        }
    }
    return damage;
}

bool in_a_zone(const Raid& raid) {
    return std::any_of(raid.zones.begin(), raid.zones.end(), [&](const hs::ExtractionZone& z) {
        return std::abs(raid.player.x - z.x) <= z.size_x / 2 &&
               std::abs(raid.player.z - z.z) <= z.size_z / 2;
    });
}

void add_saturating(std::uint32_t& counter, std::uint32_t n) {
    counter = n > std::numeric_limits<std::uint32_t>::max() - counter
                  ? std::numeric_limits<std::uint32_t>::max()
                  : counter + n;
}

std::string teammate_name(std::uint32_t index) {
    constexpr std::array<const char*, 4> names = {"Bo", "Cy", "Di", "Ed"};
    return index < names.size() ? names[index] : "Mate " + std::to_string(index + 1);
}

}  // namespace

std::string random_party_code(std::mt19937& random) {
    std::uniform_int_distribution<std::size_t> pick(0, party_code_alphabet.size() - 1);
    std::string code;
    for (std::size_t i = 0; i < party_code_length; ++i) {
        code.push_back(party_code_alphabet[pick(random)]);
    }
    return code;
}

hs::MapLayout raid_layout(hs::MapKind kind) {
    hs::MapLayout layout = hs::MapLayout::playground();
    if (kind == hs::MapKind::Raid) {
        layout.kind = hs::MapKind::Raid;
        // Behind the spawn point, beyond the tunnel: about 55 m on foot.
        layout.extraction_zones = {{"Far Gate", 90, 150, 8, 8}};
        // Walls along the four edges, so that nobody runs off the floor. How high a body gets at
        // a wall with the tuning of client/movement.toml: a jump peaks at 6.3^2 / (2 * 19) =
        // 1.04 m, one wall climb a jump adds 5.2 m/s for 0.6 s = 3.12 m, and kicking off at the
        // climb's top 5.0^2 / (2 * 19) = 0.66 m: the feet reach at most 4.82 m (the test
        // measures 4.78 m), and a mantle from there takes a ledge at most 1.35 m above them,
        // 6.17 m; a step (0.4 m) or a ramp needs something to stand on. Nothing stands within
        // 39 m of the walls but two of the course's platforms, 1.5 m high and 15.5 m from the
        // far wall, too far to carry any height across. Walls of 12 m leave nearly 6 m to spare;
        // tools/fake_server/tests/raid_map_test.cpp tries them.
        const float s = layout.size;
        const float t = raid_wall_thickness;
        const auto wall = [](float x, float z, float size_x, float size_z) {
            return hs::MapBox{.kind = hs::MapBoxKind::Kind3,
                              .x = x,
                              .z = z,
                              .base_y = 0,
                              .size_x = size_x,
                              .size_z = size_z,
                              .height = raid_wall_height};
        };
        layout.boxes.push_back(wall(t / 2, s / 2, t, s));
        layout.boxes.push_back(wall(s - t / 2, s / 2, t, s));
        layout.boxes.push_back(wall(s / 2, t / 2, s, t));
        layout.boxes.push_back(wall(s / 2, s - t / 2, s, t));
    }
    return layout;
}

Raid begin_raid(const RaidRules& rules, const hs::MapLayout& layout, hs::Vector3 spawn) {
    Raid raid{.rules = rules,
              .map = layout.kind,
              .zones = layout.extraction_zones,
              .health = rules.health,
              .player = spawn};
    const std::uint32_t zombies = raid.map == hs::MapKind::Playground ? 0 : rules.zombies;
    for (std::uint32_t i = 0; i < zombies; ++i) {
        const auto fi = static_cast<float>(i);
        raid.zombies.push_back(
            {.id = 100 + i, .x = spawn.x - 6.5f + 1.5f * fi, .z = spawn.z - 8, .yaw = 0.3f * fi});
    }
    for (std::uint32_t i = 0; i < rules.teammates; ++i) {
        const auto fi = static_cast<float>(i);
        raid.teammates.push_back(
            {.player_id = player_id + 1 + i,
             .name = teammate_name(i),
             .position = {spawn.x + 1.5f + 2 * fi, body_centre_height, spawn.z - 5}});
    }
    return raid;
}

void report_position(Raid& raid, hs::Vector3 body_centre) {
    if (std::isfinite(body_centre.x) && std::isfinite(body_centre.y) &&
        std::isfinite(body_centre.z)) {
        raid.player = body_centre;
    }
}

void hit_zombie(Raid& raid, std::uint32_t zombie_id) {
    if (raid.outcome) {
        return;
    }
    const auto hit = std::find_if(raid.zombies.begin(), raid.zombies.end(),
                                  [&](const Zombie& z) { return z.id == zombie_id; });
    if (hit != raid.zombies.end()) {
        raid.zombies.erase(hit);
        add_saturating(raid.kills, 1);
    }
}

void advance(Raid& raid, double seconds) {
    if (raid.outcome || !std::isfinite(seconds) || seconds <= 0) {
        return;
    }
    const RaidRules& r = raid.rules;
    const double played_before = std::max(raid.clock - r.squad_wait, 0.0);
    raid.clock += seconds;
    follow_player(raid, static_cast<float>(seconds));
    // Only the part of the step after the squad wait is played.
    const double played = raid.clock - r.squad_wait - played_before;
    if (played <= 0) {
        return;
    }
    const auto dt = static_cast<float>(played);
    if (!r.harmless) {
        chase_player(raid, dt);
        raid.health = std::max(raid.health - bites(raid, dt), 0.0f);
        if (raid.health <= 0) {
            raid.outcome = hs::RaidOutcome::KilledInAction;
            return;
        }
    }
    if (in_a_zone(raid)) {
        raid.extracting = raid.extracting.value_or(0) + played;
        if (*raid.extracting >= r.extraction_time) {
            raid.outcome = hs::RaidOutcome::Extracted;
            return;
        }
    } else {
        raid.extracting.reset();
    }
    if (raid.map == hs::MapKind::Raid && raid.clock - r.squad_wait >= r.length) {
        raid.outcome =
            r.extract_at_end ? hs::RaidOutcome::Extracted : hs::RaidOutcome::MissingInAction;
    }
}

hs::RaidSnapshot snapshot_of(const Raid& raid) {
    const RaidRules& r = raid.rules;
    hs::RaidSnapshot s;
    const double played = std::max(raid.clock - r.squad_wait, 0.0);
    s.time_remaining = static_cast<float>(std::max(r.length - played, 0.0));
    s.health = raid.health;
    if (raid.clock < r.squad_wait) {
        s.squad_wait_seconds = static_cast<float>(r.squad_wait - raid.clock);
    }
    if (raid.extracting) {
        s.extraction_seconds =
            static_cast<float>(std::max(r.extraction_time - *raid.extracting, 0.0));
    }
    for (const Teammate& t : raid.teammates) {
        s.teammates.push_back(
            {.player_id = t.player_id,
             .position = t.position,
             .yaw = t.yaw,
             .velocity = t.velocity,
             .pose = t.following ? hs::MovementPose::Sprinting : hs::MovementPose::Standing});
    }
    for (const Zombie& z : raid.zombies) {
        s.zombies.push_back(
            {.zombie_id = z.id, .x = z.x, .z = z.z, .yaw = z.yaw, .state_flag = z.chasing});
    }
    return s;
}

std::vector<hs::TeammateStatus> squad_of(const Raid& raid) {
    std::vector<hs::TeammateStatus> squad;
    for (const Teammate& t : raid.teammates) {
        squad.push_back(
            {.player_id = t.player_id, .display_name = t.name, .health = raid.rules.health});
    }
    return squad;
}

void settle(hs::PlayerProfile& profile, hs::RaidOutcome outcome, std::uint32_t kills) {
    if (outcome == hs::RaidOutcome::Extracted) {
        add_saturating(profile.extractions, 1);
    } else {
        add_saturating(profile.deaths, 1);
        profile.backpack.items.clear();
    }
    add_saturating(profile.kills, kills);
}

}  // namespace harrowfen_fake_server
