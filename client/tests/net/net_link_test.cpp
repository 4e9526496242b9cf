// The server link against the scripted test server on loopback, with the link's times
// shortened so that every deadline is watched in milliseconds.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "fake_server.hpp"
#include "harrowfen/codec.hpp"
#include "net/bridge.hpp"
#include "net/link.hpp"
#include "test_certs.hpp"

namespace net = harrowfen_client::net;
namespace hs = harrowfen_shared;
namespace fake = harrowfen_fake_server;
using namespace std::chrono_literals;

namespace {

// The ping interval and the silence timeout keep their defaults; tests that depend on them shorten
// them themselves.
net::LinkSettings quick_settings() {
    net::LinkSettings s;
    s.open_timeout = 1s;
    s.write_timeout = 1s;
    s.close_timeout = 300ms;
    s.retry_unit = 20ms;
    return s;
}

// The game's side of a link whose network thread runs for the fixture's life.
struct Link {
    net::NetworkBridge bridge;
    std::thread thread;
    // Every event taken by await since the start, in order. Counts passed to await are therefore
    // totals, not numbers of new events.
    std::vector<net::NetworkEvent> seen;

    explicit Link(std::string url, net::LinkSettings settings = quick_settings(),
                  std::size_t event_budget = net::default_event_budget) {
        auto [game, ends] = net::make_bridge(event_budget);
        bridge = std::move(game);
        // The thread owns the URL and its queue ends. The lambda is mutable so that it can move
        // them on; otherwise they would be const.
        thread = std::thread([url = std::move(url), e = std::move(ends), settings]() mutable {
            net::network_thread_main(std::move(url), std::move(e), std::move(settings));
        });
    }
    // Destroying a thread that is still joinable ends the program, so the join must happen even
    // when an assertion leaves the test early.
    ~Link() { stop(); }

    // Drops the game's ends and waits for the thread to finish.
    void stop() {
        if (thread.joinable()) {
            // Letting go of the game's ends is what tells the network thread to finish. It has to
            // come before the join, which would otherwise wait for a thread that has no reason to
            // stop. The joinable check makes a second stop harmless, such as the destructor's
            // after an explicit one.
            bridge = net::NetworkBridge{};
            thread.join();
        }
    }

    // Waits until `count` events have arrived in all, or `limit` passes.
    const std::vector<net::NetworkEvent>& await(std::size_t count,
                                                std::chrono::milliseconds limit = 5s) {
        const auto until = std::chrono::steady_clock::now() + limit;
        // Running out of time is no failure here: the list comes back shorter than asked, so
        // callers check its size before they index it.
        while (seen.size() < count && std::chrono::steady_clock::now() < until) {
            if (auto event = bridge.events.try_pop()) {
                seen.push_back(std::move(*event));
            } else {
                std::this_thread::sleep_for(1ms);
            }
        }
        return seen;
    }
};

// The server picks its port, so the URL can be built only once the server exists. The TLS test
// changes the scheme and the host.
std::string ws_url(const fake::FakeServer& server, std::string_view scheme = "ws",
                   std::string_view host = "127.0.0.1") {
    return fmt::format("{}://{}:{}/ws", scheme, host, server.port());
}

net::NetworkEvent connecting(std::uint32_t attempt) {
    return {net::NetworkEvent::Connecting{attempt}};
}
net::NetworkEvent disconnected(std::string reason, bool retry) {
    return {net::NetworkEvent::Disconnected{std::move(reason), retry}};
}
// False for an event of another kind as well as for a different message, so it can be asked of any
// event.
template <class M>
bool received(const net::NetworkEvent& e) {
    const auto* r = std::get_if<net::NetworkEvent::Received>(&e.value);
    return r != nullptr && std::holds_alternative<M>(r->message);
}
// Gives a marker text for other events, so a failed comparison prints something readable and no
// null pointer is followed.
std::string reason_of(const net::NetworkEvent& e) {
    const auto* d = std::get_if<net::NetworkEvent::Disconnected>(&e.value);
    return d == nullptr ? "(not Disconnected)" : d->reason;
}

std::size_t count_kind(const std::vector<fake::Frame>& frames, fake::Frame::Kind kind) {
    return static_cast<std::size_t>(std::count_if(
        frames.begin(), frames.end(), [kind](const fake::Frame& f) { return f.kind == kind; }));
}

// What follows the first Connecting after a connect request as "Ann": the first server message
// or the failure. Any retry would come an hour later.
net::NetworkEvent first_outcome(std::string url, net::LinkSettings settings) {
    settings.retry_unit = std::chrono::hours(1);
    Link link(std::move(url), std::move(settings));
    link.bridge.connect("Ann");
    const auto& events = link.await(2);
    // Attempts count from 1, so Connecting 0 stands for a missing outcome and cannot match a real
    // one. The event is returned by value because the link and its list end with this function.
    return events.size() == 2 ? events[1] : net::NetworkEvent{net::NetworkEvent::Connecting{0}};
}

// A loopback port nobody listens on.
std::uint16_t closed_port() {
    std::uint16_t port = 0;
    {
        // The server is there only to obtain a free port. The inner scope destroys it before the
        // number is returned, so connections to that port are refused.
        fake::FakeServer server(fake::Script{.play = false});
        port = server.port();
    }
    return port;
}

}  // namespace

