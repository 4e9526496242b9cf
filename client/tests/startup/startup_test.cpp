// Start-up: the command line, the start-up checks, the session resources, the cameras and the
// timed screenshots, on the real application run headless with manual time.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "cameras.hpp"
#include "client_app.hpp"
#include "engine/render/camera.hpp"
#include "engine/render/screenshot.hpp"
#include "engine/scene/transform.hpp"
#include "headless_client.hpp"
#include "screenshots.hpp"
#include "session.hpp"

using namespace harrowfen_client;
using engine::app::App;
using harrowfen_shared::MapKind;
using harrowfen_test::frame_time;
using harrowfen_test::HeadlessClient;
using session::Screen;

namespace {

// Yields either a plan or an error, never both; the two helpers below each unwrap one side of it.
std::variant<StartupPlan, LaunchError> plan(std::vector<std::string> args) {
    return plan_startup(args);
}

// Gives "" when the arguments are accepted. The messages expected below are all non-empty, so a
// command line that is wrongly accepted fails the comparison.
std::string error_of(std::vector<std::string> args) {
    auto result = plan(std::move(args));
    return std::holds_alternative<LaunchError>(result) ? std::get<LaunchError>(result).message : "";
}

// Uses EXPECT because ASSERT cannot appear in a function that returns a value. Refused arguments
// mark the test as failed and print the message, then the caller goes on with default options
// instead of std::get throwing.
LaunchOptions options_of(std::vector<std::string> args) {
    auto result = plan(std::move(args));
    EXPECT_TRUE(std::holds_alternative<StartupPlan>(result))
        << (std::holds_alternative<LaunchError>(result) ? std::get<LaunchError>(result).message
                                                        : "");
    return std::holds_alternative<StartupPlan>(result) ? std::get<StartupPlan>(result).options
                                                       : LaunchOptions{};
}

// Despawns the screenshot requests as the renderer would, returning their paths.
std::vector<std::string> take_requests(engine::ecs::World& world) {
    std::vector<std::string> paths;
    // Entities are gathered first and despawned after the loop, since removing them inside it
    // would change the storage the view is walking. The paths are copied out because a request's
    // component goes away with its entity.
    std::vector<engine::ecs::Entity> entities;
    for (auto [e, r] : world.view<engine::render::ScreenshotRequest>()) {
        paths.push_back(r.path);
        entities.push_back(e);
    }
    // Removing the requests is what lets a caller that polls every frame count each one once; a
    // request left in place would be returned again on the next call.
    for (auto e : entities) {
        world.despawn(e);
    }
    return paths;
}

}  // namespace

TEST(LaunchOptions, FailuresEndWithTheExactText) {
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // A count must be an unsigned 32-bit number, so "-3" fails on its sign and 4294967296 is one
    // past the largest value. The times -1, inf, NaN and 1e30 all read as floats and fail only
    // when --screenshot makes them be converted to a Duration. The case with both
    // --quick-playground and a time of -1 fixes the order of those two checks: the missing --name
    // is reported first.
    const std::vector<Case> cases = {
        {{"--bogus"}, "unknown option --bogus; see the top of client/src/main"},
        {{"--name=Ann"}, "unknown option --name=Ann; see the top of client/src/main"},
        {{"-name", "Ann"}, "unknown option -name; see the top of client/src/main"},
        {{"--Name", "Ann"}, "unknown option --Name; see the top of client/src/main"},
        {{"ann"}, "unknown option ann; see the top of client/src/main"},
        {{"--name"}, "--name needs a value"},
        {{"--log-fps", "--screenshot"}, "--screenshot needs a value"},
        {{"--screenshot-count"}, "--screenshot-count needs a value"},
        {{"--screenshot-count", "-3"}, "--screenshot-count takes a number: invalid digit found"},
        {{"--screenshot-count", "4294967296"},
         "--screenshot-count takes a number: number too large to fit in 32 bits"},
        {{"--screenshot-count", "+"}, "--screenshot-count takes a number: invalid digit found"},
        {{"--screenshot-count", ""},
         "--screenshot-count takes a number: cannot parse a number from an empty value"},
        {{"--screenshot-count", "1.0"}, "--screenshot-count takes a number: invalid digit found"},
        {{"--screenshot-after", "soon"}, "--screenshot-after takes seconds: invalid float literal"},
        {{"--screenshot-after", " 1"}, "--screenshot-after takes seconds: invalid float literal"},
        {{"--screenshot-interval", "1e"},
         "--screenshot-interval takes seconds: invalid float literal"},
        // The first bad value in argument order is reported.
        {{"--screenshot-interval", "x", "--bogus"},
         "--screenshot-interval takes seconds: invalid float literal"},
        {{"--quick-raid"}, "--quick-raid and --quick-playground need --name"},
        {{"--quick-playground", "--screenshot", "a.png", "--screenshot-after", "-1"},
         "--quick-raid and --quick-playground need --name"},
        {{"--screenshot", "a.png", "--screenshot-after", "-1"},
         "cannot convert float seconds to Duration: value is negative"},
        {{"--screenshot", "a.png", "--screenshot-after", "inf"},
         "cannot convert float seconds to Duration: value is either too big or NaN"},
        {{"--screenshot", "a.png", "--screenshot-after", "NaN"},
         "cannot convert float seconds to Duration: value is either too big or NaN"},
        {{"--screenshot", "a.png", "--screenshot-after", "1e30"},
         "cannot convert float seconds to Duration: value is either too big or NaN"},
    };
    for (const Case& c : cases) {
        // The first argument labels a failing case, so each case needs at least one; front() on an
        // empty list is undefined.
        EXPECT_EQ(error_of(c.args), c.message) << c.args.front();
    }
}

