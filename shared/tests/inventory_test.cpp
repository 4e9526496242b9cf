// Examples of the grid inventory rules.
#include "harrowfen/inventory.hpp"

#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

using namespace harrowfen_shared;

namespace {

// Fields not named in the initializer, such as loaded_ammo, keep their member defaults, so an
// expected firearm with rounds in it has to be spelled out in full, as the pistol is further down.
ItemInstance entry(std::uint32_t instance_id, const char* item_id, std::uint8_t x, std::uint8_t y,
                   std::uint32_t quantity) {
    return {.instance_id = instance_id, .item_id = item_id, .x = x, .y = y, .quantity = quantity};
}

}  // namespace

// An id without an item definition is accepted by make and simply gets no loaded rounds. Only the
// grid operations that need the definition treat such an id as fatal, which the death test at the
// end covers.
TEST(LooseItem, FirearmsComeLoadedWithAFullMagazine) {
    EXPECT_EQ(LooseItem::make("rifle", 1),
              (LooseItem{.item_id = "rifle", .quantity = 1, .loaded_ammo = 30}));
    EXPECT_EQ(LooseItem::make("pistol", 1).loaded_ammo, 12U);
    EXPECT_EQ(LooseItem::make("scrap", 3),
              (LooseItem{.item_id = "scrap", .quantity = 3, .loaded_ammo = 0}));
    EXPECT_EQ(LooseItem::make("no_such_item", 2).loaded_ammo, 0U);
}

TEST(InventoryGrid, CanPlaceChecksBoundsAndOverlap) {
    const InventoryGrid grid{.columns = 4, .rows = 3, .items = {entry(1, "rifle", 0, 1, 1)}};
    const struct {
        std::uint8_t x, y, width, height;
        bool fits;
    } cases[] = {
        {2, 0, 2, 1, true},       // touches the right edge
        {3, 0, 2, 1, false},      // one column past it
        {0, 2, 1, 1, true},       // touches the bottom edge
        {0, 2, 1, 2, false},      // one row past it
        {3, 1, 1, 1, false},      // the rifle covers x 0 to 3 on row 1
        {0, 0, 4, 1, true},       // just above the rifle
        {1, 0, 1, 2, false},      // reaches down into it
        {255, 0, 255, 1, false},  // sums beyond a byte do not wrap
    };
    for (const auto& c : cases) {
        // The int conversions matter because a std::uint8_t streams as a character, which would
        // make the trace unreadable.
        SCOPED_TRACE(testing::Message()
                     << int{c.x} << "," << int{c.y} << " " << int{c.width} << "x" << int{c.height});
        EXPECT_EQ(grid.can_place(c.x, c.y, c.width, c.height), c.fits);
    }
}

// try_add returns what could not be placed, so EXPECT_FALSE on its result means that everything
// went in.
TEST(InventoryGrid, AddedItemsTopUpStacksThenTakeTheFirstFreeCells) {
    InventoryGrid grid{
        .columns = 3, .rows = 2, .items = {entry(1, "ammo_9mm", 0, 0, 20)}, .next_instance_id = 2};
    // The stack of 20 takes 10 and reaches its limit of 30. The remaining 35 become a new stack of
    // 30 and one of 5, which use ids 2 and 3 and leave 4 as the next id.
    EXPECT_FALSE(grid.try_add(LooseItem::make("ammo_9mm", 45)));
    EXPECT_EQ(grid.items, (std::vector<ItemInstance>{entry(1, "ammo_9mm", 0, 0, 30),
                                                     entry(2, "ammo_9mm", 1, 0, 30),
                                                     entry(3, "ammo_9mm", 2, 0, 5)}));
    EXPECT_EQ(grid.next_instance_id, 4U);

    // Row by row: a 2 x 1 item no longer fits on row 0.
    EXPECT_FALSE(grid.try_add(LooseItem::make("pistol", 1)));
    // The three ammo stacks fill row 0, so the pistol lands at the start of row 1 and takes id 4.
    // Its 12 loaded rounds must survive the move from LooseItem to ItemInstance.
    EXPECT_EQ(grid.items.back(), (ItemInstance{.instance_id = 4,
                                               .item_id = "pistol",
                                               .x = 0,
                                               .y = 1,
                                               .quantity = 1,
                                               .loaded_ammo = 12}));

    // Filling existing stacks only uses no instance id.
    EXPECT_FALSE(grid.try_add(LooseItem::make("ammo_9mm", 25)));
    // The 25 rounds exactly fill the stack of 5 from the first call. The pistol used id 4, so the
    // next id stays at 5.
    EXPECT_EQ(grid.items[2].quantity, 30U);
    EXPECT_EQ(grid.next_instance_id, 5U);
}