TEST(NetLink, OpensWithTheQueryPingsAtOnceAndSendsWhatWasQueuedWhileOpeningInOrder) {
    // Declared before the link, so it is destroyed after it: the link's thread is joined while the
    // server still runs.
    fake::FakeServer server(fake::Script{.play = false});
    Link link(ws_url(server));
    link.bridge.connect("Zoë K");
    link.bridge.send(hs::client_message::JoinParty{""});
    link.bridge.send(hs::client_message::SetReady{true});

    // Waits for both messages and the ping sent on opening. The predicate guards against an empty
    // list, as it can run before the connection is recorded.
    ASSERT_TRUE(server.wait_for([](const auto& c) {
        return !c.empty() && count_kind(c[0].frames, fake::Frame::Kind::Binary) == 2 &&
               count_kind(c[0].frames, fake::Frame::Kind::Ping) == 1;
    }));
    const auto record = server.connections().at(0);
    // The name is percent-encoded byte by byte from its UTF-8 form: ë becomes %C3%AB and the space
    // %20.
    EXPECT_EQ(record.target, "/ws?displayName=Zo%C3%AB%20K&protocolVersion=7");
    // The standard upgrade request and nothing more.
    auto headers = record.header_names;
    // Sorted because header order does not matter here; the comparison with the full list still
    // fails on one header too many.
    std::sort(headers.begin(), headers.end());
    EXPECT_EQ(headers, (std::vector<std::string>{"Connection", "Host", "Sec-WebSocket-Key",
                                                 "Sec-WebSocket-Version", "Upgrade"}));
    std::vector<hs::ClientMessage> messages;
    // Frames without a decoded message, such as the ping, are passed over.
    for (const auto& f : record.frames) {
        if (f.message) {
            messages.push_back(*f.message);
        }
    }
    EXPECT_EQ(messages, (std::vector<hs::ClientMessage>{hs::client_message::JoinParty{""},
                                                        hs::client_message::SetReady{true}}));
    EXPECT_EQ(link.await(1), std::vector<net::NetworkEvent>{connecting(1)});
}

// Without an announcement the reason is the general lost-connection text and a retry follows. An
// announced reason and its retry flag replace both, and the last announcement counts, whether the
// server closes properly or just drops the socket.
TEST(NetLink, HowTheServerEndsTheConnectionDecidesTheReasonAndTheRetry) {
    const struct {
        const char* what;
        std::vector<hs::server_message::Disconnecting> announced;
        bool drop;
        net::NetworkEvent expected;
    } cases[] = {
        {"plain close", {}, false, disconnected(net::lost_connection_text, true)},
        {"dropped TCP", {}, true, disconnected(net::lost_connection_text, true)},
        {"Disconnecting then close",
         {{"Kicked by the server.", false}},
         false,
         disconnected("Kicked by the server.", false)},
        {"the second Disconnecting wins",
         {{"first", false}, {"Server restarting.", true}},
         true,
         disconnected("Server restarting.", true)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fake::FakeServer server(fake::Script{.play = false});
        net::LinkSettings settings = quick_settings();
        settings.retry_unit = 1h;  // the test ends during the back-off
        Link link(ws_url(server), settings);
        link.bridge.connect("Ann");
        // Sending and closing act on open connections, so the server must have recorded this one
        // first.
        ASSERT_TRUE(server.wait_for([](const auto& r) { return !r.empty(); }));
        for (const auto& message : c.announced) {
            server.send(message);
        }
        if (c.drop) {
            // Let the announcements arrive before the socket goes.
            server.send(hs::server_message::ErrorNotice{"last words"});
            // The notice serves as a marker: messages arrive in order, so once it is here the
            // announcements before it have been read as well.
            link.await(2);
            server.drop_all();
        } else {
            server.close_all();
        }
        // A Disconnecting message raises no event of its own. The list is Connecting and
        // Disconnected, with the marker notice between them when the socket is dropped.
        const auto& events = link.await(c.drop ? 3 : 2);
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.back(), c.expected);
        // No further attempt: without retry the link idles, with retry it waits an hour.
        std::this_thread::sleep_for(50ms);
        EXPECT_EQ(link.await(events.size() + 1, 0ms).size(), events.size());
    }
}

