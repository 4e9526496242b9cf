// The item catalog and the hideout upgrade list: fixed, read-only tables built once, on first
// use, and searched by string id.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace harrowfen_shared {

// The kind-specific numbers belong to the server, which uses them; the client reads none. The
// names are the plain reading of the values.
enum class WeaponSlot : std::uint8_t { Primary, Secondary };

struct FirearmStats {
    float damage = 0;
    float seconds_between_shots = 0;
    float range = 0;
    float spread = 0;
    float reload_seconds = 0;
    WeaponSlot slot = WeaponSlot::Primary;
    bool automatic = false;

    bool operator==(const FirearmStats&) const = default;
};

struct MeleeStats {
    float damage = 0;
    float range = 0;
    float seconds_between_swings = 0;

    bool operator==(const MeleeStats&) const = default;
};

namespace item_kind {

struct Firearm {
    std::string ammo_item_id{};       // catalog id of the rounds it takes
    std::uint32_t magazine_size = 0;  // rounds a new entry is loaded with
    FirearmStats stats{};
    bool operator==(const Firearm&) const = default;
};
struct Melee {
    MeleeStats stats{};
    bool operator==(const Melee&) const = default;
};
struct Ammo {
    bool operator==(const Ammo&) const = default;
};
struct Medical {
    float heal_amount = 0;
    bool operator==(const Medical&) const = default;
};
struct Material {
    bool operator==(const Material&) const = default;
};

}  // namespace item_kind

using ItemKind = std::variant<item_kind::Firearm, item_kind::Melee, item_kind::Ammo,
                              item_kind::Medical, item_kind::Material>;

// One catalog row; built in field order: id, display name, width, height, max stack, kind.
struct ItemDefinition {
    std::string id{};
    std::string display_name{};
    std::uint8_t width = 1;   // cells along a grid row (x)
    std::uint8_t height = 1;  // cells along a grid column (y)
    std::uint32_t max_stack = 1;
    ItemKind kind{};

    bool operator==(const ItemDefinition&) const = default;
};

struct ItemCost {
    std::string item_id{};
    std::uint32_t count = 0;

    bool operator==(const ItemCost&) const = default;
};

struct HideoutUpgradeDefinition {
    std::string id{};
    std::string name{};
    std::string description{};
    std::vector<ItemCost> cost{};  // in the order the upgrade lists them
    std::uint8_t stash_rows_added = 0;
    std::uint8_t backpack_rows_added = 0;

    bool operator==(const HideoutUpgradeDefinition&) const = default;
};

// Fresh copies of the two tables, in their fixed order. The tables below are built from them.
std::vector<ItemDefinition> build_item_catalog();
std::vector<HideoutUpgradeDefinition> build_hideout_upgrades();

// A read-only table built by `Build` on its first use, exactly once even when several threads
// arrive together; later reads take no lock. Rows live until the program ends.
template <class Row, std::vector<Row> (*Build)()>
struct LazyTable {
    const std::vector<Row>& rows() const {
        static const std::vector<Row> built = Build();
        return built;
    }
    auto begin() const { return rows().begin(); }
    auto end() const { return rows().end(); }
    std::size_t size() const { return rows().size(); }
    const Row& operator[](std::size_t index) const { return rows()[index]; }
};

inline constexpr LazyTable<ItemDefinition, build_item_catalog> ITEM_CATALOG{};
inline constexpr LazyTable<HideoutUpgradeDefinition, build_hideout_upgrades> HIDEOUT_UPGRADES{};

// The row whose id equals `id` byte for byte (case-sensitive), or null. An unknown id is no
// error here; the caller decides.
const ItemDefinition* item_definition(std::string_view id);
const HideoutUpgradeDefinition* hideout_upgrade(std::string_view id);

}  // namespace harrowfen_shared
