/*
 * Draws the text overlay of a raid: a centre dot, a status line, the squad list and a prompt. One
 * system queues the tree with empty texts, each tagged with a HudText. The other turns the latest
 * snapshot and the teammate list into three strings and writes them to the texts by tag. The small
 * formatters between them turn the server's floats into whole numbers without overflow.
 */
#include "raid/hud.hpp"

#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "engine/ui/node.hpp"
#include "engine/window/window.hpp"
#include "movement/cursor.hpp"
#include "palette.hpp"
#include "raid/raid.hpp"
#include "session.hpp"
#include "ui.hpp"

namespace harrowfen_client::raid::hud {

using engine::draw::Color;
using engine::ui::percent;
using engine::ui::px;

namespace {

const Color text_colour = palette::primary_text();
const Color wait_colour = palette::title();
const Color extracting_colour = palette::success();
const Color hint_colour = palette::secondary();

// A party holds a handful of players; a longer list from the server would climb over the whole
// view, so the rows past this are shown as one "…".
constexpr std::size_t squad_max_rows = 8;

// Truncation toward zero into Int's range; NaN gives 0. The float of the largest Int rounds up
// to the first value past it, so `>=` there is exactly "does not fit".
template <class Int>
Int saturate(float value) {
    constexpr Int lowest = std::numeric_limits<Int>::min();
    constexpr Int highest = std::numeric_limits<Int>::max();
    // NaN fails both comparisons below and would reach the cast, which is undefined for it.
    if (std::isnan(value)) {
        return 0;
    }
    // For a 32-bit unsigned Int the largest value is 4294967295, whose float is 4294967296; a cast
    // of that would be undefined.
    if (value >= static_cast<float>(highest)) {
        return highest;
    }
    // For an unsigned Int the lowest value is 0, so negative times and health come out as 0.
    if (value <= static_cast<float>(lowest)) {
        return lowest;
    }
    return static_cast<Int>(value);
}

struct Shown {
    std::string text;
    Color colour;
};

// The order is the priority: waiting for the squad hides an extraction countdown, and either hides
// the hint to click. With the mouse captured and nothing to report, the text is empty.
Shown prompt_of(const harrowfen_shared::RaidSnapshot& snapshot, bool captured) {
    if (snapshot.squad_wait_seconds) {
        // Rounded up, so 2.1 s shows 3 and the count reads 0 only when no time is left.
        return {fmt::format("Waiting for your squad to load in... {}",
                            saturate<std::int64_t>(std::ceil(*snapshot.squad_wait_seconds))),
                wait_colour};
    }
    if (snapshot.extraction_seconds) {
        return {fmt::format("Extracting in {:.1f}s", *snapshot.extraction_seconds),
                extracting_colour};
    }
    if (captured) {
        return {"", text_colour};
    }
    return {"Click to play", hint_colour};
}

}  // namespace

// Whole seconds are cut off, not rounded: 125.9 gives "2:05". Minutes run on past an hour, so 3600
// gives "60:00", and negative time gives "0:00".
std::string format_minutes_seconds(float seconds) {
    const std::uint32_t s = saturate<std::uint32_t>(seconds);
    return fmt::format("{}:{:02}", s / 60, s % 60);
}

std::uint32_t health_number(float health) {
    // Rounded up so that 0.3 health reads 1: a 0 means that nothing is left.
    return saturate<std::uint32_t>(std::ceil(health));
}

// A disconnected player's row shows the time and the kick votes in place of health, such as "Ana
// disconnected | 1:30 | kick votes 1/2".
std::string format_other_player_row(const harrowfen_shared::TeammateStatus& teammate) {
    const std::string name = ui::shown_name(teammate.display_name);
    if (teammate.disconnected_seconds) {
        return fmt::format(
            "{}  disconnected | {} | kick votes {}/{}", name,
            format_minutes_seconds(static_cast<float>(*teammate.disconnected_seconds)),
            teammate.kick_votes, teammate.kick_votes_needed);
    }
    return fmt::format("{}  {} HP", name, health_number(teammate.health));
}

void spawn_hud(engine::app::SystemContext& ctx) {
    using namespace engine::ui;
    auto text = [](float size, const Color& colour) {
        return Text{.value = "", .font_size = size, .color = colour};
    };
    auto root = ctx.commands.spawn(
        Node{
            .position_type = PositionType::Absolute, .width = percent(100), .height = percent(100)},
        RaidEntity{});
    // The 50% offsets place the dot's top left corner at the centre; the margin of -2 px, half its
    // size, moves its middle there.
    root.spawn_child(Node{.position_type = PositionType::Absolute,
                          .width = px(4),
                          .height = px(4),
                          .margin = Edges::all(px(-2)),
                          .left = percent(50),
                          .top = percent(50)},
                     BackgroundColor{Color::white()});
    root.spawn_child(Node{.position_type = PositionType::Absolute, .left = px(16), .top = px(12)},
                     text(20, text_colour), HudText::Status);
    // Anchored by its bottom edge, so added rows push the list upwards.
    root.spawn_child(
        Node{.position_type = PositionType::Absolute, .left = px(16), .bottom = px(16)},
        text(16, text_colour), HudText::Squad);
    // A row of full width centres its child, so the prompt stays in the middle as its length
    // changes.
    auto prompt_row = root.spawn_child(Node{.position_type = PositionType::Absolute,
                                            .justify_content = JustifyContent::Center,
                                            .width = percent(100),
                                            .top = percent(58)});
    prompt_row.spawn_child(Node{}, text(22, wait_colour), HudText::Prompt);
}

void update_hud_text(engine::app::SystemContext& ctx) {
    engine::ecs::World& w = ctx.world;
    const auto* raid = ctx.resource<session::ActiveRaid>();
    const auto& latest = ctx.required_resource<session::LatestSnapshot>();
    // Until a raid, a snapshot and a window are all there, the texts stay as they are.
    if (raid == nullptr || !latest.snapshot || engine::window::primary_window(w) == nullptr) {
        return;
    }
    const harrowfen_shared::RaidSnapshot& snapshot = *latest.snapshot;

    const std::string raid_id = ui::shown_name(raid->raid_id);
    // A playground shows no health or clock. Elsewhere 87.2 health with 754.9 s left reads "88 HP
    // |   12:34", followed by the party.
    const std::string status =
        raid->layout.kind == harrowfen_shared::MapKind::Playground
            ? fmt::format("Playground   |   Party {}", raid_id)
            : fmt::format("{} HP   |   {}   |   Party {}", health_number(snapshot.health),
                          format_minutes_seconds(snapshot.time_remaining), raid_id);
    const Shown prompt = prompt_of(snapshot, movement::cursor_captured(w));
    std::string squad;
    const auto& teammates = ctx.required_resource<session::TeammateStatuses>().teammates;
    for (std::size_t i = 0; i < teammates.size(); ++i) {
        if (i > 0) {
            squad += '\n';
        }
        // The mark takes the place of the eighth row: nine teammates give seven rows and "…",
        // while exactly eight are all listed.
        if (i + 1 == squad_max_rows && teammates.size() > squad_max_rows) {
            squad += "…";
            break;
        }
        squad += format_other_player_row(teammates[i]);
    }

    // The colour is written along with the text because the prompt's changes with its meaning; the
    // one given in spawn_hud is only a start.
    for (auto [e, which, text] : w.view<HudText, engine::ui::Text>()) {
        switch (which) {
            case HudText::Status:
                text.value = status;
                text.color = text_colour;
                break;
            case HudText::Prompt:
                text.value = prompt.text;
                text.color = prompt.colour;
                break;
            case HudText::Squad:
                text.value = squad;
                text.color = text_colour;
                break;
        }
    }
}

void HudPlugin::build(engine::app::App& app) const {
    using engine::app::system;
    app.add_systems(engine::app::Stage::Update,
                    system(spawn_hud, "spawn_hud").in_set(RaidSet::Spawn));
    // Finds its texts by query, so a frame in which they don't exist yet writes nothing.
    app.add_systems(engine::app::Stage::Update,
                    system(update_hud_text, "update_hud_text")
                        .run_if(engine::app::in_state(session::Screen::Raid)));
}

}  // namespace harrowfen_client::raid::hud
