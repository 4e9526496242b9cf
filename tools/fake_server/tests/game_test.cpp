#include "game.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

namespace fake = harrowfen_fake_server;
namespace hs = harrowfen_shared;

namespace {

constexpr hs::Vector3 spawn{88.5f, 0.85f, 96.0f};

// A raid on the raid map after its squad wait, one zombie at (x, z) and no teammate.
fake::Raid raid_with_zombie_at(float x, float z, fake::RaidRules rules = {}) {
    rules.zombies = 1;
    rules.teammates = 0;
    fake::Raid raid = fake::begin_raid(rules, fake::raid_layout(hs::MapKind::Raid), spawn);
    raid.zombies[0].x = x;
    raid.zombies[0].z = z;
    fake::advance(raid, rules.squad_wait);
    return raid;
}

// Advances in steps of 50 ms, as the server does, until `seconds` have passed or the raid ended.
void play(fake::Raid& raid, double seconds) {
    for (double t = 0; t < seconds && !raid.outcome; t += 0.05) {
        fake::advance(raid, 0.05);
    }
}

}  // namespace

TEST(Game, HealthFallsOnlyWhileAZombieIsWithinReachAndThePlayerDiesAtZero) {
    fake::Raid far = raid_with_zombie_at(spawn.x + 30, spawn.z);
    play(far, 60);
    EXPECT_EQ(far.health, 100) << "a zombie out of sight neither comes nor bites";
    EXPECT_FALSE(far.zombies[0].chasing);

    fake::Raid above = raid_with_zombie_at(spawn.x, spawn.z);
    fake::report_position(above, {spawn.x, 3.85f, spawn.z});
    play(above, 5);
    EXPECT_EQ(above.health, 100) << "a player on a box is out of reach of the zombie below";

    fake::Raid near = raid_with_zombie_at(spawn.x + 6, spawn.z);
    play(near, 2);
    EXPECT_EQ(near.health, 100) << "the zombie has not come close yet";
    EXPECT_TRUE(near.zombies[0].chasing);
    EXPECT_TRUE(fake::snapshot_of(near).zombies[0].state_flag) << "a chasing zombie is flagged";
    play(near, 60);
    EXPECT_EQ(near.outcome, hs::RaidOutcome::KilledInAction);
    EXPECT_EQ(near.health, 0);
    EXPECT_EQ(fake::snapshot_of(near).health, 0);
    fake::advance(near, 10);
    EXPECT_EQ(near.health, 0) << "an ended raid stands still";
}

TEST(Game, HarmlessZombiesStayPutAndNothingHappensDuringTheSquadWait) {
    fake::RaidRules rules{.zombies = 1, .teammates = 0};
    fake::Raid waiting = fake::begin_raid(rules, fake::raid_layout(hs::MapKind::Raid), spawn);
    waiting.zombies[0].x = spawn.x + 1;
    fake::advance(waiting, rules.squad_wait - 0.5);
    EXPECT_EQ(waiting.health, 100);
    EXPECT_FLOAT_EQ(*fake::snapshot_of(waiting).squad_wait_seconds, 0.5f);
    EXPECT_FLOAT_EQ(fake::snapshot_of(waiting).time_remaining, 300);

    rules.harmless = true;
    fake::Raid harmless = raid_with_zombie_at(spawn.x + 1, spawn.z, rules);
    const fake::Zombie before = harmless.zombies[0];
    play(harmless, 30);
    EXPECT_EQ(harmless.health, 100);
    EXPECT_EQ(harmless.zombies[0].x, before.x);
    EXPECT_FALSE(fake::snapshot_of(harmless).squad_wait_seconds);
}

TEST(Game, StandingInTheExtractionZoneCountsDownAndGetsThePlayerOut) {
    fake::Raid raid = raid_with_zombie_at(10, 10);
    const hs::ExtractionZone zone = raid.zones.at(0);
    EXPECT_GT(std::hypot(zone.x - spawn.x, zone.z - spawn.z), 40) << "a walk from the spawn";

    fake::report_position(raid, {zone.x + zone.size_x / 2 - 0.1f, 0.85f, zone.z});
    play(raid, 3);
    ASSERT_TRUE(fake::snapshot_of(raid).extraction_seconds);
    EXPECT_NEAR(*fake::snapshot_of(raid).extraction_seconds, 5, 0.1);
    fake::report_position(raid, {zone.x + zone.size_x, 0.85f, zone.z});
    fake::advance(raid, 0.05);
    EXPECT_FALSE(fake::snapshot_of(raid).extraction_seconds) << "leaving the zone stops it";

    fake::report_position(raid, {zone.x, 0.85f, zone.z});
    play(raid, 7.9);
    EXPECT_FALSE(raid.outcome) << "the countdown started again from the full time";
    play(raid, 0.2);
    EXPECT_EQ(raid.outcome, hs::RaidOutcome::Extracted);
}

