// The login screen as the real window shows it under Xvfb: colours of the menu palette, the
// column centred in the window.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include <stb/stb_image.h>
#include <glm/common.hpp>
#include <glm/vec2.hpp>

#include "process.hpp"

namespace fs = std::filesystem;

namespace {

struct Rgb {
    int r, g, b;
};

// The sRGB bytes of a palette colour given as fractions.
Rgb bytes(float r, float g, float b) {
    return {static_cast<int>(r * 255.0f + 0.5f), static_cast<int>(g * 255.0f + 0.5f),
            static_cast<int>(b * 255.0f + 0.5f)};
}

struct Shot {
    int width = 0;
    int height = 0;
    unsigned char* pixels = nullptr;
    ~Shot() { stbi_image_free(pixels); }

    [[nodiscard]] bool is(int x, int y, Rgb c) const {
        const unsigned char* p = pixels + (static_cast<std::size_t>(y) * width + x) * 4;
        return std::abs(p[0] - c.r) <= 2 && std::abs(p[1] - c.g) <= 2 && std::abs(p[2] - c.b) <= 2;
    }
    // The box around every pixel of colour c; empty when there is none.
    [[nodiscard]] std::pair<glm::ivec2, glm::ivec2> bounds(Rgb c) const {
        glm::ivec2 lo{width, height};
        glm::ivec2 hi{-1, -1};
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                if (is(x, y, c)) {
                    lo = glm::min(lo, glm::ivec2{x, y});
                    hi = glm::max(hi, glm::ivec2{x, y});
                }
            }
        }
        return {lo, hi};
    }
};

}  // namespace

TEST(LoginScreen, ShownCentredInThePaletteColours) {
    const fs::path dir = fs::temp_directory_path() / "harrowfen_e2e_login";
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path path = dir / "login.png";
    const auto r = harrowfen_e2e::run_process(
        HARROWFEN_BINARY,
        {"--name", "Ann", "--screenshot", path.string(), "--screenshot-after", "0.5"},
        HARROWFEN_SOURCE_DIR, 60);
    ASSERT_EQ(r.status, 0) << r.err;
    Shot shot;
    int channels = 0;
    shot.pixels = stbi_load(path.c_str(), &shot.width, &shot.height, &channels, 4);
    ASSERT_NE(shot.pixels, nullptr);

    EXPECT_TRUE(shot.is(3, 3, bytes(0.09f, 0.10f, 0.10f))) << "the screen background";
    EXPECT_TRUE(shot.is(1276, 716, bytes(0.09f, 0.10f, 0.10f)));

    const auto centre_x = [](std::pair<glm::ivec2, glm::ivec2> b) {
        return (b.first.x + b.second.x + 1) / 2.0f;
    };
    const auto title = shot.bounds(bytes(0.85f, 0.50f, 0.17f));
    ASSERT_GE(title.second.x, 0) << "the title in the title colour";
    EXPECT_NEAR(centre_x(title), 640.0f, 3.0f);
    const auto input = shot.bounds(bytes(0.05f, 0.06f, 0.06f));
    ASSERT_GE(input.second.x, 0) << "the name input";
    EXPECT_EQ(input.second.x - input.first.x + 1, 260);
    EXPECT_NEAR(centre_x(input), 640.0f, 1.0f);
    EXPECT_GT(input.first.y, title.second.y);
    const auto buttons = shot.bounds(bytes(0.24f, 0.27f, 0.27f));
    ASSERT_GE(buttons.second.x, 0) << "the buttons";
    EXPECT_NEAR(centre_x(buttons), 640.0f, 1.0f);
    EXPECT_GT(buttons.first.y, input.second.y);
    const auto typed = shot.bounds(bytes(0.88f, 0.90f, 0.86f));
    EXPECT_GE(typed.first.x, input.first.x) << "Ann and the button labels";
}