TEST(NetLink, TheServersGoodbyeEndsTheConnectionWithItsReasonWhileItsTcpCloseLags) {
    const struct {
        const char* what;
        bool reporting;
    } cases[] = {
        {"in the hideout, pinging", false},
        {"in a raid, reporting every 10 ms", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The close frame follows the goodbye; TCP would close only after the test has ended.
        fake::FakeServer server(fake::Script{.play = false,
                                             .disconnect_after = 0.3,
                                             .disconnect_reason = "Closed for the night.",
                                             .close_lag = 60});
        net::LinkSettings settings = quick_settings();
        // Pings this frequent keep the link writing around the moment the server says goodbye. The
        // reason must still be the server's, not that of a failed write.
        settings.ping_interval = 20ms;
        settings.retry_unit = 20ms;  // a retry would open again at once
        Link link(ws_url(server), settings);
        link.bridge.connect("Ann");
        const auto until = std::chrono::steady_clock::now() + 5s;
        // Waits in slices of 10 ms so that a report can go out between them; the outer deadline
        // bounds the whole wait.
        while (link.await(2, 10ms).size() < 2 && std::chrono::steady_clock::now() < until) {
            if (c.reporting) {
                link.bridge.send(hs::client_message::ReportPlayerState{});
            }
        }
        ASSERT_EQ(link.seen.size(), 2U);
        EXPECT_EQ(link.seen[1], disconnected("Closed for the night.", false));
        // Five retry units: a link that ignored the goodbye's "no retry" would have connected
        // again by now, and the server would have recorded a second connection.
        std::this_thread::sleep_for(100ms);
        EXPECT_EQ(link.await(3, 0ms).size(), 2U);
        EXPECT_EQ(server.connections().size(), 1U);
    }
}

TEST(NetLink, AFloodIsHeldInTheServersSocketWhileTheGameHasItsBudgetOfEventsStillToTake) {
    // About 12 KB a message: the budget holds eleven of them.
    fake::FakeServer server(fake::Script{.play = false, .flood_side = 32});
    net::LinkSettings settings = quick_settings();
    settings.ping_interval = 50ms;
    settings.silence_timeout = 200ms;  // shorter than each hold below, which must not count
    constexpr std::size_t budget = std::size_t{128} * 1024;
    Link link(ws_url(server), settings, budget);
    link.bridge.connect("Ann");
    ASSERT_EQ(link.await(1), std::vector<net::NetworkEvent>{connecting(1)});

    // A busy game: nothing taken for a while, then everything waiting, in order.
    std::uint32_t next = 1;
    std::size_t one_message = 0;
    std::size_t most_waiting = 0;
    for (int hold = 0; hold < 5; ++hold) {
        // Twice the silence timeout. The link is not reading while the budget is used up, so this
        // quiet must not be taken for a dead server.
        std::this_thread::sleep_for(400ms);
        std::vector<net::NetworkEvent> taken;
        // Empties the whole queue in one go, which brings the waiting bytes under the budget and
        // lets the link read again.
        link.bridge.events.take_all(
            [&taken](net::NetworkEvent&& event) { taken.push_back(std::move(event)); });
        std::size_t waiting = 0;
        for (const auto& event : taken) {
            const auto* got = std::get_if<net::NetworkEvent::Received>(&event.value);
            // If the link gave up during a hold, the event here is a Disconnected and its reason
            // is printed.
            ASSERT_NE(got, nullptr) << reason_of(event);
            const auto& profile = std::get<hs::server_message::ProfileUpdated>(got->message);
            ASSERT_EQ(profile.profile.extractions, next++);
            // Encoded again to learn its size, since the budget is counted in bytes and the event
            // holds only the decoded message.
            one_message = hs::encode_server_message(got->message).size();
            waiting += one_message;
        }
        most_waiting = std::max(most_waiting, waiting);
    }
    // Reading stops with the message that reaches the budget, so the excess is less than one
    // message. At 12,000 bytes each, ten make 120,000, below 131,072, and the eleventh brings
    // 132,000.
    EXPECT_GE(most_waiting, budget);
    EXPECT_LT(most_waiting, budget + one_message);

    // Held back again, the link still acts on the game's Disconnect at once.
    std::this_thread::sleep_for(400ms);
    link.bridge.disconnect();
    EXPECT_TRUE(server.wait_for([](const auto& c) {
        return count_kind(c.at(0).frames, fake::Frame::Kind::Close) == 1 && c.at(0).ended_at;
    }));
}

TEST(NetLink, AnUnreachableServerIsRetriedWithGrowingDelaysAndAConnectCutsTheWaitShort) {
    net::LinkSettings settings = quick_settings();
    settings.retry_unit = 5ms;
    Link link(fmt::format("ws://127.0.0.1:{}/ws", closed_port()), settings);
    link.bridge.connect("Ann");
    const auto& events = link.await(8);
    ASSERT_EQ(events.size(), 8U);
    // Each failed attempt gives two events, so attempt i + 1 sits at 2i and its failure right
    // after it: for i = 3, Connecting 4 is event 6 and the refusal event 7.
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(events[2 * i], connecting(static_cast<std::uint32_t>(i + 1)));
        EXPECT_EQ(reason_of(events[2 * i + 1]), "Can't reach the server (Connection refused).");
    }
    // Now in a long wait (8 units, then 10): a Connect starts again from attempt 1.
    link.bridge.connect("Bea");
    const auto& more = link.await(12, 5s);
    // The search starts after the first eight events because event 0 is a Connecting 1 too. It
    // searches and does not index, as a planned retry may still slip in before the Connect is
    // acted on.
    const auto restarted = std::find(more.begin() + 8, more.end(), connecting(1));
    EXPECT_NE(restarted, more.end());
    // Disconnect during a wait goes idle without another event.
    link.bridge.disconnect();
    std::this_thread::sleep_for(400ms);
    const auto settled = link.await(1000, 0ms).size();
    std::this_thread::sleep_for(400ms);
    EXPECT_EQ(link.await(1000, 0ms).size(), settled);
}