TEST(LaunchOptions, ValuesDefaultsAndRepeats) {
    const LaunchOptions none = options_of({});
    EXPECT_FALSE(none.name || none.server || none.screenshot || none.movement_tuning || none.quick);
    EXPECT_FALSE(none.log_fps || none.offline_playground);

    // An option takes the next argument as its value whatever it looks like, and the last use
    // wins. The first --name takes "--server", then "a" and "b" replace it; --quick-raid likewise
    // replaces --quick-playground. A leading plus is allowed in a count, so "+3" gives 3.
    const LaunchOptions o =
        options_of({"--name", "--server", "--name", "a", "--name", "b", "--quick-playground",
                    "--quick-raid", "--screenshot-count", "+3", "--screenshot-after", "-1",
                    "--screenshot-interval", ".5", "--log-fps", "--log-fps", "--playground"});
    EXPECT_EQ(o.name, "b");
    EXPECT_FALSE(o.server) << "--server was taken as the value of --name";
    EXPECT_EQ(o.quick, MapKind::Raid);
    EXPECT_EQ(o.screenshot_count, 3u);
    EXPECT_EQ(o.screenshot_after, -1.0f) << "read and validated, unused without --screenshot";
    EXPECT_EQ(o.screenshot_interval, 0.5f);
    EXPECT_TRUE(o.log_fps && o.offline_playground);

    EXPECT_EQ(options_of({"--quick-raid", "--name", ""}).name, "")
        << "only the presence of --name counts";
    // Minus zero passes the negative check although it is written with a sign and --screenshot is
    // present. The two zeros compare equal, so what matters here is that the arguments are
    // accepted.
    EXPECT_EQ(options_of({"--screenshot", "a.png", "--screenshot-after", "-0"}).screenshot_after,
              -0.0f);
    // 1e50 is beyond the range of a float and reads as infinity, not as a bad literal. Without
    // --screenshot it is never converted to a Duration, so it is accepted.
    EXPECT_EQ(options_of({"--screenshot-after", "1e50"}).screenshot_after,
              std::numeric_limits<float>::infinity());
}

// The client's constructor has already run one frame of zero length, so these are the values after
// start-up systems and that frame, with no input given.
TEST(Startup, DefaultsBeforeAnyEvent) {
    HeadlessClient client({"--name", "Ann"});
    auto& w = client.app.world();
    EXPECT_EQ(engine::app::current_state<Screen>(w), Screen::Login);
    EXPECT_EQ(w.resource<session::Session>()->name, "Ann");
    EXPECT_EQ(w.resource<session::Session>()->status, "");
    EXPECT_FALSE(w.resource<session::LatestSnapshot>()->snapshot);
    EXPECT_TRUE(w.resource<session::TeammateStatuses>()->teammates.empty());
    EXPECT_FALSE(w.has_resource<session::ActiveRaid>());
    EXPECT_FALSE(w.has_resource<session::QuickRaid>());
    EXPECT_FALSE(w.has_resource<ScreenshotPlan>());
}

