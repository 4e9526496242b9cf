/*
 * Turns what the network reports into client state. handle_network_events visits each unread event
 * with one ApplyEvent, and a received message is visited again by that same object, so connection
 * events and server messages share one overload set. The overloads write session resources
 * directly, queue changes to ActiveRaid and QuickRaid through ctx.commands, and change screens by
 * request. While QuickRaid is present they also answer the server: Welcome sends JoinParty, a
 * fitting PartyUpdated sends StartRaid, and RaidJoined ends the chain by removing QuickRaid.
 */
#include "session_events.hpp"

#include <cstdint>
#include <string>
#include <utility>
#include <variant>

#include "engine/app/state.hpp"
#include "net/bridge.hpp"
#include "session.hpp"

namespace harrowfen_client::session {

namespace msg = harrowfen_shared::server_message;
using harrowfen_shared::ClientMessage;
using harrowfen_shared::RaidOutcome;
using net::NetworkEvent;

namespace {

// "Connecting..." for the first attempt (or attempt 0), the reconnect text after that.
std::string connecting_status(std::uint32_t attempt) {
    if (attempt <= 1) {
        return "Connecting...";
    }
    // Attempt 2 is the first to get here and gives "Reconnecting... (attempt 2)".
    return "Reconnecting... (attempt " + std::to_string(attempt) + ")";
}

// Each result follows a player's name in the PlayerLeftRaid notice, as in "Ann was killed", so it
// has to stay a verb phrase.
const char* outcome_word(RaidOutcome outcome) {
    switch (outcome) {
        case RaidOutcome::Extracted:
            return "extracted";
        case RaidOutcome::KilledInAction:
            return "was killed";
        case RaidOutcome::MissingInAction:
            return "went missing";
        case RaidOutcome::LeftBehind:
            return "was left behind";
    }
    return "";  // the decoder admits no other outcome
}

// Applies one event. Every branch takes for writing only what it writes: the hideout panels
// and the remote bodies are rebuilt on those change marks.
struct ApplyEvent {
    engine::app::SystemContext& ctx;

    // Counts as taking Session for writing, so call it only where a field is then set; for a mere
    // look use required_resource, as the PartyUpdated overload does.
    Session& session() const { return ctx.required_resource_mut<Session>(); }
    void notice(std::string text) const {
        ctx.required_resource_mut<Notices>().push(std::move(text));
    }
    void request(Screen screen) const { engine::app::request_state(ctx.world, screen); }
    const QuickRaid* quick_raid() const { return ctx.resource<QuickRaid>(); }
    void send(ClientMessage message) const {
        ctx.required_resource<net::NetworkBridge>().send(std::move(message));
    }

    void operator()(const NetworkEvent::Connecting& e) const {
        session().status = connecting_status(e.attempt);
    }
    // QuickRaid is left in place: if the link drops before a raid was joined, the next Welcome
    // sends JoinParty again. The profile and player_id also stay until a Welcome replaces them.
    void operator()(const NetworkEvent::Disconnected& e) const {
        ctx.commands.remove_resource<ActiveRaid>();
        Session& s = session();
        s.party.reset();
        s.status = e.reason;
        request(e.retry ? Screen::Connecting : Screen::Disconnected);
    }
    // Unwraps the message and dispatches it to the overloads below, using this same object as the
    // visitor.
    void operator()(const NetworkEvent::Received& e) const { std::visit(*this, e.message); }