TEST(NetLink, DuringTheBackOffASendIsDroppedButStartsTheNextAttemptAndADisconnectGoesIdle) {
    net::LinkSettings settings = quick_settings();
    // With an hour between retries, an attempt seen within the test can only come from a command.
    settings.retry_unit = 1h;
    Link link(fmt::format("ws://127.0.0.1:{}/ws", closed_port()), settings);
    link.bridge.connect("Ann");
    ASSERT_EQ(link.await(2).size(), 2U);
    link.bridge.send(hs::client_message::LeaveParty{});
    ASSERT_EQ(link.await(4).size(), 4U);
    // The Send moves the planned retry forward, so the attempt number goes on to 2 and does not
    // start again.
    EXPECT_EQ(link.seen[2], connecting(2));
    link.bridge.disconnect();
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(link.await(5, 0ms).size(), 4U);
    link.bridge.connect("Ann");
    ASSERT_EQ(link.await(5).size(), 5U);
    // A new Connect counts from 1. Being the fifth event, it also shows that the Disconnect before
    // it put no event of its own into the list.
    EXPECT_EQ(link.seen[4], connecting(1));
}

TEST(NetLink, UndecodableAndTextFramesLeaveTheConnectionAndItsKeepAliveRunning) {
    fake::FakeServer server(fake::Script{.garbage = true});
    net::LinkSettings settings = quick_settings();
    settings.ping_interval = 30ms;
    Link link(ws_url(server), settings);
    link.bridge.connect("Ann");
    ASSERT_EQ(link.await(2).size(), 2U);
    // The first event after Connecting is the Welcome, so the unreadable frames were neither
    // passed to the game nor taken as the end of the connection.
    EXPECT_TRUE(received<hs::server_message::Welcome>(link.seen[1]));
    server.send(hs::server_message::ErrorNotice{"still here"});
    ASSERT_EQ(link.await(3).size(), 3U);
    EXPECT_TRUE(received<hs::server_message::ErrorNotice>(link.seen[2]));
    // The first ping goes out on opening, so at least four of them prove that the 30 ms timer
    // keeps running after the bad frames.
    EXPECT_TRUE(server.wait_for(
        [](const auto& c) { return count_kind(c.at(0).frames, fake::Frame::Kind::Ping) >= 4; }));
    EXPECT_FALSE(server.connections().at(0).ended_at.has_value());
}

