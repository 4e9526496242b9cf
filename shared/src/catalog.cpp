// The fixed rows of the item catalog and the hideout upgrade list.
#include "harrowfen/catalog.hpp"

namespace harrowfen_shared {

namespace {

// Scans from the first row and compares whole ids, case included, so "Pistol" does not find
// "pistol". Were an id repeated, the earlier row would win. The result points into `rows` itself
// and lasts only while that vector is unchanged.
template <class Row>
const Row* find_by_id(const std::vector<Row>& rows, std::string_view id) {
    for (const Row& row : rows) {
        if (row.id == id) {
            return &row;
        }
    }
    return nullptr;
}

}  // namespace

std::vector<ItemDefinition> build_item_catalog() {
    using namespace item_kind;
    // Values fill each row by position. A firearm names its ammunition by another row's id, so
    // renaming "ammo_9mm" means changing the pistol row too.
    return {
        {"pistol", "M9 Pistol", 2, 1, 1,
         Firearm{
             "ammo_9mm", 12, {34.0F, 0.16F, 30.0F, 0.012F, 1.3F, WeaponSlot::Secondary, false}}},
        {"rifle", "AR-15 Rifle", 4, 1, 1,
         Firearm{"ammo_556", 30, {30.0F, 0.095F, 45.0F, 0.02F, 2.0F, WeaponSlot::Primary, true}}},
        {"machete", "Machete", 2, 1, 1, Melee{{55.0F, 2.2F, 0.6F}}},
        {"ammo_9mm", "9mm Rounds", 1, 1, 30, Ammo{}},
        {"ammo_556", "5.56 Rounds", 1, 1, 30, Ammo{}},
        {"bandage", "Bandage", 1, 1, 1, Medical{25.0F}},
        {"medkit", "Medkit", 2, 1, 1, Medical{60.0F}},
        {"scrap", "Scrap Metal", 1, 1, 1, Material{}},
        {"duct_tape", "Duct Tape", 1, 1, 1, Material{}},
        {"electronics", "Electronics", 1, 1, 1, Material{}},
    };
}

std::vector<HideoutUpgradeDefinition> build_hideout_upgrades() {
    // Costs refer to item catalog ids. The descriptions are fixed text: changing the 4 in the
    // shelving row leaves "Adds 4 rows" as it was.
    return {
        {"stash_shelving",
         "Stash Shelving",
         "Adds 4 rows to your stash.",
         {{"scrap", 6}, {"duct_tape", 2}},
         4,
         0},
        {"tactical_backpack",
         "Tactical Backpack",
         "Adds 2 rows to your raid backpack.",
         {{"scrap", 4}, {"duct_tape", 2}, {"electronics", 1}},
         0,
         2},
    };
}

// Null for an id with no row, so check the result before using it.
const ItemDefinition* item_definition(std::string_view id) {
    return find_by_id(ITEM_CATALOG.rows(), id);
}

const HideoutUpgradeDefinition* hideout_upgrade(std::string_view id) {
    return find_by_id(HIDEOUT_UPGRADES.rows(), id);
}

}  // namespace harrowfen_shared