    void operator()(const msg::Welcome& m) const {
        Session& s = session();
        s.player_id = m.player_id;
        s.profile = m.profile;
        s.party.reset();
        request(Screen::Hideout);
        if (quick_raid() != nullptr) {
            send(harrowfen_shared::client_message::JoinParty{.code = ""});
        }
    }
    void operator()(const msg::ProfileUpdated& m) const { session().profile = m.profile; }
    void operator()(const msg::ErrorNotice& m) const { notice(m.message); }
    // The connection keeps this one back; should it ever arrive, it changes nothing.
    void operator()(const msg::Disconnecting&) const {}
    void operator()(const msg::PartyUpdated& m) const {
        // Decided on the message, not on the stored party: a party of one led by this player.
        const QuickRaid* quick = quick_raid();
        // With player_id 7, a party whose leader_id is 7 and which has one member starts the raid;
        // a second member or another leader means nothing is sent.
        if (quick != nullptr && m.party.members.size() == 1 &&
            ctx.required_resource<Session>().player_id == m.party.leader_id) {
            send(harrowfen_shared::client_message::StartRaid{.map = quick->kind});
        }
        session().party = m.party;
    }
    void operator()(const msg::PartyLeft& m) const {
        session().party.reset();
        notice(m.reason);
    }
    void operator()(const msg::RaidJoined& m) const {
        // Makes the quick start a one-time affair: once the removal is applied, later Welcome and
        // PartyUpdated messages send nothing.
        if (quick_raid() != nullptr) {
            ctx.commands.remove_resource<QuickRaid>();
        }
        session().party.reset();
        // Drops what an earlier raid left behind, so the Raid screen does not begin with an old
        // snapshot or old teammates.
        ctx.required_resource_mut<LatestSnapshot>().snapshot.reset();
        ctx.required_resource_mut<TeammateStatuses>().teammates.clear();
        ctx.commands.insert_resource(ActiveRaid{.raid_id = m.raid_id,
                                                .layout = m.layout,
                                                .spawn_position = m.spawn_position,
                                                .spawn_yaw = m.spawn_yaw});
        request(Screen::Raid);
    }
    // Replaces the stored snapshot whole; when several arrive in one frame, the last one is what
    // remains.
    void operator()(const msg::Snapshot& m) const {
        ctx.required_resource_mut<LatestSnapshot>().snapshot = m.snapshot;
    }
    void operator()(const msg::TeammatesUpdated& m) const {
        ctx.required_resource_mut<TeammateStatuses>().teammates = m.teammates;
    }
    // These messages change nothing here, but std::visit needs an overload for every alternative,
    // so removing an empty one breaks the build.
    void operator()(const msg::BackpackUpdated&) const {}
    void operator()(const msg::LootContainerContents&) const {}
    void operator()(const msg::ShotFired&) const {}
    void operator()(const msg::MeleeSwung&) const {}
    void operator()(const msg::ZombieDamaged&) const {}
    void operator()(const msg::ZombieAttacked&) const {}
    void operator()(const msg::PlayerLeftRaid& m) const {
        // Shown even when it names the local player.
        notice(m.display_name + " " + outcome_word(m.outcome));
    }
    void operator()(const msg::RaidEnded& m) const {
        Session& s = session();
        s.profile = m.profile;
        s.last_raid = LastRaid{.outcome = m.outcome, .zombies_killed = m.zombies_killed};
        ctx.commands.remove_resource<ActiveRaid>();
        request(Screen::RaidSummary);
    }
};

}  // namespace

void handle_network_events(engine::app::SystemContext& ctx) {
    const ApplyEvent apply{ctx};
    // Direct writes are visible to the next event at once: a PartyUpdated read right after a
    // Welcome is compared with the new player_id.
    for (const NetworkEvent& event : ctx.read<NetworkEvent>()) {
        std::visit(apply, event.value);
    }
}

void SessionEventsPlugin::build(engine::app::App& app) const {
    app.add_systems(engine::app::Stage::Update,
                    engine::app::system(handle_network_events, "handle_network_events"));
}

}  // namespace harrowfen_client::session

namespace harrowfen_client {

void quick_start_login(engine::app::SystemContext& ctx) {
    ctx.required_resource<net::NetworkBridge>().connect(
        ctx.required_resource<session::Session>().name);
    engine::app::request_state(ctx.world, session::Screen::Connecting);
}

}  // namespace harrowfen_client