// No update is called here: the frame run by the constructor must be enough to change the screen.
TEST(Startup, PlaygroundOptionLeavesLoginInTheFirstFrame) {
    HeadlessClient client({"--playground"});
    EXPECT_EQ(engine::app::current_state<Screen>(client.app.world()), Screen::Playground);
}

TEST(Cameras, OneWorldCameraWithFogAndAnOverlayCameraAndLightAsChildren) {
    HeadlessClient client({});
    auto& w = client.app.world();
    using namespace engine::draw;
    using namespace engine::render;
    using namespace engine::scene;
    const auto main = w.single<cameras::MainCamera>();
    const auto overlay = w.single<cameras::ViewmodelCamera>();
    const auto fog = w.single<DistanceFog>();
    ASSERT_TRUE(main && overlay && fog);
    // The fog sits on the main camera's own entity, while the overlay camera and the light are
    // separate entities parented to it and so follow its movement.
    EXPECT_EQ(*fog, *main);
    EXPECT_EQ(w.parent_of(*overlay), main);
    EXPECT_EQ(w.get<DistanceFog>(*fog)->falloff.density, 0.032f);
    // The overlay is drawn over the main camera's picture, which a clear would wipe out.
    EXPECT_EQ(w.get<Camera>(*overlay)->clear, ClearMode::None);
    // Mask 2 is bit 1 alone. The light below has the same mask, so the two must be changed
    // together.
    EXPECT_EQ(w.get<RenderLayers>(*overlay)->mask, 2u);
    // 75 degrees in radians: 75 * pi / 180 = 1.3089969.
    EXPECT_NEAR(std::get<PerspectiveProjection>(w.required_get<Projection>(*main)).fov_y,
                1.3089969f, 1e-7f);
    EXPECT_EQ(w.get<GlobalTransform>(*main)->translation(), glm::vec3(0.0f, 1.6f, 0.0f));

    const auto light = w.single<DirectionalLight>();
    ASSERT_TRUE(light);
    EXPECT_EQ(w.parent_of(*light), main);
    EXPECT_EQ(w.get<DirectionalLight>(*light)->illuminance, 5000.0f);
    EXPECT_FALSE(w.get<DirectionalLight>(*light)->shadows);
    EXPECT_EQ(w.get<RenderLayers>(*light)->mask, 2u);
    // Turns the forward axis, -Z, by the light's rotation to get the direction it shines in. The
    // expected values are (0.4, -1, -0.6) divided by its length, 1.2329.
    const glm::vec3 shines = w.get<Transform>(*light)->rotation * glm::vec3(0, 0, -1);
    EXPECT_NEAR(shines.x, 0.3244f, 1e-4f);
    EXPECT_NEAR(shines.y, -0.8111f, 1e-4f);
    EXPECT_NEAR(shines.z, -0.4867f, 1e-4f);

    // Hundreds of frames later there is still exactly one of each.
    for (int i = 0; i < 300; ++i) {
        client.app.update(frame_time);
    }
    EXPECT_TRUE(w.single<cameras::MainCamera>() && w.single<cameras::ViewmodelCamera>() &&
                w.single<DistanceFog>());
    // Tests whether an exit code is present, so a request to exit with code 0 would fail here too.
    EXPECT_FALSE(client.app.exit_requested());
}

TEST(Notices, AtMostFiveEachGoneOnceFourSecondsHaveAccumulated) {
    HeadlessClient client({});
    auto& w = client.app.world();
    auto* notices = w.resource_mut<session::Notices>();
    for (const char* text : {"1", "2", "3", "4", "5", "6"}) {
        notices->push(text);
    }
    // ASSERT stops the test on a wrong size, because front() and entries[3] below rely on five
    // entries. The sixth push dropped the oldest, leaving 2 to 6.
    ASSERT_EQ(notices->entries.size(), 5u);
    EXPECT_EQ(notices->entries.front().text, "2");
    notices->push("6");
    EXPECT_EQ(notices->entries.back().text, "6");
    // After the second "6" the list is 3, 4, 5, 6, 6, so index 3 holds the earlier of the two.
    EXPECT_EQ(notices->entries[3].text, "6") << "the same text pushed twice gives two notices";

    // One step is 0.25 s, so 15 steps make 3.75 s. The next is a nanosecond short of a full step,
    // and the last update supplies that nanosecond to land exactly on 4 s.
    for (int i = 0; i < 15; ++i) {
        client.app.update(engine::app::max_frame_delta);
    }
    client.app.update(engine::app::max_frame_delta - 1);
    EXPECT_EQ(w.resource<session::Notices>()->entries.size(), 5u) << "3.999999999 s";
    client.app.update(1);
    EXPECT_TRUE(w.resource<session::Notices>()->entries.empty()) << "4 s";
}

