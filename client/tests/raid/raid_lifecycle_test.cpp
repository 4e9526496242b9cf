// A raid's life on the real client, headless, frame by frame: joined, cleared and built in the
// next frame, reported to the server, rebuilt by a second join, torn down when left; and the
// read-outs of a playground hosted as a raid.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "cameras.hpp"
#include "engine/render/camera.hpp"
#include "engine/scene/transform.hpp"
#include "engine/ui/node.hpp"
#include "engine/window/window.hpp"
#include "movement/character.hpp"
#include "playground.hpp"
#include "raid/hud.hpp"
#include "raid/others.hpp"
#include "raid/player.hpp"
#include "raid/raid.hpp"
#include "raid_support.hpp"

using namespace harrowfen_client;
using harrowfen_shared::MapKind;
using harrowfen_shared::MovementPose;
namespace hs = harrowfen_shared;
namespace msg = harrowfen_shared::client_message;

namespace {

// Adds read-outs of the world to the client. fog() and body() dereference what single() finds
// without a check, so they may be called only while that component exists: body() not before the
// raid is built, nor after it is left.
struct Raid : harrowfen_test::RaidClient {
    float fog() {
        auto& w = world();
        return w.get<engine::render::DistanceFog>(*w.single<engine::render::DistanceFog>())
            ->falloff.density;
    }
    movement::Character& body() {
        return world().required_get<movement::Character>(*world().single<movement::Character>());
    }
    // Counts lights that also carry RaidEntity, so a light from outside the raid cannot hide a
    // raid built twice (2) or not at all (0).
    std::size_t lights() {
        std::size_t n = 0;
        for (auto&& item : world().view<engine::render::DirectionalLight, raid::RaidEntity>()) {
            (void)item;
            ++n;
        }
        return n;
    }
    // Every body root the sync knows, and whether each Smoothed entity is one of them.
    bool no_ghosts() {
        // Searches from the entities to the maps and not the other way: a body left behind by a
        // rebuild no longer has an entry, so a walk through the maps would miss it.
        const auto& v = *world().resource<raid::others::Visuals>();
        for (auto [e, s] : world().view<raid::others::Smoothed>()) {
            bool known = false;
            for (const auto* map : {&v.zombies, &v.teammates}) {
                for (const auto& [id, body] : *map) {
                    known = known || body == e;
                }
            }
            if (!known) {
                return false;
            }
        }
        return true;
    }
};

hs::RaidSnapshot snapshot_with(std::uint32_t teammate, std::uint32_t zombie) {
    return {.time_remaining = 600.0f,
            .health = 100.0f,
            .teammates = {{.player_id = teammate, .position = {5.0f, 0.85f, 5.0f}}},
            .zombies = {{.zombie_id = zombie, .x = 8.0f, .z = 3.0f}}};
}

}  // namespace

TEST(RaidLifecycle, JoinedThenBuiltInTheNextFrameThenReportedEvery50Ms) {
    Raid r;
    r.sent();
    r.join(harrowfen_test::raid_on("R-1"));
    r.frame();  // the handler's frame: the insertion is queued
    EXPECT_EQ(r.world().count<raid::RaidEntity>(), 0u);
    EXPECT_TRUE(r.sent().empty());

    r.frame();  // Raid entered; Clear and Spawn run
    EXPECT_EQ(r.screen(), session::Screen::Raid);
    EXPECT_EQ(engine::window::primary_window(r.world())->cursor.grab_mode,
              engine::window::CursorGrabMode::Locked);
    EXPECT_EQ(r.lights(), 1u);
    EXPECT_GT(r.world().count<raid::RaidEntity>(), 4u) << "ground, box, light, body, display";
    EXPECT_EQ(r.world().count<raid::hud::HudText>(), 3u);
    EXPECT_FLOAT_EQ(r.fog(), 0.032f);
    EXPECT_EQ(r.body().position, glm::vec3(20.0f, 10.0f, 30.0f)) << "spawn centre less 0.85";
    EXPECT_FLOAT_EQ(r.body().yaw, 0.5f);
    EXPECT_FLOAT_EQ(r.body().pitch, 0.0f);
    // Compares the whole list, so it also shows that no player report goes out in the frame that
    // builds the body.
    EXPECT_EQ(r.sent(), std::vector<hs::ClientMessage>{msg::LoadedIntoRaid{}});

    // The first report goes out in the first frame the body exists, then every third 20 ms
    // frame, from the simulated feet plus 0.85 m.
    r.frame(20'000'000);
    // sent_of() drains the link through sent() and drops messages of other types, so a second call
    // for another type in the same frame would find nothing.
    auto first = r.sent_of<msg::ReportPlayerState>();
    ASSERT_EQ(first.size(), 1u);
    // Measured against the body as it stands after the frame: it starts in the air with its feet
    // at 10 m, so the fixed spawn height of 10.85 could already be off.
    EXPECT_FLOAT_EQ(first[0].position.y, r.body().position.y + 0.85f);
    EXPECT_FLOAT_EQ(first[0].position.x, r.body().position.x);
    EXPECT_EQ(first[0].pose, MovementPose::Airborne);
    EXPECT_FALSE(first[0].held_instance_id);
    // An interval of 50 ms is reached after 2.5 frames of 20 ms, so a report waits for the third
    // and the real spacing is 60 ms: 600 ms give 10 reports. Carrying the spare 10 ms over would
    // give 12.
    r.run(30, 20'000'000);
    const auto later = r.sent();
    EXPECT_EQ(later.size(), 10u);
    for (const auto& m : later) {
        EXPECT_TRUE(std::holds_alternative<msg::ReportPlayerState>(m)) << "no second load report";
    }
    EXPECT_EQ(r.lights(), 1u) << "frames that do not change the raid build nothing";
}

