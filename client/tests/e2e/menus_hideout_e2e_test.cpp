// The Hideout as the real window shows it under Xvfb, from the test-only program that fills the
// session by hand: a stash too long for the window scrolls inside its card, cut off at the
// card's padding, and the party card stands beside the inventories.
#include <gtest/gtest.h>

#include <filesystem>

#include "e2e_support.hpp"

namespace fs = std::filesystem;

namespace {

using harrowfen_e2e::Rgb;
using harrowfen_e2e::srgb_bytes;

// The rows of column x that hold colour c, from the top.
std::vector<int> rows_of(const harrowfen_e2e::Picture& shot, int x, Rgb c) {
    std::vector<int> rows;
    for (int y = 0; y < shot.height; ++y) {
        if (shot.is(x, y, c)) {
            rows.push_back(y);
        }
    }
    return rows;
}

}  // namespace

TEST(HideoutScreen, ALongStashScrollsInsideItsCardBesideThePartyCard) {
    const harrowfen_e2e::ScratchDir dir("hideout");
    const fs::path path = dir / "hideout.png";
    const auto r = harrowfen_e2e::run_process(
        HARROWFEN_HIDEOUT_VIEW,
        {"--in-party", "--screenshot", path.string(), "--screenshot-after", "0.5"},
        HARROWFEN_SOURCE_DIR, 60);
    ASSERT_EQ(r.status, 0) << r.err;
    const harrowfen_e2e::Picture shot(path);
    ASSERT_EQ(shot.height, 720);

    const Rgb screen = srgb_bytes(0.09f, 0.10f, 0.10f);
    const Rgb card = srgb_bytes(0.14f, 0.16f, 0.16f);
    const Rgb button = srgb_bytes(0.24f, 0.27f, 0.27f);
    EXPECT_TRUE(shot.is(3, 3, screen));
    // The stash card's left padding and its item buttons, down one column each.
    const std::vector<int> card_rows = rows_of(shot, 30, card);
    ASSERT_FALSE(card_rows.empty());
    EXPECT_EQ(card_rows.back(), 720 - 24 - 1) << "the card ends at the screen's padding";
    const std::vector<int> button_rows = rows_of(shot, 60, button);
    ASSERT_FALSE(button_rows.empty());
    EXPECT_EQ(button_rows.back(), 720 - 24 - 16 - 1) << "items are cut off at the card's padding";
    EXPECT_TRUE(shot.is(60, 720 - 24 - 8, card));
    EXPECT_TRUE(shot.is(60, 720 - 10, screen));
    // The party card, right of the two inventory cards, ends well above the window's bottom.
    const std::vector<int> party_rows = rows_of(shot, 820, card);
    ASSERT_FALSE(party_rows.empty());
    EXPECT_LT(party_rows.back(), 500);
}
