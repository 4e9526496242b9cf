// The network event handler: each connection event and server message against the session,
// the notices, the screen request, the deferred raid resources, what is sent and which
// resources are marked changed; then the quick start on the whole client, and the party slot
// stamped after every write.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/app/app.hpp"
#include "headless_client.hpp"
#include "net/bridge.hpp"
#include "session.hpp"
#include "session_events.hpp"

namespace hs = harrowfen_shared;
namespace net = harrowfen_client::net;
namespace sm = harrowfen_shared::server_message;
namespace cm = harrowfen_shared::client_message;
using harrowfen_shared::MapKind;
using harrowfen_shared::RaidOutcome;
using harrowfen_test::FakeLink;
using harrowfen_test::frame_time;
using harrowfen_test::HeadlessClient;
using net::NetworkEvent;
using namespace harrowfen_client::session;

namespace {

constexpr std::uint32_t me = 7;

NetworkEvent received(hs::ServerMessage m) {
    return {NetworkEvent::Received{std::move(m)}};
}
NetworkEvent connecting(std::uint32_t attempt) {
    return {NetworkEvent::Connecting{attempt}};
}
// retry decides the screen asked for: true leads to Connecting, false to Disconnected.
NetworkEvent disconnected(std::string reason, bool retry) {
    return {NetworkEvent::Disconnected{std::move(reason), retry}};
}

// The id is made from the name, so profiles of two names differ in both fields and one put in
// place of another shows.
hs::PlayerProfile profile(const std::string& name, std::uint32_t kills = 0) {
    return {.profile_id = "id-" + name, .display_name = name, .kills = kills};
}

hs::PartyLobbyView party(std::uint32_t leader, const std::vector<std::uint32_t>& member_ids) {
    hs::PartyLobbyView view{.code = "ABC123", .leader_id = leader, .max_members = 4};
    for (std::uint32_t id : member_ids) {
        // Appended: GCC 12 reports `"p" + std::string` at -O2 as a false -Wrestrict overlap.
        view.members.push_back(
            {.player_id = id, .display_name = std::string("p").append(std::to_string(id))});
    }
    return view;
}

sm::RaidJoined raid_joined(std::string id, MapKind kind = MapKind::Raid) {
    return {.raid_id = std::move(id),
            .layout = {.kind = kind, .size = 40},
            .spawn_position = {1, 2, 3},
            .spawn_yaw = 0.5f,
            .extra_a = 9,
            .extra_b = 10};
}

// The handler's resources before each case: a player in a party, in a raid called "old", with a
// snapshot and one teammate on record.
struct Shared {
    // All but last_raid start filled, so a case that clears too much, or leaves something it
    // should clear, differs from what is expected.
    Session session{.name = "Ann",
                    .status = "Waiting",
                    .profile = profile("Ann"),
                    .party = party(me, {me, 8}),
                    .player_id = me,
                    .last_raid = std::nullopt};
    LatestSnapshot latest{hs::RaidSnapshot{.health = 50}};
    TeammateStatuses teammates{{{.player_id = 8, .display_name = "Bo"}}};
};

// The handler alone (without tick_notices, which marks Notices every frame) on SessionPlugin's
// resources, with a fake link, frame by frame.
struct Rig {
    engine::app::App app;
    // The network thread's side of the bridge: frame() pushes events into it and sent() takes
    // commands out.
    net::NetworkEnds link;

    Rig(const Shared& start, std::optional<MapKind> quick) {
        auto [bridge, ends] = net::make_bridge();
        link = std::move(ends);
        app.init_state(Screen::Login);
        app.insert_resource(start.session);
        app.insert_resource(start.latest);
        app.insert_resource(start.teammates);
        app.insert_resource(Notices{});
        // Present in every case, so "old" after a frame means that the handler left the raid
        // alone.
        app.insert_resource(ActiveRaid{.raid_id = "old"});
        if (quick) {
            app.insert_resource(QuickRaid{*quick});
        }
        app.insert_resource(std::move(bridge));
        app.add_message<NetworkEvent>();
        // Polling in PreUpdate comes before handling in Update, so an event pushed before a frame
        // is handled in that same frame.
        app.add_systems(engine::app::Stage::PreUpdate,
                        engine::app::system(net::poll_network, "poll_network"));
        app.add_systems(engine::app::Stage::Update,
                        engine::app::system(handle_network_events, "handle_network_events"));
        // Gets the first frame over with no events waiting, so that each case measures its own
        // frame alone.
        app.update(0);
    }

