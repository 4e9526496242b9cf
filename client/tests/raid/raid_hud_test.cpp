// The raid's heads-up display: its number formats, and its texts and colours on the real client
// as snapshots, the squad list and the cursor change.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "engine/ui/node.hpp"
#include "engine/window/input.hpp"
#include "raid/hud.hpp"
#include "raid_support.hpp"

using namespace harrowfen_client;
using namespace harrowfen_client::raid::hud;
using engine::draw::Color;
namespace hs = harrowfen_shared;

namespace {

constexpr float inf = std::numeric_limits<float>::infinity();
constexpr float not_a_number = std::numeric_limits<float>::quiet_NaN();

// A client that has joined a raid and run three frames, so the display exists before a test reads
// it. No snapshot has been shown yet at that point, which the tests rely on for the empty texts.
struct Hud : harrowfen_test::RaidClient {
    explicit Hud(hs::MapKind kind = hs::MapKind::Raid, std::string raid_id = "R-7") {
        join(harrowfen_test::raid_on(std::move(raid_id), kind));
        run(3);
    }
    const engine::ui::Text& text(HudText which) {
        for (auto [e, kind, text] : world().view<HudText, engine::ui::Text>()) {
            if (kind == which) {
                return text;
            }
        }
        // Static because the function returns a reference, which must stay valid after the call.
        static const engine::ui::Text none{.value = "<none>"};
        return none;
    }
    engine::draw::Rect rect(HudText which) {
        for (auto [e, kind, node] : world().view<HudText, engine::ui::ComputedNode>()) {
            if (kind == which) {
                return node.rect;
            }
        }
        return {};
    }
    // One frame brings the snapshot into the texts, but their rectangles follow a frame later.
    // Tests that read a rectangle therefore run another frame first.
    void show(hs::RaidSnapshot s) {
        snapshot(std::move(s));
        frame();
    }
};

}  // namespace

TEST(RaidHud, NumbersAreClampedAndSaturatedNeverUndefined) {
    struct Time {
        float seconds;
        const char* text;
    };
    // Fractions of a second are dropped, so 75.9 gives 1:15, and minutes run on past the hour.
    // Negative and not-a-number times become zero. Anything too large stops at 4294967295 seconds,
    // which is 71582788 minutes and 15 seconds.
    for (const Time c : {Time{75.9f, "1:15"}, Time{3600.0f, "60:00"}, Time{-4.0f, "0:00"},
                         Time{not_a_number, "0:00"}, Time{5.0f, "0:05"}, Time{inf, "71582788:15"},
                         Time{4294967296.0f, "71582788:15"}}) {
        EXPECT_EQ(format_minutes_seconds(c.seconds), c.text) << c.seconds;
    }
    struct Health {
        float value;
        std::uint32_t number;
    };
    // Health is rounded up, so 99.2 shows as 100 and 42.5 as 43. Values outside the range of the
    // unsigned result are brought to its ends and not-a-number to 0, since converting them
    // directly would be undefined in C++.
    for (const Health c :
         {Health{99.2f, 100}, Health{-3.0f, 0}, Health{42.5f, 43}, Health{100.0f, 100},
          Health{not_a_number, 0}, Health{inf, 4294967295u}, Health{-inf, 0}}) {
        EXPECT_EQ(health_number(c.value), c.number) << c.value;
    }

    hs::TeammateStatus ann{.player_id = 3, .display_name = "Ann", .health = 42.5f};
    EXPECT_EQ(format_other_player_row(ann), "Ann  43 HP");
    // The health of 42.5 is still set, but a disconnected teammate's row shows the time away and
    // the votes in its place. 125 seconds read as 2:05.
    ann.disconnected_seconds = 125;
    ann.kick_votes = 1;
    ann.kick_votes_needed = 3;
    EXPECT_EQ(format_other_player_row(ann), "Ann  disconnected | 2:05 | kick votes 1/3");
}

