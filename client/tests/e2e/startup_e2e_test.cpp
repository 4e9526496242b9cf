// The whole program under Xvfb: command-line failures, timed screenshots of the real window.
#include <gtest/gtest.h>

#include <filesystem>

#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

#include "process.hpp"

using harrowfen_e2e::run_process;
namespace fs = std::filesystem;

namespace {

fs::path scratch_dir(const std::string& name) {
    const fs::path dir = fs::temp_directory_path() / ("harrowfen_e2e_" + name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

}  // namespace

TEST(Startup, BadCommandLinesEndWith101BeforeAnyWindow) {
    const auto r = run_process(HARROWFEN_BINARY, {"--bogus"}, HARROWFEN_SOURCE_DIR, 20);
    EXPECT_EQ(r.status, 101);
    EXPECT_EQ(r.err, "unknown option --bogus; see the top of client/src/main\n");
    const auto q = run_process(HARROWFEN_BINARY, {"--quick-raid"}, HARROWFEN_SOURCE_DIR, 20);
    EXPECT_EQ(q.status, 101);
    EXPECT_EQ(q.err, "--quick-raid and --quick-playground need --name\n");
}

TEST(Startup, OneScreenshotOfTheWindowThenExit) {
    const fs::path dir = scratch_dir("single");
    const fs::path shot = dir / "out.png";
    const auto r =
        run_process(HARROWFEN_BINARY, {"--screenshot", shot.string(), "--screenshot-after", "0.5"},
                    HARROWFEN_SOURCE_DIR, 60);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_GT(r.seconds, 2.3) << "the program waits 2 s after the shot";
    ASSERT_TRUE(fs::exists(shot)) << r.err;
    int w = 0;
    int h = 0;
    int channels = 0;
    unsigned char* pixels = stbi_load(shot.c_str(), &w, &h, &channels, 4);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(w, 1280);
    EXPECT_EQ(h, 720);
    stbi_image_free(pixels);
}

TEST(Startup, SeveralScreenshotsAreNumbered) {
    const fs::path dir = scratch_dir("several");
    const auto r = run_process(HARROWFEN_BINARY,
                               {"--screenshot", (dir / "out.png").string(), "--screenshot-after",
                                "0.2", "--screenshot-count", "3", "--screenshot-interval", "0.2"},
                               HARROWFEN_SOURCE_DIR, 60);
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char* name : {"out-1.png", "out-2.png", "out-3.png"}) {
        EXPECT_TRUE(fs::exists(dir / name)) << name;
    }
    EXPECT_FALSE(fs::exists(dir / "out.png"));
}

TEST(Startup, AFailedSaveIsLoggedAndTheProgramEndsOnSchedule) {
    const auto r = run_process(
        HARROWFEN_BINARY, {"--screenshot", "/nonexistent-dir/out.png", "--screenshot-after", "0"},
        HARROWFEN_SOURCE_DIR, 60);
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.err.find("screenshot not saved to /nonexistent-dir/out.png"), std::string::npos)
        << r.err;
}
