// Grid inventory rules: placement, stacking, counting and taking items out.
#include "harrowfen/inventory.hpp"

#include <algorithm>
#include <limits>
#include <string>
#include <utility>
#include <variant>

#include "fatal.hpp"
#include "harrowfen/catalog.hpp"

namespace harrowfen_shared {

namespace {

// Stops the program on an id missing from the catalog, so callers use the reference without a null
// check. This also covers ids already stored in a grid.
const ItemDefinition& known_item(std::string_view item_id) {
    const ItemDefinition* row = item_definition(item_id);
    if (row == nullptr) {
        detail::fatal("unknown item id " + std::string(item_id));
    }
    return *row;
}

// Sums are taken in int so that a rectangle touching the last column or row cannot wrap.
bool fits(const std::vector<ItemInstance>& entries, int columns, int rows, int x, int y, int width,
          int height) {
    // Ending exactly on the border is allowed: width 2 at x 8 in ten columns gives 10 > 10, which
    // is false.
    if (x + width > columns || y + height > rows) {
        return false;
    }
    for (const ItemInstance& entry : entries) {
        const ItemDefinition& row = known_item(entry.item_id);
        // Rectangles overlap when their ranges cross on both axes. The strict comparisons let
        // neighbours share an edge: an entry covering columns 0 and 1 does not block x 2, as 2 < 0
        // + 2 is false.
        if (x < entry.x + row.width && entry.x < x + width && y < entry.y + row.height &&
            entry.y < y + height) {
            return false;
        }
    }
    return true;
}

}  // namespace

// A firearm starts with a full magazine and anything else with 0. An unknown id is accepted here,
// but becomes fatal once passed to try_add.
LooseItem LooseItem::make(std::string_view item_id, std::uint32_t quantity) {
    std::uint32_t loaded_ammo = 0;
    if (const ItemDefinition* row = item_definition(item_id)) {
        if (const auto* firearm = std::get_if<item_kind::Firearm>(&row->kind)) {
            loaded_ammo = firearm->magazine_size;
        }
    }
    return {.item_id = std::string(item_id), .quantity = quantity, .loaded_ammo = loaded_ammo};
}

bool InventoryGrid::can_place(std::uint8_t x, std::uint8_t y, std::uint8_t width,
                              std::uint8_t height) const {
    return fits(items, columns, rows, x, y, width, height);
}

// Adds all of the item or none of it. Stacks and new ids are worked out on copies that replace the
// members only at the end, so a failure hands the item back with the grid untouched. A quantity of
// 0 succeeds without adding an entry.
std::optional<LooseItem> InventoryGrid::try_add(LooseItem item) {
    const ItemDefinition& row = known_item(item.item_id);
    std::vector<ItemInstance> working = items;
    std::uint32_t next_id = next_instance_id;

    std::uint32_t left = item.quantity;
    for (ItemInstance& entry : working) {
        if (entry.item_id != item.item_id) {
            continue;
        }
        // Tops up existing stacks first. With a limit of 30, adding 40 beside a stack of 25 moves
        // 5 and leaves 35, which become new stacks of 30 and 5. The comparison keeps the unsigned
        // subtraction from wrapping on an overfull stack.
        const std::uint32_t room =
            entry.quantity >= row.max_stack ? 0 : row.max_stack - entry.quantity;
        const std::uint32_t moved = std::min(room, left);
        entry.quantity += moved;
        left -= moved;
    }

    while (left > 0) {
        std::optional<std::pair<int, int>> spot;
        // Takes the first free spot, scanning each row from x 0 before moving to the next.
        for (int y = 0; y < rows && !spot; ++y) {
            for (int x = 0; x < columns && !spot; ++x) {
                if (fits(working, columns, rows, x, y, row.width, row.height)) {
                    spot.emplace(x, y);
                }
            }
        }
        if (!spot) {
            // The item still has its full quantity, because only left was counted down.
            return item;
        }
        const std::uint32_t quantity = std::min(row.max_stack, left);
        working.push_back({.instance_id = next_id,
                           .item_id = item.item_id,
                           .x = static_cast<std::uint8_t>(spot->first),
                           .y = static_cast<std::uint8_t>(spot->second),
                           .quantity = quantity,
                           .loaded_ammo = item.loaded_ammo});
        ++next_id;
        left -= quantity;
    }

    items = std::move(working);
    next_instance_id = next_id;
    return std::nullopt;
}

// Drains matching entries in list order and returns what it got, which is less than n when the
// grid runs short. Taking 35 from stacks of 30 and 10 leaves one stack of 5.
std::uint32_t InventoryGrid::remove_quantity(std::string_view item_id, std::uint32_t n) {
    std::uint32_t taken = 0;
    for (ItemInstance& entry : items) {
        if (taken == n) {
            break;
        }
        if (entry.item_id == item_id) {
            const std::uint32_t moved = std::min(n - taken, entry.quantity);
            entry.quantity -= moved;
            taken += moved;
        }
    }
    // Erasing waits until the loop is over, so the iteration above stays valid.
    std::erase_if(items, [](const ItemInstance& entry) { return entry.quantity == 0; });
    return taken;
}

std::uint32_t InventoryGrid::count_of(std::string_view item_id) const {
    constexpr std::uint32_t most = std::numeric_limits<std::uint32_t>::max();
    std::uint32_t total = 0;
    for (const ItemInstance& entry : items) {
        if (entry.item_id == item_id) {
            // Compares before adding, so the total stops at the largest value instead of wrapping.
            total = entry.quantity > most - total ? most : total + entry.quantity;
        }
    }
    return total;
}

// The pointer refers into items, so a change to that list can invalidate it.
const ItemInstance* InventoryGrid::find_instance(std::uint32_t instance_id) const {
    const auto found = std::find_if(items.begin(), items.end(), [&](const ItemInstance& entry) {
        return entry.instance_id == instance_id;
    });
    return found == items.end() ? nullptr : &*found;
}

std::optional<ItemInstance> InventoryGrid::take_instance(std::uint32_t instance_id) {
    const ItemInstance* found = find_instance(instance_id);
    if (found == nullptr) {
        return std::nullopt;
    }
    // The const pointer is turned into an index to get an iterator that allows moving and erasing.
    const auto at = items.begin() + (found - items.data());
    ItemInstance taken = std::move(*at);
    items.erase(at);
    return taken;
}

}  // namespace harrowfen_shared