TEST(RaidHud, TextsFollowTheSnapshotTheSquadAndTheCursor) {
    Hud h;
    ASSERT_EQ(h.world().count<HudText>(), 3u);
    for (const auto which : {HudText::Status, HudText::Prompt, HudText::Squad}) {
        EXPECT_EQ(h.text(which).value, "") << "empty before the first snapshot";
    }

    // Written straight into the resource, since the squad list is drawn from there and not from
    // the snapshot.
    h.world().resource_mut<session::TeammateStatuses>()->teammates = {
        {.player_id = 3, .display_name = "Ann", .health = 42.5f},
        {.player_id = 4,
         .display_name = "Bo",
         .disconnected_seconds = 125,
         .kick_votes = 1,
         .kick_votes_needed = 3}};
    // Both a squad wait and an extraction are given, and the wait wins the prompt. Its 2.3 seconds
    // are rounded up to 3.
    h.show({.time_remaining = 75.9f,
            .health = 99.2f,
            .squad_wait_seconds = 2.3f,
            .extraction_seconds = 10.0f});
    EXPECT_EQ(h.text(HudText::Status).value, "100 HP   |   1:15   |   Party R-7");
    EXPECT_EQ(h.text(HudText::Prompt).value, "Waiting for your squad to load in... 3");
    EXPECT_EQ(h.text(HudText::Prompt).color, Color::srgb(0.85f, 0.50f, 0.17f));
    EXPECT_EQ(h.text(HudText::Squad).value, "Ann  43 HP\nBo  disconnected | 2:05 | kick votes 1/3");
    h.frame();  // laid out with its texts
    EXPECT_EQ(h.rect(HudText::Status).min, glm::vec2(16.0f, 12.0f));
    EXPECT_FLOAT_EQ(h.rect(HudText::Squad).min.x, 16.0f);
    EXPECT_FLOAT_EQ(h.rect(HudText::Squad).max.y, 720.0f - 16.0f);
    const auto prompt = h.rect(HudText::Prompt);
    // The view is 1280 by 720, so its middle is at x = 640 and the prompt's top edge at 417.6.
    EXPECT_NEAR((prompt.min.x + prompt.max.x) / 2.0f, 640.0f, 0.5f) << "centred";
    EXPECT_NEAR(prompt.min.y, 720.0f * 0.58f, 0.5f);
    // The dot has no text to find it by, so it is looked for by its rectangle: 4 by 4 pixels
    // around the middle of the view at (640, 360).
    bool dot_centred = false;
    for (auto [e, background, node] :
         h.world().view<engine::ui::BackgroundColor, engine::ui::ComputedNode>()) {
        dot_centred =
            dot_centred || node.rect == engine::draw::Rect{{638.0f, 358.0f}, {642.0f, 362.0f}};
    }
    EXPECT_TRUE(dot_centred);

    // Without a squad wait the extraction time takes the prompt, with one decimal and in another
    // colour.
    h.show({.time_remaining = -1.0f, .health = -3.0f, .extraction_seconds = 10.0f});
    EXPECT_EQ(h.text(HudText::Status).value, "0 HP   |   0:00   |   Party R-7");
    EXPECT_EQ(h.text(HudText::Prompt).value, "Extracting in 10.0s");
    EXPECT_EQ(h.text(HudText::Prompt).color, Color::srgb(0.50f, 0.84f, 0.50f));

    h.world().resource_mut<session::TeammateStatuses>()->teammates.clear();
    // Neither a wait nor an extraction is left, so the prompt depends on the cursor alone: empty
    // while captured, and an invitation to click once Escape has freed it.
    h.show({.time_remaining = not_a_number, .health = not_a_number});
    EXPECT_EQ(h.text(HudText::Status).value, "0 HP   |   0:00   |   Party R-7");
    EXPECT_EQ(h.text(HudText::Prompt).value, "") << "the cursor is captured";
    EXPECT_EQ(h.text(HudText::Squad).value, "");

    h.input(engine::window::KeyEvent{engine::window::Key::Escape, true});
    h.run(2);
    EXPECT_EQ(h.text(HudText::Prompt).value, "Click to play");
    EXPECT_EQ(h.text(HudText::Prompt).color, Color::srgb(0.60f, 0.64f, 0.60f));
}

