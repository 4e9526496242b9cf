// The state the whole client shares: the screen, the session with the server, the joined raid,
// the latest raid state, the quick-start request and the notices for the player.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/app/app.hpp"
#include "harrowfen/map_layout.hpp"
#include "harrowfen/protocol.hpp"

namespace harrowfen_client::session {

enum class Screen : std::uint8_t {
    Login,
    Connecting,
    Hideout,
    Raid,
    RaidSummary,
    Disconnected,
    Playground
};

const char* screen_name(Screen s);

struct LastRaid {
    harrowfen_shared::RaidOutcome outcome;
    std::uint32_t zombies_killed = 0;
    friend bool operator==(const LastRaid&, const LastRaid&) = default;
};

struct Session {
    std::string name;
    std::string status;
    std::optional<harrowfen_shared::PlayerProfile> profile;
    std::optional<harrowfen_shared::PartyLobbyView> party;
    std::optional<std::uint32_t> player_id;
    std::optional<LastRaid> last_raid;
};

// Present only while a raid (or a hosted playground) is joined.
struct ActiveRaid {
    std::string raid_id;
    harrowfen_shared::MapLayout layout;
    harrowfen_shared::Vector3 spawn_position;
    float spawn_yaw = 0.0f;  // radians
};

struct LatestSnapshot {
    std::optional<harrowfen_shared::RaidSnapshot> snapshot;
};

struct TeammateStatuses {
    std::vector<harrowfen_shared::TeammateStatus> teammates;
};

// Present only in the quick-start modes.
struct QuickRaid {
    harrowfen_shared::MapKind kind;
};

inline constexpr engine::app::Nanos notice_lifetime = 4 * engine::app::nanos_per_second;
inline constexpr std::size_t max_notices = 5;
// A notice's text is cut to this many code points, "…" included: what the server sends can be
// of any length, and a notice is laid out again in every frame it is shown.
inline constexpr std::size_t notice_max_code_points = 240;

struct Notice {
    std::string text;
    engine::app::Timer timer{notice_lifetime};
};

// At most five, oldest first; each is dropped once 4 s of frame time have passed since it was
// pushed, and holds at most notice_max_code_points code points. Writers take the resource
// mutably, which marks it changed.
struct Notices {
    std::vector<Notice> entries;

    void push(std::string text);
};

// Advances every notice's timer by the frame time and drops the finished ones. Takes the
// resource mutably every frame, so Notices counts as changed in every frame.
void tick_notices(engine::app::SystemContext& ctx);

// Registers Screen (starting at Login), creates the default Session, LatestSnapshot,
// TeammateStatuses and Notices, and adds tick_notices. What the server reports reaches these
// through SessionEventsPlugin (session_events.hpp), which sits above the server link.
struct SessionPlugin {
    void build(engine::app::App& app) const;
};

}  // namespace harrowfen_client::session