    engine::ecs::World& world() { return app.world(); }

    // A missing resource counts as tick 0, so one that is absent before and after a frame shows no
    // mark.
    template <class T>
    engine::ecs::Tick changed_tick() {
        return world().resource_changed_tick<T>().value_or(0);
    }

    // Runs one frame with these events waiting; returns which resources were marked changed,
    // as letters: Session, Notices, LatestSnapshot, TeammateStatuses.
    std::string frame(const std::vector<NetworkEvent>& events) {
        for (const auto& e : events) {
            link.events.push(e);
        }
        // Ticks are taken after the events are queued and before the update, so only the frame
        // itself can raise them.
        const auto s = changed_tick<Session>(), n = changed_tick<Notices>(),
                   l = changed_tick<LatestSnapshot>(), t = changed_tick<TeammateStatuses>();
        app.update(frame_time);
        // Letters are added in the fixed order S, N, L, T, whatever the order of the events, so
        // the table can compare strings. A resource marked without a change of value fails its
        // case too.
        std::string marks;
        marks += changed_tick<Session>() > s ? "S" : "";
        marks += changed_tick<Notices>() > n ? "N" : "";
        marks += changed_tick<LatestSnapshot>() > l ? "L" : "";
        marks += changed_tick<TeammateStatuses>() > t ? "T" : "";
        return marks;
    }

    std::vector<hs::ClientMessage> sent() {
        std::vector<hs::ClientMessage> out;
        // Takes the queue down to empty, so each call gives what came since the last. Another kind
        // of command fails the test but does not stop the loop.
        while (auto c = link.commands.try_pop()) {
            if (auto* s = std::get_if<net::NetworkCommand::Send>(&c->value)) {
                out.push_back(s->message);
            } else {
                ADD_FAILURE() << "the handler gave a command other than Send";
            }
        }
        return out;
    }
    // The screen asked for, not the one shown: a request made in Update is still pending when the
    // frame ends and takes effect in the next.
    std::optional<Screen> requested() {
        return world().resource<engine::app::NextState<Screen>>()->pending;
    }
    std::vector<std::string> notices() {
        std::vector<std::string> out;
        for (const auto& n : world().resource<Notices>()->entries) {
            out.push_back(n.text);
        }
        return out;
    }
};

void expect_shared_eq(engine::ecs::World& w, const Shared& expected) {
    const Session& actual = *w.resource<Session>();
    EXPECT_EQ(actual.name, expected.session.name);
    EXPECT_EQ(actual.status, expected.session.status);
    EXPECT_EQ(actual.profile, expected.session.profile);
    EXPECT_EQ(actual.party, expected.session.party);
    EXPECT_EQ(actual.player_id, expected.session.player_id);
    EXPECT_EQ(actual.last_raid, expected.session.last_raid);
    EXPECT_EQ(w.resource<LatestSnapshot>()->snapshot, expected.latest.snapshot);
    EXPECT_EQ(w.resource<TeammateStatuses>()->teammates, expected.teammates.teammates);
}

// Defaults stand for nothing happening, so a row lists just what its events do. Designated
// initialisers must follow the order of declaration, so moving a field here breaks the rows that
// then name it out of turn.
struct Case {
    std::string name;
    std::vector<NetworkEvent> events;
    std::function<void(Shared&)> change = nullptr;  // from Shared{}; none: nothing changes
    std::string marks;                              // resources marked changed (Rig::frame)
    std::optional<Screen> request = std::nullopt;
    // A row that leaves this out checks that the raid stays; std::nullopt checks that it is
    // removed.
    std::optional<std::string> raid_after = "old";  // ActiveRaid's id after the frame
    std::vector<std::string> notices = {};
    std::optional<MapKind> quick = std::nullopt;  // QuickRaid before the frame
    bool quick_removed = false;
    std::vector<hs::ClientMessage> sent = {};
};

// What joining a raid clears: the party and the last raid's snapshot and teammates, which must not
// show in the new one. The player id, profile and status stay.
void reset_raid_state(Shared& s) {
    s.session.party.reset();
    s.latest.snapshot.reset();
    s.teammates.teammates.clear();
}

// Id and name both differ from those in Shared, so a welcome that replaced just one of them fails.
sm::Welcome welcome() {
    return {.player_id = 9, .profile = profile("Bo")};
}
// A welcome begins a new connection, so the party of the old one goes. name stays Ann and status
// stays Waiting; the snapshot and teammates are also left.
void welcomed(Shared& s) {
    s.session.player_id = 9;
    s.session.profile = profile("Bo");
    s.session.party.reset();
}

}  // namespace

