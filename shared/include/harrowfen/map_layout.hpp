// Map layouts: a square map built from kinded boxes, with loot containers, extraction zones and
// spawn points, as the server sends it for a raid or as the built-in playground course.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace harrowfen_shared {

// Field-less enums travel as their index; `variant_count` (found by argument-dependent lookup)
// is the number of valid indices, and the decoder rejects any index at or above it.
enum class MapKind : std::uint8_t { Raid, Playground };
constexpr std::uint32_t variant_count(MapKind) {
    return static_cast<std::uint32_t>(MapKind::Playground) + 1;
}

// Surface kinds are identified by number only: the map builder gives each number its colour,
// texture and collider rule. The playground course uses 9 to 17; 0 to 8 come only from the
// server. `MapBoxKind{n}` names kind n.
enum class MapBoxKind : std::uint8_t {
    Kind0,
    Kind1,
    Kind2,
    Kind3,
    Kind4,
    Kind5,
    Kind6,
    Kind7,
    Kind8,
    Kind9,
    Kind10,
    Kind11,
    Kind12,
    Kind13,
    Kind14,
    Kind15,
    Kind16,
    Kind17
};
constexpr std::uint32_t variant_count(MapBoxKind) {
    return static_cast<std::uint32_t>(MapBoxKind::Kind17) + 1;
}

// Which loot table fills a container; the server gives the numbers their meaning.
enum class LootTable : std::uint8_t { Table0, Table1, Table2 };
constexpr std::uint32_t variant_count(LootTable) {
    return static_cast<std::uint32_t>(LootTable::Table2) + 1;
}

// One solid cuboid. Its centre is (x, base_y + height / 2, z) and its extents are
// (size_x, height, size_z) before it is tilted by `angle_degrees` about the world x axis
// through that centre; a positive angle raises the -z end. Metres and degrees.
struct MapBox {
    MapBoxKind kind = MapBoxKind::Kind0;
    float x = 0;
    float z = 0;
    float base_y = 0;
    float size_x = 0;
    float size_z = 0;
    float height = 0;
    float angle_degrees = 0;

    bool operator==(const MapBox&) const = default;
};

struct LootContainerPlacement {
    std::uint32_t container_id = 0;
    float x = 0;
    float z = 0;
    LootTable loot_table = LootTable::Table0;

    bool operator==(const LootContainerPlacement&) const = default;
};

// A named rectangle on the ground, centred at (x, z), full extents in metres.
struct ExtractionZone {
    std::string name{};
    float x = 0;
    float z = 0;
    float size_x = 0;
    float size_z = 0;

    bool operator==(const ExtractionZone&) const = default;
};

struct GroundPoint {
    float x = 0;
    float z = 0;

    bool operator==(const GroundPoint&) const = default;
};

// The map spans 0 to `size` metres on x and on z. Every list may be empty.
struct MapLayout {
    MapKind kind = MapKind::Raid;
    float size = 0;
    std::vector<MapBox> boxes{};  // in drawing order
    std::vector<LootContainerPlacement> loot_containers{};
    std::vector<ExtractionZone> extraction_zones{};
    std::vector<GroundPoint> spawn_points{};

    // The built-in movement course: 80 boxes on a 180 m floor centred at (90, 90), the
    // "Exit Pad" zone and four spawn points whose average is (90, 96). Every call returns an
    // equal, newly built value.
    static MapLayout playground();

    bool operator==(const MapLayout&) const = default;
};

}  // namespace harrowfen_shared
