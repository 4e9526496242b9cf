// The login screen as the real window shows it under Xvfb: colours of the menu palette, the
// column centred in the window.
#include <gtest/gtest.h>

#include <filesystem>
#include <utility>

#include <glm/common.hpp>
#include <glm/vec2.hpp>

#include "e2e_support.hpp"

namespace fs = std::filesystem;

namespace {

using harrowfen_e2e::Rgb;
using harrowfen_e2e::srgb_bytes;

// The box around every pixel of colour c; empty when there is none.
std::pair<glm::ivec2, glm::ivec2> bounds(const harrowfen_e2e::Picture& shot, Rgb c) {
    // Both corners start beyond the opposite edge, so the first match sets both. With no match
    // `hi` stays at -1, which the test below looks for as "colour not found". Both corners are
    // inclusive, so a width is `hi.x - lo.x + 1`.
    glm::ivec2 lo{shot.width, shot.height};
    glm::ivec2 hi{-1, -1};
    for (int y = 0; y < shot.height; ++y) {
        for (int x = 0; x < shot.width; ++x) {
            if (shot.is(x, y, c)) {
                lo = glm::min(lo, glm::ivec2{x, y});
                hi = glm::max(hi, glm::ivec2{x, y});
            }
        }
    }
    return {lo, hi};
}

}  // namespace

// Runs the client until it has saved its screenshot and ended, then finds each part of the column
// by its palette colour and compares the boxes around them.
TEST(LoginScreen, ShownCentredInThePaletteColours) {
    const harrowfen_e2e::ScratchDir dir("login");
    const fs::path path = dir / "login.png";
    const auto r = harrowfen_e2e::run_process(
        HARROWFEN_BINARY,
        {"--name", "Ann", "--screenshot", path.string(), "--screenshot-after", "0.5"},
        HARROWFEN_SOURCE_DIR, 60);
    ASSERT_EQ(r.status, 0) << r.err;
    const harrowfen_e2e::Picture shot(path);
    ASSERT_FALSE(shot.rgba.empty());

    EXPECT_TRUE(shot.is(3, 3, srgb_bytes(0.09f, 0.10f, 0.10f))) << "the screen background";
    // The opposite corner from (3, 3), which takes a picture of 1280x720.
    EXPECT_TRUE(shot.is(1276, 716, srgb_bytes(0.09f, 0.10f, 0.10f)));

    // The + 1 makes up for the inclusive right edge: a box from 510 to 769 is 260 wide and centred
    // on (510 + 769 + 1) / 2 = 640.
    const auto centre_x = [](std::pair<glm::ivec2, glm::ivec2> b) {
        return static_cast<float>(b.first.x + b.second.x + 1) / 2.0f;
    };
    const auto title = bounds(shot, srgb_bytes(0.85f, 0.50f, 0.17f));
    ASSERT_GE(title.second.x, 0) << "the title in the title colour";
    EXPECT_NEAR(centre_x(title), 640.0f, 3.0f);
    const auto input = bounds(shot, srgb_bytes(0.05f, 0.06f, 0.06f));
    ASSERT_GE(input.second.x, 0) << "the name input";
    EXPECT_EQ(input.second.x - input.first.x + 1, 260);
    EXPECT_NEAR(centre_x(input), 640.0f, 1.0f);
    // y grows downwards, so the input starts below the title's last row.
    EXPECT_GT(input.first.y, title.second.y);
    const auto buttons = bounds(shot, srgb_bytes(0.24f, 0.27f, 0.27f));
    ASSERT_GE(buttons.second.x, 0) << "the buttons";
    EXPECT_NEAR(centre_x(buttons), 640.0f, 1.0f);
    EXPECT_GT(buttons.first.y, input.second.y);
    const auto typed = bounds(shot, srgb_bytes(0.88f, 0.90f, 0.86f));
    EXPECT_GE(typed.first.x, input.first.x) << "Ann and the button labels";
}