TEST(NetworkEventHandler, EachEventAsTheTableSays) {
    const std::vector<Case> cases = {
        {.name = "connecting, first attempt",
         .events = {connecting(1)},
         .change = [](Shared& s) { s.session.status = "Connecting..."; },
         .marks = "S"},
        {.name = "connecting, attempt 0",
         .events = {connecting(0)},
         .change = [](Shared& s) { s.session.status = "Connecting..."; },
         .marks = "S"},
        {.name = "connecting, attempt 2",
         .events = {connecting(2)},
         .change = [](Shared& s) { s.session.status = "Reconnecting... (attempt 2)"; },
         .marks = "S"},
        {.name = "disconnected, retried: no notice",
         .events = {disconnected("Lost connection to the server.", true)},
         .change =
             [](Shared& s) {
                 // Losing the connection drops the party and the raid, but the snapshot and
                 // teammates stay, which is why marks has neither L nor T.
                 s.session.party.reset();
                 s.session.status = "Lost connection to the server.";
             },
         .marks = "S",
         .request = Screen::Connecting,
         .raid_after = std::nullopt},
        {.name = "disconnected, given up",
         .events = {disconnected("Server closing", false)},
         .change =
             [](Shared& s) {
                 // The same change as for a retried one: the retry flag makes a difference to the
                 // requested screen alone.
                 s.session.party.reset();
                 s.session.status = "Server closing";
             },
         .marks = "S",
         .request = Screen::Disconnected,
         .raid_after = std::nullopt},
        {.name = "several in one frame: in order, the last request wins",
         .events = {received(welcome()), connecting(1), disconnected("gone", true)},
         .change =
             [](Shared& s) {
                 // Traced in order: the welcome sets id 9 and asks for Hideout, connecting writes
                 // "Connecting...", and the disconnection writes "gone" over it and asks for
                 // Connecting. Three writes to Session still give one S.
                 welcomed(s);
                 s.session.status = "gone";
             },
         .marks = "S",
         .request = Screen::Connecting,
         .raid_after = std::nullopt},
        {.name = "welcome",
         .events = {received(welcome())},
         .change = welcomed,
         .marks = "S",
         .request = Screen::Hideout},
        {.name = "welcome in a quick mode asks for a new party",
         .events = {received(welcome())},
         .change = welcomed,
         .marks = "S",
         .request = Screen::Hideout,
         .quick = MapKind::Raid,
         .sent = {cm::JoinParty{.code = ""}}},
        {.name = "profile updated",
         .events = {received(sm::ProfileUpdated{profile("Ann", 3)})},
         .change = [](Shared& s) { s.session.profile = profile("Ann", 3); },
         .marks = "S"},
        {.name = "error notice",
         .events = {received(sm::ErrorNotice{"Party is full."})},
         .marks = "N",
         .notices = {"Party is full."}},
        {.name = "disconnecting is ignored",
         .events = {received(sm::Disconnecting{"bye", false})},
         .marks = ""},
        {.name = "party updated",
         .events = {received(sm::PartyUpdated{party(me, {me})})},
         .change = [](Shared& s) { s.session.party = party(me, {me}); },
         .marks = "S"},
        {.name = "party left",
         .events = {received(sm::PartyLeft{"The leader left."})},
         .change = [](Shared& s) { s.session.party.reset(); },
         .marks = "SN",
         .notices = {"The leader left."}},
        {.name = "raid joined",
         .events = {received(raid_joined("r1"))},
         .change = reset_raid_state,
         .marks = "SLT",
         .request = Screen::Raid,
         .raid_after = "r1"},
        {.name = "two raids joined in one frame: the second stays, the quick mode is seen between",
         .events = {received(raid_joined("r1")), received(sm::PartyUpdated{party(me, {me})}),
                    received(raid_joined("r2"))},
         .change = reset_raid_state,
         .marks = "SLT",
         .request = Screen::Raid,
         .raid_after = "r2",
         .quick = MapKind::Raid,
         .quick_removed = true,
         .sent = {cm::StartRaid{.map = MapKind::Raid}}},
        {.name = "snapshot, also with no raid joined",
         .events = {received(sm::Snapshot{{.health = 80}})},
         .change = [](Shared& s) { s.latest.snapshot = hs::RaidSnapshot{.health = 80}; },
         .marks = "L"},
        {.name = "teammates updated",
         .events = {received(sm::TeammatesUpdated{{{.player_id = 3}}})},
         .change = [](Shared& s) { s.teammates.teammates = {{.player_id = 3}}; },
         .marks = "T"},
        {.name = "ignored messages",
         .events = {received(sm::BackpackUpdated{}), received(sm::LootContainerContents{}),
                    received(sm::ShotFired{}), received(sm::MeleeSwung{}),
                    received(sm::ZombieDamaged{}), received(sm::ZombieAttacked{})},
         .marks = "",
         .quick = MapKind::Raid},
        {.name = "player left raid, one notice per outcome, also naming me",
         .events = {received(sm::PlayerLeftRaid{8, "Zoë K", RaidOutcome::Extracted}),
                    received(sm::PlayerLeftRaid{8, "Bo", RaidOutcome::KilledInAction}),
                    received(sm::PlayerLeftRaid{me, "Ann", RaidOutcome::MissingInAction}),
                    received(sm::PlayerLeftRaid{8, "Bo", RaidOutcome::LeftBehind})},
         .marks = "N",
         .notices = {"Zoë K extracted", "Bo was killed", "Ann went missing", "Bo was left behind"}},
        {.name = "raid ended",
         .events = {received(sm::RaidEnded{RaidOutcome::KilledInAction, 12, profile("Ann", 12)})},
         .change =
             [](Shared& s) {
                 // The party is not reset here, unlike on joining, so one held at this point is
                 // kept.
                 s.session.profile = profile("Ann", 12);
                 s.session.last_raid = LastRaid{RaidOutcome::KilledInAction, 12};
             },
         .marks = "S",
         .request = Screen::RaidSummary,
         .raid_after = std::nullopt},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new app for each case, so nothing carries over from one row to the next.
        Rig rig(Shared{}, c.quick);
        EXPECT_EQ(rig.frame(c.events), c.marks);

        Shared expected;
        if (c.change) {
            c.change(expected);
        }
        expect_shared_eq(rig.world(), expected);
        EXPECT_EQ(rig.notices(), c.notices);
        EXPECT_EQ(rig.requested(), c.request);
        const auto* raid = rig.world().resource<ActiveRaid>();
        // The insertion and removal of the raid are deferred, but applied by the end of the frame,
        // so the final state can be read here. No resource reads as std::nullopt.
        EXPECT_EQ(raid ? std::optional(raid->raid_id) : std::nullopt, c.raid_after);
        // Joining a raid ends the quick mode, but the removal is deferred too: between r1 and r2
        // in one frame the party of one still finds it and sends one StartRaid.
        EXPECT_EQ(rig.world().has_resource<QuickRaid>(), c.quick && !c.quick_removed);
        EXPECT_EQ(rig.sent(), c.sent);
    }
}

