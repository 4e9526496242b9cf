// Examples of the item catalog and hideout upgrade lookups.
#include "harrowfen/catalog.hpp"

#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

using namespace harrowfen_shared;

TEST(Catalog, ItemsAreFoundByExactId) {
    const ItemDefinition* pistol = item_definition("pistol");
    ASSERT_NE(pistol, nullptr);
    // Comparing addresses shows that the lookup returns the table's own row and not a copy.
    EXPECT_EQ(pistol, &ITEM_CATALOG[0]);
    EXPECT_EQ(pistol->display_name, "M9 Pistol");
    EXPECT_EQ(pistol->width, 2);
    EXPECT_EQ(pistol->height, 1);
    // std::get throws if the variant holds another kind, so this line also checks that the pistol
    // is a firearm.
    const auto& firearm = std::get<item_kind::Firearm>(pistol->kind);
    EXPECT_EQ(firearm.ammo_item_id, "ammo_9mm");
    EXPECT_EQ(firearm.magazine_size, 12U);

    // Near misses: different case, empty text, a trailing space, and a bare prefix of "ammo_9mm".
    for (const char* missing : {"Pistol", "", "pistol ", "ammo"}) {
        EXPECT_EQ(item_definition(missing), nullptr) << '"' << missing << '"';
    }
}

TEST(Catalog, TablesHoldTheirRowsInOrder) {
    std::vector<std::string> ids;
    for (const ItemDefinition& row : ITEM_CATALOG) {
        ids.push_back(row.id);
        // Only ammunition stacks.
        EXPECT_EQ(row.max_stack, std::holds_alternative<item_kind::Ammo>(row.kind) ? 30U : 1U)
            << row.id;
    }
    // Comparing the whole list fixes both the order and the number of rows, which the index
    // lookups in these tests depend on.
    EXPECT_EQ(ids,
              (std::vector<std::string>{"pistol", "rifle", "machete", "ammo_9mm", "ammo_556",
                                        "bandage", "medkit", "scrap", "duct_tape", "electronics"}));
    // An assertion rather than an expectation, so that row 1 is not read from a shorter table.
    ASSERT_EQ(HIDEOUT_UPGRADES.size(), 2U);
    EXPECT_EQ(HIDEOUT_UPGRADES[1].id, "tactical_backpack");
    EXPECT_EQ(ITEM_CATALOG[1].display_name, "AR-15 Rifle");
    EXPECT_EQ(std::get<item_kind::Medical>(ITEM_CATALOG[6].kind).heal_amount, 60.0F);
}

TEST(Catalog, UpgradesListTheirCostsInOrder) {
    const HideoutUpgradeDefinition* shelving = hideout_upgrade("stash_shelving");
    ASSERT_NE(shelving, nullptr);
    EXPECT_EQ(shelving->name, "Stash Shelving");
    EXPECT_EQ(shelving->description, "Adds 4 rows to your stash.");
    // Vector equality makes the order of the costs count, as well as their ids and amounts.
    EXPECT_EQ(shelving->cost, (std::vector<ItemCost>{{"scrap", 6}, {"duct_tape", 2}}));
    EXPECT_EQ(shelving->stash_rows_added, 4);
    EXPECT_EQ(shelving->backpack_rows_added, 0);

    const HideoutUpgradeDefinition* backpack = hideout_upgrade("tactical_backpack");
    ASSERT_NE(backpack, nullptr);
    EXPECT_EQ(backpack->cost,
              (std::vector<ItemCost>{{"scrap", 4}, {"duct_tape", 2}, {"electronics", 1}}));
    EXPECT_EQ(backpack->backpack_rows_added, 2);
    // Upgrade ids are case-sensitive, like item ids.
    EXPECT_EQ(hideout_upgrade("Stash_Shelving"), nullptr);
}
