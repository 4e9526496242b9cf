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

// The party view of the session, as an optional that is stamped at every write: each
// assignment, reset and `modify`, and each making from a view, takes the next number of one count
// that all slots share, after the write. So the same stamp means the same party: a reader that
// remembers the stamp it last saw knows the view is as it was without comparing a member list of
// any length, even when the whole session has been replaced since. Reading stamps nothing, and
// there is no mutable access to the view but `modify`, so that no write can come after its stamp.
class PartySlot {
public:
    using View = harrowfen_shared::PartyLobbyView;

    // Made from what an optional is made from, so that it is written and compared as one.
    PartySlot() = default;
    PartySlot(std::optional<View> view) : view_(std::move(view)), stamp_(next_stamp()) {}
    PartySlot(View view) : PartySlot(std::optional<View>(std::move(view))) {}
    PartySlot(std::nullopt_t) : PartySlot() {}

    // A copy shows what the slot it copies showed, so it keeps that slot's stamp; so does a slot
    // made by moving, and the slot moved from, left with nothing, takes a new one.
    PartySlot(const PartySlot&) = default;
    PartySlot(PartySlot&& other) noexcept
        : view_(std::exchange(other.view_, std::nullopt)),
          stamp_(std::exchange(other.stamp_, next_stamp())) {}
    ~PartySlot() = default;
    // Taking another slot's view is a write of this one (and of the other, when moved from).
    PartySlot& operator=(const PartySlot& other) { return *this = other.view_; }
    PartySlot& operator=(PartySlot&& other) noexcept {
        if (this != &other) {
            *this = std::exchange(other.view_, std::nullopt);
            other.stamp_ = next_stamp();
        }
        return *this;
    }
    PartySlot& operator=(std::optional<View> view) {
        view_ = std::move(view);
        stamp_ = next_stamp();
        return *this;
    }
    PartySlot& operator=(View view) { return *this = std::optional<View>(std::move(view)); }
    PartySlot& operator=(std::nullopt_t) { return *this = std::optional<View>(); }
    void reset() { *this = std::nullopt; }

    // Calls `write` with the view, as an optional it may also fill or empty, and stamps the slot
    // when it returns, or throws. A reference to the view must not outlive the call.
    template <typename Write>
    void modify(Write&& write) {
        try {
            std::forward<Write>(write)(view_);
        } catch (...) {
            stamp_ = next_stamp();
            throw;
        }
        stamp_ = next_stamp();
    }

    [[nodiscard]] bool has_value() const { return view_.has_value(); }
    explicit operator bool() const { return view_.has_value(); }
    const View& operator*() const { return *view_; }
    const View* operator->() const { return &*view_; }
    [[nodiscard]] const std::optional<View>& as_optional() const { return view_; }
    // 0 for a slot never written.
    [[nodiscard]] std::uint64_t stamp() const { return stamp_; }

    friend bool operator==(const PartySlot& a, const PartySlot& b) { return a.view_ == b.view_; }
    friend bool operator==(const PartySlot& a, const std::optional<View>& b) {
        return a.view_ == b;
    }
    friend bool operator==(const PartySlot& a, const View& b) { return a.view_ == b; }

private:
    static std::uint64_t next_stamp();

    std::optional<View> view_;
    std::uint64_t stamp_ = 0;
};

struct Session {
    std::string name;
    std::string status;
    std::optional<harrowfen_shared::PlayerProfile> profile;
    PartySlot party;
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