// Decided on the message and the player id: only a party of one led by this player, and only
// in a quick mode, starts the raid; the party is stored either way.
TEST(NetworkEventHandler, QuickModeStartsTheRaidForAPartyOfOneLedByThisPlayer) {
    struct Row {
        const char* name;
        hs::PartyLobbyView view;
        std::optional<std::uint32_t> player_id;
        std::optional<MapKind> quick;
        bool starts;
    };
    // Each row that must not start the raid breaks one condition and keeps the others. The fourth
    // guards against treating a missing player id as 0, which would match leader 0.
    const std::vector<Row> rows = {
        {"one member, led by me", party(me, {me}), me, MapKind::Playground, true},
        {"two members", party(me, {me, 8}), me, MapKind::Raid, false},
        {"one member, led by another", party(8, {8}), me, MapKind::Raid, false},
        {"before any welcome", party(0, {0}), std::nullopt, MapKind::Raid, false},
        {"not a quick mode", party(me, {me}), me, std::nullopt, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Shared start;
        start.session.player_id = r.player_id;
        Rig rig(start, r.quick);
        rig.frame({received(sm::PartyUpdated{r.view})});
        EXPECT_EQ(rig.world().resource<Session>()->party, r.view);
        // The mode is dereferenced only when starts is true, so a row with starts set must also
        // have a mode.
        const std::vector<hs::ClientMessage> expected =
            r.starts ? std::vector<hs::ClientMessage>{cm::StartRaid{.map = *r.quick}}
                     : std::vector<hs::ClientMessage>{};
        EXPECT_EQ(rig.sent(), expected);
    }
}

TEST(NetworkEventHandler, RaidJoinedKeepsTheFirstFourFieldsAsTheyCame) {
    Rig rig(Shared{}, std::nullopt);
    auto joined = raid_joined("r1", MapKind::Playground);
    // Makes the layout differ from the default one, so a copy that lost the list would not compare
    // equal.
    joined.layout.spawn_points = {{4, 5}};
    // Odd numbers are the raid's to judge; the handler copies them and carries on.
    joined.spawn_position = {std::numeric_limits<float>::quiet_NaN(),
                             std::numeric_limits<float>::infinity(), -0.0f};
    joined.spawn_yaw = std::numeric_limits<float>::quiet_NaN();
    rig.frame({received(joined)});

    const auto* raid = rig.world().resource<ActiveRaid>();
    ASSERT_NE(raid, nullptr);
    EXPECT_EQ(raid->raid_id, "r1");
    EXPECT_EQ(raid->layout, joined.layout);
    // NaN is not equal to itself, so these fields are checked by kind and not with EXPECT_EQ.
    EXPECT_TRUE(std::isnan(raid->spawn_position.x));
    EXPECT_TRUE(std::isinf(raid->spawn_position.y));
    EXPECT_TRUE(std::isnan(raid->spawn_yaw));

    // Each event is handled once: a frame without events changes nothing.
    EXPECT_EQ(rig.frame({}), "");
    // The frame after this one has no events; a handler that read the message again would leave
    // the notice twice.
    rig.frame({received(sm::ErrorNotice{"a"})});
    rig.frame({});
    EXPECT_EQ(rig.notices(), std::vector<std::string>{"a"});
}

// The bridge comes with NetworkPlugin: a session without it is a programming error, not a
// session whose sends go nowhere.
TEST(NetworkEventHandler, ABridgeIsRequiredAndWithOneTheQuickStartIsApplied) {
    engine::app::App app;
    app.add_plugin(SessionPlugin{});
    app.add_plugin(SessionEventsPlugin{});
    app.add_message<NetworkEvent>();
    app.insert_resource(QuickRaid{MapKind::Raid});
    app.add_systems(engine::app::Stage::Startup,
                    engine::app::system(harrowfen_client::quick_start_login, "quick_start_login"));
    // The statement runs in a child process, so the failed update leaves this app untouched and
    // the same app can go on below with a bridge. Its Startup systems therefore run in the update
    // after that, not here.
    EXPECT_DEATH(app.update(0), "fatal: no resource harrowfen_client::net::NetworkBridge");

    auto [bridge, link] = net::make_bridge();
    app.insert_resource(std::move(bridge));
    app.update(0);
    EXPECT_EQ(engine::app::current_state<Screen>(app.world()), Screen::Connecting);

    // Without poll_network in this app nothing carries events over from the link, so they are
    // written where the handler reads them.
    auto* messages = app.world().resource_mut<engine::app::Messages<NetworkEvent>>();
    messages->write(received(sm::Welcome{.player_id = me, .profile = profile("Ann")}));
    // Has to follow the Welcome, which clears the party: in the other order the party would be
    // gone at the end.
    messages->write(received(sm::PartyUpdated{party(me, {me})}));
    app.update(frame_time);
    // The first update handles the messages and asks for Hideout; the second makes it the current
    // screen.
    app.update(frame_time);
    EXPECT_EQ(engine::app::current_state<Screen>(app.world()), Screen::Hideout);
    EXPECT_EQ(app.world().resource<Session>()->party, party(me, {me}));
}

// The quick start on the whole client: log in, make a party of one, start the raid, and stop
// asking once a raid is joined.
TEST(QuickStart, FromLoginToTheRaidStart) {
    struct Mode {
        std::string option;
        MapKind kind;
    };
    for (const Mode& mode :
         {Mode{"--quick-raid", MapKind::Raid}, Mode{"--quick-playground", MapKind::Playground}}) {
        SCOPED_TRACE(mode.option);
        // The name has a space and a letter outside ASCII, to show that it goes from the arguments
        // to the Connect command unchanged.
        HeadlessClient client({mode.option, "--name", "Zoë K"}, FakeLink{});
        auto& w = client.world();
        const auto commands = [&] {
            std::vector<net::NetworkCommand> out;
            // Keeps commands of each kind, unlike Rig::sent(), because the login itself is a
            // Connect and not a Send.
            while (auto c = client.link->commands.try_pop()) {
                out.push_back(std::move(*c));
            }
            return out;
        };
        const auto sends = [](std::vector<hs::ClientMessage> messages) {
            std::vector<net::NetworkCommand> out;
            out.reserve(messages.size());
            for (auto& m : messages) {
                out.push_back({net::NetworkCommand::Send{std::move(m)}});
            }
            return out;
        };
        // The events of one call are handled in a single frame, in order, so a call with several
        // also tests how they act on each other.
        const auto frames = [&](const std::vector<NetworkEvent>& events) {
            for (const auto& e : events) {
                client.link->events.push(e);
            }
            client.frame();
            client.frame();  // the screen request takes effect
        };

        EXPECT_EQ(engine::app::current_state<Screen>(w), Screen::Connecting);
        EXPECT_EQ(w.resource<Session>()->status, "") << "the first connection event sets it";
        ASSERT_NE(w.resource<QuickRaid>(), nullptr);
        EXPECT_EQ(w.resource<QuickRaid>()->kind, mode.kind);
        EXPECT_EQ(commands(),
                  std::vector<net::NetworkCommand>{{net::NetworkCommand::Connect{"Zoë K"}}});

        frames({connecting(1)});
        EXPECT_EQ(w.resource<Session>()->status, "Connecting...");
        EXPECT_TRUE(commands().empty());

        frames({received(sm::Welcome{.player_id = me, .profile = profile("Zoë K")})});
        EXPECT_EQ(engine::app::current_state<Screen>(w), Screen::Hideout);
        EXPECT_EQ(commands(), sends({cm::JoinParty{.code = ""}}));

        frames({received(sm::PartyUpdated{party(me, {me})})});
        EXPECT_EQ(commands(), sends({cm::StartRaid{.map = mode.kind}}));

        // A reconnection before the raid starts asks again.
        frames({disconnected("Lost connection to the server.", true), connecting(1),
                received(sm::Welcome{.player_id = me, .profile = profile("Zoë K")}),
                received(sm::PartyUpdated{party(me, {me})})});
        // Sending StartRaid does not end the quick mode, so after a lost connection the new
        // welcome and party bring both requests again, in that order.
        EXPECT_EQ(commands(), sends({cm::JoinParty{.code = ""}, cm::StartRaid{.map = mode.kind}}));

        frames({received(raid_joined("r1", mode.kind))});
        EXPECT_EQ(engine::app::current_state<Screen>(w), Screen::Raid);
        // Joining a raid is what ends the quick mode, so a later reconnection does not start
        // another.
        EXPECT_FALSE(w.has_resource<QuickRaid>());
        ASSERT_NE(w.resource<ActiveRaid>(), nullptr);
        EXPECT_EQ(w.resource<ActiveRaid>()->raid_id, "r1");

        frames({received(sm::Welcome{.player_id = me, .profile = profile("Zoë K")}),
                received(sm::PartyUpdated{party(me, {me})})});
        // Normal play after the raid is joined: the raid reports itself, nothing asks for a
        // party or a raid start any more.
        for (const auto& c : commands()) {
            const auto* send = std::get_if<net::NetworkCommand::Send>(&c.value);
            ASSERT_NE(send, nullptr);
            // The raid's own messages are allowed here and their number is not fixed, so the two
            // kinds are ruled out by name instead of comparing the whole list.
            EXPECT_FALSE(std::holds_alternative<cm::JoinParty>(send->message) ||
                         std::holds_alternative<cm::StartRaid>(send->message));
        }
    }
}

TEST(PartySlot, EveryWriteTakesAStampAfterItSoTheSameStampMeansTheSameParty) {
    const hs::PartyLobbyView party{
        .code = "ABC123", .leader_id = 7, .members = {{7, "Ann", false}}};
    // Each stamp seen so far with the party its slot held then.
    std::map<std::uint64_t, std::optional<hs::PartyLobbyView>> seen;
    // try_emplace adds the party when the stamp is new and otherwise keeps the earlier entry, so
    // the first sight of a stamp passes and a later one passes only if the party is still equal.
    const auto same_party_as_last_seen = [&](const PartySlot& slot) {
        return seen.try_emplace(slot.stamp(), slot.as_optional()).first->second ==
               slot.as_optional();
    };
    PartySlot slot;
    PartySlot other(party);
    EXPECT_EQ(slot.stamp(), 0u) << "never written";
    // Order matters: each write starts from what the one before left. The first modify needs the
    // view just assigned, since it dereferences it, and the last row writes nothing over an empty
    // slot, which must still take a new stamp.
    const std::vector<std::pair<const char*, std::function<void()>>> writes = {
        {"assign a view", [&] { slot = party; }},
        {"modify, read by someone before the write as a kept reference let them",
         [&] {
             slot.modify([&](std::optional<hs::PartyLobbyView>& view) {
                 // Records the stamp shown in the middle of the write with the old party. Were the
                 // new stamp taken before the change, it would be recorded with ready false, and
                 // the check after the write would find ready true under it.
                 EXPECT_TRUE(same_party_as_last_seen(slot));
                 view->members.front().ready = true;
             });
         }},
        {"modify to nothing", [&] { slot.modify([](auto& view) { view.reset(); }); }},
        {"assign another slot", [&] { slot = other; }},
        {"move another slot in", [&] { slot = std::move(other); }},
        {"move out to another slot", [&] { other = PartySlot(std::move(slot)); }},
        {"assign a view again", [&] { slot = party; }},
        {"reset", [&] { slot.reset(); }},
        {"assign nothing", [&] { slot = std::nullopt; }},
    };
    for (const auto& [what, write] : writes) {
        SCOPED_TRACE(what);
        const std::uint64_t before = slot.stamp();
        write();
        // For the move out, this means that the slot given away counts as written too.
        EXPECT_GT(slot.stamp(), before);
        EXPECT_TRUE(same_party_as_last_seen(slot));
        EXPECT_TRUE(same_party_as_last_seen(other));
    }
    // A slot made anew with a view, as a replaced session's is, has a stamp no other slot had.
    const PartySlot made(party);
    // Greater than both, so stamps must come from a count shared by the slots: with one count per
    // slot, a new slot could repeat a stamp already tied to another party.
    EXPECT_GT(made.stamp(), slot.stamp());
    EXPECT_GT(made.stamp(), other.stamp());
    EXPECT_EQ(PartySlot(made).stamp(), made.stamp()) << "a copy shows the same view";

    // A slot moved from holds nothing, under a stamp of its own.
    PartySlot moved_from(party);
    const PartySlot moved_to(std::move(moved_from));
    EXPECT_FALSE(moved_from.has_value());  // NOLINT(bugprone-use-after-move): what is left
    // Had it kept its old stamp, the same number would stand for the party in moved_to and for
    // nothing here; the two checks below would find that as well.
    EXPECT_NE(moved_from.stamp(), moved_to.stamp());
    EXPECT_TRUE(same_party_as_last_seen(moved_to));
    EXPECT_TRUE(same_party_as_last_seen(moved_from));

    slot = party;
    const std::uint64_t written = slot.stamp();
    // Reading through a const reference uses the const access, and none of these reads may take a
    // new stamp.
    const auto& read = slot;
    EXPECT_EQ(read->code, "ABC123");
    EXPECT_EQ((*read).members.size(), 1u);
    EXPECT_TRUE(read == party);
    EXPECT_EQ(slot.stamp(), written) << "reading";
}