TEST(RaidHud, APlaygroundRaidShowsOnlyItsLabelAndTheRaidId) {
    Hud h(hs::MapKind::Playground);
    // Time and health are sent but must not appear in the status line. A wait that is not a number
    // still counts as a wait, so the prompt stays and shows 0.
    h.show({.time_remaining = 30.0f, .health = 50.0f, .squad_wait_seconds = not_a_number});
    EXPECT_EQ(h.text(HudText::Status).value, "Playground   |   Party R-7");
    EXPECT_EQ(h.text(HudText::Prompt).value, "Waiting for your squad to load in... 0");
}

TEST(RaidHud, ServerTextsOfAnyLengthOrShapeAreCutSoNoneTakesTheView) {
    // `pattern` repeated to `length` bytes.
    const auto repeat = [](const std::string& pattern, std::size_t length) {
        std::string out;
        while (out.size() < length) {
            out += pattern;
        }
        return out.substr(0, length);
    };
    // The inputs and the pieces expected on screen. An id or name that is too long keeps its first
    // 23 characters and gets an ellipsis.
    struct Case {
        std::string raid_id;
        std::string name;
        std::size_t teammates;
        std::string shown_id;    // as the status line shows it
        std::string shown_name;  // as a squad row shows it
    };
    // 23 bytes of alternating W and space, ending in W: the long name after its line breaks have
    // become spaces.
    const std::string spaced_w = repeat("W ", 23);
    const std::vector<Case> cases = {
        {std::string(5000, 'R'), std::string(1000, 'N'), 40, std::string(23, 'R') + "…",
         std::string(23, 'N') + "…"},
        // Line breaks and tabs show as spaces, so each row stays one line.
        {repeat("R\n", 5000), repeat("W\n", 1000), 5000, repeat("R ", 22) + "R…",
         spaced_w.substr(0, 23) + "…"},
        {"R-7", "W\tW\nW", 3, "R-7", "W W W"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown_name);
        // Each case needs a client of its own, because the raid id is handed over on joining.
        Hud h(hs::MapKind::Raid, c.raid_id);
        auto& teammates = h.world().resource_mut<session::TeammateStatuses>()->teammates;
        for (std::uint32_t i = 0; i < c.teammates; ++i) {
            // No health is given, so every row ends in 0 HP.
            teammates.push_back({.player_id = i + 2, .display_name = c.name});
        }
        h.show({.time_remaining = 75.0f, .health = 50.0f});
        h.frame();

        EXPECT_EQ(h.text(HudText::Status).value, "50 HP   |   1:15   |   Party " + c.shown_id);
        const std::string row = c.shown_name + "  0 HP";
        std::string squad = row;
        // The list takes at most eight lines. With 40 or 5000 teammates that is seven rows and an
        // ellipsis as the eighth line, while three teammates give three full rows.
        for (std::size_t i = 1; i < std::min<std::size_t>(c.teammates, 8); ++i) {
            squad += "\n" + (i == 7 && c.teammates > 8 ? "…" : row);
        }
        EXPECT_EQ(h.text(HudText::Squad).value, squad);
        const auto status = h.rect(HudText::Status);
        const auto squad_rect = h.rect(HudText::Squad);
        // Correct texts could still wrap or spill over, so the laid out rectangles are checked
        // too. The squad list grows upwards from the bottom edge and must start below 457.6, which
        // is 40 pixels under the top of the prompt.
        EXPECT_LT(status.max.y, 60.0f) << "the status line stays one line";
        EXPECT_LT(status.max.x, 1280.0f);
        EXPECT_GT(squad_rect.min.y, 720.0f * 0.58f + 40.0f) << "below the centre prompt";
    }
}