TEST(RaidLifecycle, ReportsFollowTheFrameRateAndNeverCatchUp) {
    struct Case {
        engine::app::Nanos dt;
        int frames;
        std::size_t reports;
    };
    // At 144 fps seven frames last 48.6 ms and eight 55.6 ms, so the eighth sends: 80 / 8 = 10. At
    // 250 ms per frame, a sender that caught up would send 5 each time, 20 in all.
    for (const Case c : {Case{6'944'444, 80, 10},     // 144 fps: every 8th frame
                         Case{100'000'000, 10, 10},   // 10 fps: every frame
                         Case{250'000'000, 4, 4}}) {  // a long frame sends one, not five
        Raid r;
        r.join(harrowfen_test::raid_on("R-1"));
        r.run(2);
        // Sends the first report, which is due as soon as the body exists; the next line drops it,
        // so that the count starts with a full interval ahead.
        r.frame(c.dt);  // the first report
        r.sent();
        r.run(c.frames, c.dt);
        EXPECT_EQ(r.sent_of<msg::ReportPlayerState>().size(), c.reports) << c.dt;
    }
}

TEST(RaidLifecycle, PoseFollowsTheBodyStateAndCrouchingWinsOverSprinting) {
    struct Case {
        movement::MovementState state;
        bool crouched;
        bool sprinting;
        MovementPose pose;
    };
    // Rows such as sliding while sprinting or airborne while crouched set a flag that would name
    // another pose, so they show that the state is decided first; the flags decide between the
    // Grounded rows.
    for (const Case& c : {
             Case{movement::Sliding{}, false, true, MovementPose::Sliding},
             Case{movement::Airborne{}, true, false, MovementPose::Airborne},
             Case{movement::WallClimbing{}, false, false, MovementPose::WallClimbing},
             Case{movement::Mantling{}, true, false, MovementPose::Mantling},
             Case{movement::Grounded{}, true, true, MovementPose::Crouching},
             Case{movement::Grounded{}, false, true, MovementPose::Sprinting},
             Case{movement::Grounded{}, false, false, MovementPose::Standing},
         }) {
        movement::Character body;
        body.state = c.state;
        body.crouched = c.crouched;
        body.sprinting = c.sprinting;
        body.position = {1.0f, 2.0f, 3.0f};
        // Neither the dip nor the eye height may reach the report: y is 2 + 0.85 = 2.85 whatever
        // they hold.
        body.landing_dip = 0.3f;
        body.eye_height = 1.0f;
        const auto report = raid::player::report_of(body);
        EXPECT_EQ(report.pose, c.pose) << c.state.index();
        EXPECT_EQ(report.position, (hs::Vector3{1.0f, 2.85f, 3.0f}));
    }
}

TEST(RaidLifecycle, ASecondJoinWithItsFirstSnapshotInTheSameFrameBuildsOneWorldAndOneSetOfBodies) {
    Raid r;
    r.join(harrowfen_test::raid_on("R-1"));
    r.run(2);
    r.snapshot(snapshot_with(7, 1));
    r.run(3);
    // Without bodies of the first raid to clear away, the checks after the second join would prove
    // nothing, so this stops the test.
    ASSERT_EQ(r.world().count<raid::others::Smoothed>(), 2u);
    r.sent();

    // RaidJoined and the new raid's first snapshot arrive together while the Raid screen shows.
    r.join(harrowfen_test::raid_on("R-2"));
    // Must come after join(), which empties the latest snapshot; the other way round the new raid
    // would start without one. Zombie 1 gives way to 2 while teammate 7 stays, so an entry of the
    // old raid and an id used by both are covered.
    r.snapshot(snapshot_with(7, 2));
    r.run(2);
    EXPECT_EQ(r.lights(), 1u);
    EXPECT_EQ(r.world().count<movement::Character>(), 1u);
    EXPECT_EQ(r.world().count<raid::hud::HudText>(), 3u);
    EXPECT_EQ(r.sent_of<msg::LoadedIntoRaid>().size(), 1u);
    EXPECT_EQ(r.world().count<raid::others::Smoothed>(), 2u) << "one teammate, one zombie";
    EXPECT_TRUE(r.no_ghosts());
    const auto& v = *r.world().resource<raid::others::Visuals>();
    EXPECT_EQ(v.zombies.size(), 1u);
    EXPECT_TRUE(v.zombies.contains(2));
    EXPECT_EQ(v.teammates.size(), 1u);

    // A frame without a change of raid rebuilds nothing, and the bodies follow new snapshots.
    const std::size_t entities = r.world().entity_count();
    auto moved = snapshot_with(7, 2);
    moved.zombies[0].x = 12.0f;
    r.snapshot(moved);
    // A frame of 100 ms closes the whole distance, which allows the exact 12; a 60 Hz frame would
    // bring the body from 8 only to about 8.67.
    r.frame(100'000'000);
    EXPECT_EQ(r.world().entity_count(), entities);
    EXPECT_FLOAT_EQ(r.world().get<engine::scene::Transform>(v.zombies.at(2))->translation.x, 12.0f);
    EXPECT_TRUE(r.sent_of<msg::LoadedIntoRaid>().empty());
}