// Adding is all or nothing. In the second case 10 rounds would top up the first stack and 30 would
// fill the free cell, but the last 5 have no room, so all 45 come back and the old stack still
// holds 20.
TEST(InventoryGrid, AnItemThatDoesNotFitComesBackAndTheGridIsUnchanged) {
    const struct {
        const char* what;
        InventoryGrid grid;
        LooseItem item;
    } cases[] = {
        {"2 x 1 item in a 1 x 1 grid",
         {.columns = 1, .rows = 1, .next_instance_id = 7},
         LooseItem::make("pistol", 1)},
        {"the second new stack finds no room",
         {.columns = 2,
          .rows = 1,
          .items = {entry(1, "ammo_9mm", 0, 0, 20)},
          .next_instance_id = 2},
         LooseItem::make("ammo_9mm", 45)},
        {"a full grid",
         {.columns = 1, .rows = 1, .items = {entry(1, "scrap", 0, 0, 1)}},
         LooseItem::make("scrap", 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case works on a copy, which leaves c.grid as the untouched reference for the
        // comparison after the call.
        InventoryGrid grid = c.grid;
        EXPECT_EQ(grid.try_add(c.item), c.item);
        EXPECT_EQ(grid, c.grid);
    }
}

// Entries are drained in list order, and the survivors keep their ids and cells. Asking for 15
// empties the stack of 10 and takes 5 from the stack of 30, leaving 25. Asking for 100 takes only
// the 40 that exist.
TEST(InventoryGrid, RemoveQuantityTakesFromTheFirstEntriesAndDropsEmptyOnes) {
    // The scrap entry starts with quantity 0 and is missing from every expected result. The
    // cleanup of empty entries therefore runs even when nothing is requested or the id is not in
    // the grid.
    const InventoryGrid start{
        .columns = 5,
        .rows = 1,
        .items = {entry(1, "ammo_556", 0, 0, 10), entry(2, "scrap", 1, 0, 0),
                  entry(3, "ammo_556", 2, 0, 30), entry(4, "ammo_9mm", 3, 0, 7)}};
    const struct {
        const char* id;
        std::uint32_t n;
        std::uint32_t taken;
        std::vector<ItemInstance> left;
    } cases[] = {
        {"ammo_556", 15, 15, {entry(3, "ammo_556", 2, 0, 25), entry(4, "ammo_9mm", 3, 0, 7)}},
        {"ammo_556", 100, 40, {entry(4, "ammo_9mm", 3, 0, 7)}},
        {"ammo_556",
         0,
         0,
         {entry(1, "ammo_556", 0, 0, 10), entry(3, "ammo_556", 2, 0, 30),
          entry(4, "ammo_9mm", 3, 0, 7)}},
        {"bandage",
         1,
         0,
         {entry(1, "ammo_556", 0, 0, 10), entry(3, "ammo_556", 2, 0, 30),
          entry(4, "ammo_9mm", 3, 0, 7)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.id << " " << c.n);
        InventoryGrid grid = start;
        EXPECT_EQ(grid.remove_quantity(c.id, c.n), c.taken);
        EXPECT_EQ(grid.items, c.left);
    }
}

// Counting looks only at ids and quantities. The entries here share cells, and the grid is given
// no size.
TEST(InventoryGrid, CountOfSumsEveryStackOfAnId) {
    const std::uint32_t most = std::numeric_limits<std::uint32_t>::max();
    const InventoryGrid grid{.items = {entry(1, "ammo_9mm", 0, 0, 30), entry(2, "scrap", 0, 0, 1),
                                       entry(3, "ammo_9mm", 0, 0, 12)}};
    EXPECT_EQ(grid.count_of("ammo_9mm"), 42U);
    EXPECT_EQ(grid.count_of("rifle"), 0U);

    // A server grid can hold more than a u32 in total; the count does not wrap to a small one.
    const InventoryGrid huge{
        .items = {entry(1, "scrap", 0, 0, most - 1), entry(2, "scrap", 0, 0, 5)}};
    // The true sum is 4 above the maximum and would wrap to 3, so the count must stop at the
    // largest u32 value.
    EXPECT_EQ(huge.count_of("scrap"), most);
}

TEST(InventoryGrid, FindAndTakeInstancesById) {
    InventoryGrid grid{.items = {entry(1, "scrap", 0, 0, 1), entry(2, "medkit", 1, 0, 1),
                                 entry(3, "bandage", 3, 0, 1)}};
    // A fatal assertion, because the next line dereferences the pointer.
    ASSERT_NE(grid.find_instance(2), nullptr);
    EXPECT_EQ(grid.find_instance(2)->item_id, "medkit");
    EXPECT_EQ(grid.find_instance(9), nullptr);

    const InventoryGrid before = grid;
    EXPECT_EQ(grid.take_instance(9), std::nullopt);
    EXPECT_EQ(grid, before);

    // Taking hands back the whole entry and closes the gap in the list, but the remaining items
    // keep their cells: the bandage stays at x 3.
    EXPECT_EQ(grid.take_instance(2), entry(2, "medkit", 1, 0, 1));
    EXPECT_EQ(grid.items, (std::vector<ItemInstance>{entry(1, "scrap", 0, 0, 1),
                                                     entry(3, "bandage", 3, 0, 1)}));
}

TEST(InventoryGridDeathTest, UnknownItemIdsAreProgrammingErrors) {
    InventoryGrid grid{.columns = 4, .rows = 4};
    // EXPECT_DEATH runs the statement in a child process and matches its error output against the
    // pattern, so the grid in this process is still empty afterwards.
    EXPECT_DEATH((void)grid.try_add({.item_id = "bogus", .quantity = 1}), "unknown item id bogus");

    grid.items.push_back(entry(1, "mystery", 0, 0, 1));
    // The queried cell is not the one the stored entry sits on. can_place still has to look up
    // that entry's size to test for overlap, and there the unknown id ends the process. count_of
    // needs no definition, so it still finds the entry.
    EXPECT_DEATH((void)grid.can_place(2, 2, 1, 1), "unknown item id mystery");
    EXPECT_EQ(grid.count_of("mystery"), 1U);
}
