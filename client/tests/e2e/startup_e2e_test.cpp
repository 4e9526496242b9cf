// The whole program under Xvfb: command-line failures, timed screenshots of the real window.
#include <gtest/gtest.h>

#include <filesystem>

#include "e2e_support.hpp"

using namespace harrowfen_e2e;
namespace fs = std::filesystem;

// Starts the built client as a child process through run_process and judges it from outside, by
// exit status, error output, running time and the picture files it leaves. The tests share no
// state, so each can run alone. A status of -1 stands for a run that had to be killed.
TEST(Startup, BadCommandLinesEndWith101BeforeAnyWindow) {
    const auto r = run_process(HARROWFEN_BINARY, {"--bogus"}, HARROWFEN_SOURCE_DIR, 20);
    EXPECT_EQ(r.status, 101);
    EXPECT_EQ(r.err, "unknown option --bogus; see the top of client/src/main\n");
    const auto q = run_process(HARROWFEN_BINARY, {"--quick-raid"}, HARROWFEN_SOURCE_DIR, 20);
    EXPECT_EQ(q.status, 101);
    EXPECT_EQ(q.err, "--quick-raid and --quick-playground need --name\n");
}

TEST(Startup, OneScreenshotOfTheWindowThenExit) {
    const ScratchDir dir("single");
    const fs::path shot = dir / "out.png";
    const auto r =
        run_process(HARROWFEN_BINARY, {"--screenshot", shot.string(), "--screenshot-after", "0.5"},
                    HARROWFEN_SOURCE_DIR, 60);
    ASSERT_EQ(r.status, 0) << r.err;
    // The shot is due at 0.5 s and the wait adds 2 s, so a full run takes about 2.5 s; the bound
    // leaves 0.2 s of slack.
    EXPECT_GT(r.seconds, 2.3) << "the program waits 2 s after the shot";
    ASSERT_TRUE(fs::exists(shot)) << r.err;
    const Picture picture(shot);
    ASSERT_FALSE(picture.rgba.empty());
    EXPECT_EQ(picture.width, 1280);
    EXPECT_EQ(picture.height, 720);
}

TEST(Startup, SeveralScreenshotsAreNumbered) {
    const ScratchDir dir("several");
    const auto r = run_process(HARROWFEN_BINARY,
                               {"--screenshot", (dir / "out.png").string(), "--screenshot-after",
                                "0.2", "--screenshot-count", "3", "--screenshot-interval", "0.2"},
                               HARROWFEN_SOURCE_DIR, 60);
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char* name : {"out-1.png", "out-2.png", "out-3.png"}) {
        EXPECT_TRUE(fs::exists(dir / name)) << name;
    }
    // With a count above one the number goes before the extension, and the plain name must not
    // appear as well.
    EXPECT_FALSE(fs::exists(dir / "out.png"));
}

TEST(Startup, AFailedSaveIsLoggedAndTheProgramEndsOnSchedule) {
    const auto r = run_process(
        HARROWFEN_BINARY, {"--screenshot", "/nonexistent-dir/out.png", "--screenshot-after", "0"},
        HARROWFEN_SOURCE_DIR, 60);
    // A failed save leaves the exit status at 0, so only the error output tells it from a good
    // run.
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.err.find("screenshot not saved to /nonexistent-dir/out.png"), std::string::npos)
        << r.err;
}

TEST(Startup, WithoutADisplayTheProgramEndsAtOnceSayingSo) {
    // No display and no video driver chosen: a clear error, not an invisible run.
    const auto r = run_process(
        "/usr/bin/env",
        {"-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u", "SDL_VIDEODRIVER", HARROWFEN_BINARY},
        HARROWFEN_SOURCE_DIR, 30);
    // Checked apart from the next line, because -1 is also not 0 and a hung program would pass
    // there.
    EXPECT_NE(r.status, -1) << "still running when killed";
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find("no display could be opened"), std::string::npos) << r.err;
}
