// The offline playground in a real window under Xvfb: a screenshot of the course, and a run
// driven with xdotool in which the body moves.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include "e2e_support.hpp"
#include "server_flows.hpp"

using namespace harrowfen_e2e;
namespace fs = std::filesystem;

namespace {

bool wait_for_file(const fs::path& path, double seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < until) {
        if (fs::exists(path)) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

}  // namespace

TEST(Playground, TheCourseWithItsReadOuts) {
    const ScratchDir dir("playground");
    const auto r = run_process(
        HARROWFEN_BINARY,
        {"--playground", "--screenshot", (dir / "shot.png").string(), "--screenshot-after", "2"},
        HARROWFEN_SOURCE_DIR, 90);
    ASSERT_EQ(r.status, 0) << r.err;
    const Picture shot(dir / "shot.png");
    ASSERT_EQ(shot.width, 1280);
    // The speed read-out in its orange near the top left corner.
    std::size_t orange = 0;
    for (int y = 12; y < 50; ++y) {
        for (int x = 16; x < 160; ++x) {
            const unsigned char* p = shot.at(x, y);
            orange += (p[0] > 180 && p[1] > 90 && p[1] < 160 && p[2] < 90) ? 1 : 0;
        }
    }
    EXPECT_GT(orange, 50u);
    // The course fills the view: the lower half is far from one flat colour.
    std::size_t varied = 0;
    const unsigned char* first = shot.at(0, 719);
    for (int x = 0; x < 1280; x += 4) {
        varied += std::memcmp(shot.at(x, 600), first, 3) != 0 ? 1U : 0U;
    }
    EXPECT_GT(varied, 100u);
}

TEST(Playground, ADrivenRunMovesTheBody) {
    const ScratchDir dir("driven");
    // A screen of its own: input on a screen shared with other tests' windows could reach them.
    const VirtualScreen screen(dir.path());
    ASSERT_TRUE(screen.started());
    BackgroundProcess client = start_process(
        HARROWFEN_BINARY,
        {"--playground", "--screenshot", (dir / "shot.png").string(), "--screenshot-after", "1",
         "--screenshot-count", "2", "--screenshot-interval", "1.5"},
        HARROWFEN_SOURCE_DIR, {screen.display_variable()});
    ASSERT_TRUE(wait_for_file(dir / "shot-1.png", 60));
    // Real (XTEST) input, not events sent to the window, which the window layer ignores.
    ASSERT_TRUE(
        screen.xdotool({"search", "--sync", "--name", "^Harrowfen$", "windowfocus", "--sync",
                        "mousemove", "--window", "%1", "640", "360", "click", "1"}));
    ASSERT_TRUE(screen.xdotool({"keydown", "Shift_L", "w"}));
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    ASSERT_TRUE(screen.xdotool({"key", "space"}));
    const bool second = wait_for_file(dir / "shot-2.png", 60);
    ASSERT_TRUE(screen.xdotool({"keyup", "w", "Shift_L"}));
    const auto r = wait_process(client, 60);
    ASSERT_TRUE(second);
    ASSERT_EQ(r.status, 0) << r.err;

    const Picture before(dir / "shot-1.png");
    const Picture after(dir / "shot-2.png");
    EXPECT_GT(before.differences(after, 16, 12, 200, 50), 30u) << "the speed read-out changed";
    EXPECT_GT(before.differences(after, 0, 300, 1280, 720), 10000u) << "the view moved";
}