TEST(NetLink, ConnectWhileOpenClosesWithACloseFrameAndOpensAgainWithoutADisconnect) {
    fake::FakeServer server;
    Link link(ws_url(server));
    link.bridge.connect("Ann");
    ASSERT_EQ(link.await(2).size(), 2U);
    link.bridge.connect("Bob");
    // Connecting and Welcome twice over, with no Disconnected between them: a reconnect the player
    // asked for is not reported as a loss.
    const auto& events = link.await(4);
    ASSERT_EQ(events.size(), 4U);
    EXPECT_EQ(events[2], connecting(1));
    EXPECT_TRUE(received<hs::server_message::Welcome>(events[3]));
    const auto records = server.connections();
    ASSERT_EQ(records.size(), 2U);
    EXPECT_EQ(count_kind(records[0].frames, fake::Frame::Kind::Close), 1U);
    // The second request carries the new name, so the target is built afresh for each connect.
    EXPECT_EQ(records[1].target, "/ws?displayName=Bob&protocolVersion=7");
}

TEST(NetLink, DroppingTheBridgeClosesTheConnectionWithACloseFrameAndEndsTheThread) {
    fake::FakeServer server;
    Link link(ws_url(server));
    link.bridge.connect("Ann");
    ASSERT_EQ(link.await(2).size(), 2U);
    link.stop();  // joins: the thread has ended
    // The server keeps its records on its own side and may see the close a little after the thread
    // has ended, so this waits for it.
    EXPECT_TRUE(server.wait_for([](const auto& c) {
        return count_kind(c.at(0).frames, fake::Frame::Kind::Close) == 1 && c.at(0).ended_at;
    }));
}

TEST(NetLink, AServerThatStallsOrFallsSilentHitsItsDeadline) {
    const struct {
        const char* what;
        fake::Script script;
        const char* reason_start;
    } cases[] = {
        {"stalled handshake", {.stall_handshake = true}, "Can't reach the server ("},
        {"silent server", {.silent = true}, net::lost_connection_text},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fake::FakeServer server(c.script);
        net::LinkSettings settings = quick_settings();
        // The two cases meet different deadlines. The stalled handshake runs into the 200 ms open
        // timeout, while the silent server accepts the connection, leaves the pings unanswered and
        // is given up after 300 ms.
        settings.open_timeout = 200ms;
        settings.ping_interval = 50ms;
        settings.silence_timeout = 300ms;
        const auto outcome = first_outcome(ws_url(server), settings);
        // Only the start is compared, because the text in the brackets depends on how the attempt
        // failed.
        EXPECT_TRUE(reason_of(outcome).starts_with(c.reason_start)) << reason_of(outcome);
    }
}

TEST(NetLink, TlsTrustsOnlyAVerifiedChainForTheRightHost) {
    const struct {
        const char* what;
        bool trust_test_ca;
        const char* host;
        bool opens;
    } cases[] = {
        {"trusted CA, right address", true, "127.0.0.1", true},
        {"untrusted CA", false, "127.0.0.1", false},
        {"wrong host name", true, "localhost", false},
    };
    // One server and one certificate serve all three cases, so the outcomes differ only by the CA
    // the client is given and the host name it asks for.
    fake::FakeServer server(fake::Script{.tls = true});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        net::LinkSettings settings = quick_settings();
        if (c.trust_test_ca) {
            settings.extra_trusted_ca_pem = fake::test_ca_pem;
        }
        const auto outcome = first_outcome(ws_url(server, "wss", c.host), settings);
        if (c.opens) {
            EXPECT_TRUE(received<hs::server_message::Welcome>(outcome));
        } else {
            // Both refusals read the same: an unknown issuer and a name the certificate does not
            // cover each fail verification.
            EXPECT_EQ(reason_of(outcome), "Can't reach the server (certificate verify failed).");
        }
    }
}

TEST(NetLink, AServerUrlThatWouldInjectHeaderLinesIsAConnectError) {
    // The line breaks would end the request line early and turn the rest into a header line of its
    // own. The URL is turned down with the form of an ordinary failed attempt, Connecting and then
    // Disconnected with retry set.
    EXPECT_EQ(first_outcome("ws://127.0.0.1:9/ws HTTP/1.1\r\nX-Injected: 1\r\n", quick_settings()),
              disconnected("Can't reach the server (the server URL contains spaces or "
                           "control characters).",
                           true));
}