TEST(Screenshots, FileNames) {
    struct Case {
        std::string path;
        std::uint32_t count;
        std::uint32_t number;
        std::string expected;
    };
    // With a count of 1 the path is used as given, whatever its extension. Above 1, the last
    // extension is replaced by the number and .png: run.tar.bmp keeps ".tar". A dot in a directory
    // name or at the start of a file name does not begin an extension, and a trailing dot is
    // dropped.
    const std::vector<Case> cases = {
        {"shot.jpg", 1, 1, "shot.jpg"},
        {"shots/run.png", 3, 2, "shots/run-2.png"},
        {"shots/run.tar.bmp", 2, 1, "shots/run.tar-1.png"},
        {"shot", 3, 1, "shot-1.png"},
        {"dir.d/shot", 2, 2, "dir.d/shot-2.png"},
        {"dir/.hidden", 2, 1, "dir/.hidden-1.png"},
        {"dir/a.", 2, 1, "dir/a-1.png"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(screenshot_file_name(c.path, c.count, c.number), c.expected) << c.path;
    }
}

TEST(Screenshots, TheTimerPlanTakesEachShotThenEndsTheProgram) {
    struct Case {
        std::vector<std::string> args;
        // Frame (from 0, 0.1 s each after the first) at which each request appears, and the
        // frame in which the exit is written.
        std::vector<int> shot_frames;
        // Parallel to shot_frames: one path for each frame listed there, in the same order.
        std::vector<std::string> files;
        int exit_frame;
        int exit_code;
    };
    // By default the first shot comes at 8 s, frame 80, and the exit 2 s after the last shot,
    // frame 100. Three shots 0.5 s apart fall on 80, 85 and 90, so the exit moves to 110. With a
    // count of 0 there is no shot to wait for, and the exit comes as soon as the 0.5 s delay ends,
    // on frame 5. A single shot never uses the interval, so -1 does no harm in the last case.
    const std::vector<Case> cases = {
        {{"--screenshot", "a.png"}, {80}, {"a.png"}, 100, 0},
        {{"--screenshot", "s/r.png", "--screenshot-count", "3", "--screenshot-interval", "0.5"},
         {80, 85, 90},
         {"s/r-1.png", "s/r-2.png", "s/r-3.png"},
         110,
         0},
        {{"--screenshot", "a.png", "--screenshot-after", "0"}, {0}, {"a.png"}, 20, 0},
        {{"--screenshot", "a.png", "--screenshot-after", "0.5", "--screenshot-count", "0"},
         {},
         {},
         5,
         0},
        // A negative interval is found when first used, and that frame's shot is not taken.
        {{"--screenshot", "a.png", "--screenshot-count", "2", "--screenshot-interval", "-1"},
         {},
         {},
         80,
         101},
        {{"--screenshot", "a.png", "--screenshot-interval", "-1"}, {80}, {"a.png"}, 100, 0},
    };
    for (const Case& c : cases) {
        HeadlessClient client(c.args);
        std::vector<int> shot_frames;
        std::vector<std::string> files;
        int exit_frame = -1;
        // Ends at the first exit request. The limit of 200 frames, 20 s, stops a plan that never
        // exits; exit_frame then stays -1 and fails the comparison.
        for (int f = 0; f <= 200 && exit_frame < 0; ++f) {
            if (f > 0) {  // the client has run frame 0
                client.frame(engine::app::nanos_per_second / 10);
            }
            // Requests are collected before the exit is looked at, so a shot asked for in the exit
            // frame would still be recorded.
            for (const std::string& path : take_requests(client.world())) {
                shot_frames.push_back(f);
                files.push_back(path);
            }
            if (client.app.exit_requested()) {
                exit_frame = f;
            }
        }
        EXPECT_EQ(shot_frames, c.shot_frames) << c.args.back();
        EXPECT_EQ(files, c.files) << c.args.back();
        EXPECT_EQ(exit_frame, c.exit_frame) << c.args.back();
        EXPECT_EQ(client.app.exit_requested().value_or(-1), c.exit_code) << c.args.back();
    }
}
