// The stand-in as the client meets it over a real connection: the client's own server link on
// loopback, with a raid cut short to a counted stream of three snapshots.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "fake_server.hpp"
#include "game.hpp"
#include "net/bridge.hpp"
#include "net/link.hpp"

namespace net = harrowfen_client::net;
namespace hs = harrowfen_shared;
namespace sm = hs::server_message;
namespace fake = harrowfen_fake_server;

namespace {

// The game's side of a link to the server, its network thread running for the object's life.
struct Client {
    net::NetworkBridge bridge;
    std::thread thread;

    explicit Client(const fake::FakeServer& server) {
        auto [game, ends] = net::make_bridge();
        bridge = std::move(game);
        thread = std::thread(
            [url = "ws://127.0.0.1:" + std::to_string(server.port()) + "/ws",
             e = std::move(ends)]() mutable { net::network_thread_main(url, std::move(e)); });
    }
    ~Client() {
        bridge = net::NetworkBridge{};
        thread.join();
    }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // The next server message of kind M, the others before it skipped; nothing within 5 s.
    template <class M>
    std::optional<M> next() {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < until) {
            auto event = bridge.events.try_pop();
            const auto* r =
                event ? std::get_if<net::NetworkEvent::Received>(&event->value) : nullptr;
            if (const M* m = r != nullptr ? std::get_if<M>(&r->message) : nullptr) {
                return *m;
            }
            if (!event) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        return std::nullopt;
    }
};

}  // namespace

TEST(Play, ARaidsEndReachesTheClientAndTheServerKeepsTheProfileForTheName) {
    fake::FakeServer server(fake::Script{.snapshot_hz = 1000, .snapshot_count = 3});
    Client client(server);
    client.bridge.connect("Ann");
    ASSERT_TRUE(client.next<sm::Welcome>());
    client.bridge.send(
        hs::client_message::MoveItemBetweenStashAndBackpack{hs::InventoryLocation::Stash, 3});
    ASSERT_TRUE(client.next<sm::ProfileUpdated>());

    client.bridge.send(hs::client_message::JoinParty{""});
    const auto party = client.next<sm::PartyUpdated>();
    ASSERT_TRUE(party);
    EXPECT_EQ(party->party.code.size(), fake::party_code_length);
    client.bridge.send(hs::client_message::StartRaid{hs::MapKind::Raid});
    const auto joined = client.next<sm::RaidJoined>();
    ASSERT_TRUE(joined);
    EXPECT_EQ(joined->raid_id, party->party.code);
    const auto squad = client.next<sm::TeammatesUpdated>();
    ASSERT_TRUE(squad);
    EXPECT_EQ(squad->teammates.size(), 1u);

    const auto ended = client.next<sm::RaidEnded>();
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->outcome, hs::RaidOutcome::Extracted);
    EXPECT_EQ(ended->profile.extractions, 1u);
    const auto after = client.next<sm::ProfileUpdated>();
    ASSERT_TRUE(after);
    EXPECT_EQ(after->profile, ended->profile);
    EXPECT_EQ(after->profile.backpack.items.size(), 1u) << "kept: the player extracted";

    client.bridge.connect("Ann");
    const auto again = client.next<sm::Welcome>();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->profile, ended->profile);
}