TEST(RaidLifecycle, LeavingTheRaidTakesEverythingAwayAndFreesTheCursor) {
    Raid r;
    const std::size_t before = r.world().entity_count();
    r.join(harrowfen_test::raid_on("R-1"));
    r.run(2);
    r.snapshot(snapshot_with(7, 1));
    r.run(2);
    ASSERT_GT(r.world().entity_count(), before + 10);

    r.end_raid();
    r.frame();
    EXPECT_EQ(r.screen(), session::Screen::RaidSummary);
    EXPECT_EQ(r.world().count<raid::RaidEntity>(), 0u);
    EXPECT_EQ(r.world().count<raid::others::Smoothed>(), 0u);
    EXPECT_EQ(r.world().count<movement::Character>(), 0u);
    EXPECT_EQ(r.world().count<raid::hud::HudText>(), 0u);
    EXPECT_EQ(r.lights(), 0u);
    const auto* window = engine::window::primary_window(r.world());
    EXPECT_EQ(window->cursor.grab_mode, engine::window::CursorGrabMode::None);
    EXPECT_TRUE(window->cursor.visible);
    // Drops what was sent while the raid ran. The ten frames after it last about 167 ms, room for
    // three reports if the sender were still at work.
    r.sent();
    r.run(10);
    EXPECT_TRUE(r.sent().empty()) << "no reports once the raid is left";
}

TEST(RaidLifecycle, APlaygroundRaidThinsTheFogAndShowsTheReadOutsLower) {
    Raid r;
    r.join(harrowfen_test::raid_on("P-1", MapKind::Playground));
    r.run(3);
    EXPECT_FLOAT_EQ(r.fog(), 0.006f);
    // Speed, details and help, in the read-out root's child order.
    auto& w = r.world();
    // Finds the root by climbing from whichever text comes first; with no playground built,
    // begin() would have nothing to give.
    const auto speed = *w.view<playground::PlaygroundText>().begin();
    const auto root = *w.parent_of(std::get<0>(speed));
    EXPECT_TRUE(w.has<raid::RaidEntity>(root));
    std::vector<float> tops;
    for (const auto child : w.children_of(root)) {
        tops.push_back(w.get<engine::ui::Node>(child)->top.value);
    }
    EXPECT_EQ(tops, (std::vector<float>{44.0f, 88.0f, 44.0f})) << "speed, details, help";

    // A second playground raid leaves one set of read-outs; a raid map shows none.
    r.join(harrowfen_test::raid_on("P-2", MapKind::Playground));
    r.run(2);
    // Two texts make one set although the root has three children, so one child goes without the
    // component; a set left over would make it 4.
    EXPECT_EQ(r.world().count<playground::PlaygroundText>(), 2u);
    r.join(harrowfen_test::raid_on("R-3", MapKind::Raid));
    r.run(2);
    EXPECT_EQ(r.world().count<playground::PlaygroundText>(), 0u);
    // Back up from 0.006, so building a raid map has to set the density too, not just building a
    // playground.
    EXPECT_FLOAT_EQ(r.fog(), 0.032f);
}

TEST(RaidLifecycle, ABrokenSpawnOrMissingFogStillBuildsTheWorldAndSaysLoaded) {
    {
        Raid r;
        auto raid = harrowfen_test::raid_on("R-1");
        // One bad number is enough: the position stays valid, and still no body may be made.
        raid.spawn_yaw = std::numeric_limits<float>::quiet_NaN();
        r.join(raid);
        r.run(3);
        EXPECT_EQ(r.world().count<movement::Character>(), 0u) << "no body from a NaN yaw";
        EXPECT_EQ(r.lights(), 1u);
        EXPECT_EQ(r.sent_of<msg::LoadedIntoRaid>().size(), 1u);
    }
    {
        Raid r;
        // The fog sits on the main camera, so removing it there leaves none to set; fog() must not
        // be called in this block.
        r.world().remove<engine::render::DistanceFog>(*r.world().single<cameras::MainCamera>());
        auto raid = harrowfen_test::raid_on("R-1");
        raid.spawn_position.y = std::numeric_limits<float>::infinity();
        r.join(raid);
        r.run(3);
        EXPECT_EQ(r.world().count<movement::Character>(), 0u);
        EXPECT_EQ(r.lights(), 1u);
        EXPECT_EQ(r.sent_of<msg::LoadedIntoRaid>().size(), 1u);
    }
}
