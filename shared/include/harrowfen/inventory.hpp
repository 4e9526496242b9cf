// Grid inventories: the stash, the raid backpack and loot containers as rectangles of cells
// holding item stacks, with the rules for fitting, stacking, counting and taking items.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace harrowfen_shared {

// One stack of one item kind. It covers the cells x to x + width - 1 and y to y + height - 1,
// width and height being its catalog row's.
struct ItemInstance {
    std::uint32_t instance_id = 0;
    std::string item_id{};
    std::uint8_t x = 0;
    std::uint8_t y = 0;
    std::uint32_t quantity = 0;
    std::uint32_t loaded_ammo = 0;

    bool operator==(const ItemInstance&) const = default;
};

// An item that is in no grid yet.
struct LooseItem {
    std::string item_id{};
    std::uint32_t quantity = 0;
    std::uint32_t loaded_ammo = 0;  // copied into every entry made from this item

    // A loose item loaded as the catalog says: a firearm gets its magazine size, anything else
    // (an id not in the catalog included) 0 rounds. Never fails.
    static LooseItem make(std::string_view item_id, std::uint32_t quantity);

    bool operator==(const LooseItem&) const = default;
};

// A rectangle of `columns` x `rows` cells. The operations below keep three invariants on a
// grid that holds them: every entry lies inside the grid, no two entries overlap, and every
// entry's item id is in the catalog. They act on a grid the caller owns exclusively and share
// nothing but the read-only catalog.
//
// `can_place` and `try_add` stop the program with "unknown item id {id}" when an id they must
// size is not in the catalog: they are for grids that keep the invariants, which a grid
// decoded from the network need not do, so check such a grid before calling them. The other
// operations accept any id.
struct InventoryGrid {
    std::uint8_t columns = 0;
    std::uint8_t rows = 0;
    std::vector<ItemInstance> items{};  // in the grid's own order, the order panels list them
    std::uint32_t next_instance_id = 0;

    // Whether a width x height rectangle with its top-left cell at (x, y) lies inside the grid
    // and overlaps no entry.
    [[nodiscard]] bool can_place(std::uint8_t x, std::uint8_t y, std::uint8_t width,
                                 std::uint8_t height) const;

    // Adds the whole quantity or nothing. The item first tops up existing stacks of its id, in
    // order, then fills new entries placed at the first free cell scanning rows from the top
    // and each row from the left. Returns nothing when the item went in; when it does not fit,
    // the grid is left exactly as it was and the item is handed back unchanged.
    [[nodiscard]] std::optional<LooseItem> try_add(LooseItem item);

    // Takes up to n items of that id, first entries first, then drops every entry left with
    // quantity 0 (whatever its id). Returns how many were taken, less than n when the grid
    // held fewer.
    std::uint32_t remove_quantity(std::string_view item_id, std::uint32_t n);

    // The total quantity of that id; saturates at the largest u32 rather than wrapping.
    [[nodiscard]] std::uint32_t count_of(std::string_view item_id) const;

    // The first entry with that instance id, or null. The pointer lives until the grid
    // changes.
    [[nodiscard]] const ItemInstance* find_instance(std::uint32_t instance_id) const;

    // Removes and returns the first entry with that instance id; the other entries keep their
    // order. Nothing (and no change) when there is none.
    std::optional<ItemInstance> take_instance(std::uint32_t instance_id);

    bool operator==(const InventoryGrid&) const = default;
};

}  // namespace harrowfen_shared