TEST(Game, ARaidWhoseTimeRunsOutEndsMissingOrExtractedAsTheRulesSay) {
    for (const bool extract_at_end : {false, true}) {
        SCOPED_TRACE(extract_at_end);
        fake::Raid raid =
            raid_with_zombie_at(10, 10, {.length = 12, .extract_at_end = extract_at_end});
        play(raid, 6);
        EXPECT_NEAR(fake::snapshot_of(raid).time_remaining, 6, 0.1);
        play(raid, 10);
        EXPECT_EQ(raid.outcome,
                  extract_at_end ? hs::RaidOutcome::Extracted : hs::RaidOutcome::MissingInAction);
        EXPECT_EQ(fake::snapshot_of(raid).time_remaining, 0);
    }
}

TEST(Game, TheTeammateFollowsAndIsListedInTheSquad) {
    fake::Raid raid = fake::begin_raid({}, fake::raid_layout(hs::MapKind::Raid), spawn);
    ASSERT_EQ(raid.teammates.size(), 1u);
    const auto squad = fake::squad_of(raid);
    ASSERT_EQ(squad.size(), 1u);
    EXPECT_EQ(squad[0].display_name, "Bo");
    EXPECT_EQ(squad[0].health, 100);
    EXPECT_FALSE(squad[0].disconnected_seconds);
    EXPECT_EQ(fake::snapshot_of(raid).teammates.at(0).player_id, squad[0].player_id);

    fake::report_position(raid, {spawn.x, 0.85f, spawn.z + 30});
    play(raid, 1);
    EXPECT_EQ(fake::snapshot_of(raid).teammates[0].pose, hs::MovementPose::Sprinting);
    play(raid, 10);
    const hs::Vector3 mate = raid.teammates[0].position;
    EXPECT_NEAR(std::hypot(mate.x - spawn.x, mate.z - (spawn.z + 30)), 3, 0.1);
    EXPECT_EQ(fake::snapshot_of(raid).teammates[0].pose, hs::MovementPose::Standing);
}

TEST(Game, HitsKillZombiesAndBadInputChangesNothing) {
    fake::Raid raid = fake::begin_raid({.zombies = 3}, fake::raid_layout(hs::MapKind::Raid), spawn);
    fake::hit_zombie(raid, raid.zombies[1].id);
    fake::hit_zombie(raid, 9999);
    EXPECT_EQ(raid.kills, 1u);
    EXPECT_EQ(fake::snapshot_of(raid).zombies.size(), 2u);

    const fake::Raid before = raid;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    fake::report_position(raid, {nan, 0.85f, 0});
    fake::advance(raid, std::numeric_limits<double>::quiet_NaN());
    fake::advance(raid, -1);
    EXPECT_EQ(fake::snapshot_of(raid), fake::snapshot_of(before));

    fake::Raid course =
        fake::begin_raid({.length = 1}, fake::raid_layout(hs::MapKind::Playground), spawn);
    EXPECT_TRUE(course.zombies.empty()) << "the movement playground has no zombies";
    EXPECT_EQ(course.zones, hs::MapLayout::playground().extraction_zones);
    play(course, 60);
    EXPECT_FALSE(course.outcome) << "nor a clock";
}

TEST(Game, TheProfileFollowsTheRaidsOutcome) {
    hs::PlayerProfile start{.extractions = 2, .deaths = 1, .kills = 5};
    start.backpack.items = {{.instance_id = 1, .item_id = "bandage", .quantity = 1}};
    const struct {
        hs::RaidOutcome outcome;
        std::uint32_t extractions, deaths;
        bool backpack_kept;
    } cases[] = {
        {hs::RaidOutcome::Extracted, 3, 1, true},
        {hs::RaidOutcome::KilledInAction, 2, 2, false},
        {hs::RaidOutcome::MissingInAction, 2, 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.outcome));
        hs::PlayerProfile p = start;
        fake::settle(p, c.outcome, 4);
        EXPECT_EQ(p.extractions, c.extractions);
        EXPECT_EQ(p.deaths, c.deaths);
        EXPECT_EQ(p.kills, 9u);
        EXPECT_EQ(p.backpack.items.empty(), !c.backpack_kept);
        EXPECT_EQ(p.stash, start.stash);
    }
    hs::PlayerProfile full{.kills = std::numeric_limits<std::uint32_t>::max() - 1};
    fake::settle(full, hs::RaidOutcome::Extracted, 7);
    EXPECT_EQ(full.kills, std::numeric_limits<std::uint32_t>::max());
}

TEST(Game, PartyCodesAreSixCharactersOfTheAlphabetAndDiffer) {
    std::mt19937 random(7);
    std::set<std::string> codes;
    for (int i = 0; i < 20; ++i) {
        const std::string code = fake::random_party_code(random);
        EXPECT_EQ(code.size(), 6u);
        EXPECT_EQ(code.find_first_not_of(fake::party_code_alphabet), std::string::npos) << code;
        codes.insert(code);
    }
    EXPECT_EQ(codes.size(), 20u);
}
