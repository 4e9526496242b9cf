/*
 * Exercises the pair of queue ends that make_bridge returns, with no network thread: the test
 * holds both ends and plays both sides. Commands go from the bridge to the ends, events from the
 * ends to the bridge. The budget test checks that a full event queue still accepts events and that
 * the sender is told once room returns. The last test puts the bridge into an application, where
 * poll_network turns waiting events into messages that a later stage reads in the same frame.
 */
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "engine/app/app.hpp"
#include "net/bridge.hpp"

namespace net = harrowfen_client::net;
namespace hs = harrowfen_shared;

namespace {

// Pops until the queue has nothing waiting, so the result holds the commands in arrival order and
// the queue is left empty.
std::vector<net::NetworkCommand> drain(const net::NetworkEnds& ends) {
    std::vector<net::NetworkCommand> out;
    while (auto c = ends.commands.try_pop()) {
        out.push_back(std::move(*c));
    }
    return out;
}

struct EventLog {
    std::vector<net::NetworkEvent> seen;
};

}  // namespace

TEST(NetworkBridge, CommandsArriveInCallOrderAndAreDroppedOnceTheThreadLetsGo) {
    auto [bridge, ends] = net::make_bridge();
    bridge.send(hs::ClientMessage{hs::client_message::LeaveParty{}});
    bridge.disconnect();
    bridge.connect("");
    const std::vector<net::NetworkCommand> expected{
        {net::NetworkCommand::Send{hs::ClientMessage{hs::client_message::LeaveParty{}}}},
        {net::NetworkCommand::Disconnect{}},
        {net::NetworkCommand::Connect{""}},
    };
    EXPECT_EQ(drain(ends), expected);

    // Overwriting the ends destroys the receiving side of the command queue. The calls that follow
    // must still return normally.
    ends = net::NetworkEnds{};  // the network thread has ended
    bridge.connect("Ann");      // dropped silently
    bridge.send(hs::ClientMessage{hs::client_message::LeaveParty{}});
}

TEST(NetworkBridge, EventsOverTheirBudgetAreStillQueuedAndTheSenderIsRelievedOnceTaken) {
    auto [bridge, ends] = net::make_bridge(100);
    int reliefs = 0;
    // The callback runs when taking events brings the waiting bytes back under the budget, so the
    // count shows both when and how often that happens.
    ends.events.set_relief([&reliefs] { ++reliefs; });
    const net::NetworkEvent notice{
        net::NetworkEvent::Received{hs::server_message::ErrorNotice{"sixty bytes"}}};

    ends.events.push({net::NetworkEvent::Connecting{1}});
    ends.events.push(notice, 60);
    EXPECT_FALSE(ends.events.over_budget());
    // Only the two notices carry a size, so the total goes from 60 to 120 against a budget of 100.
    // The push is not refused.
    ends.events.push(notice, 60);
    ends.events.push({net::NetworkEvent::Disconnected{"gone", true}});
    EXPECT_TRUE(ends.events.over_budget());

    const std::vector<std::pair<net::NetworkEvent, int>> takes{
        {{net::NetworkEvent::Connecting{1}}, 0},  // still 120 waiting
        {notice, 1},                              // 60: below the budget
        {notice, 1},
        {{net::NetworkEvent::Disconnected{"gone", true}}, 1},
    };
    // The total runs 120, 60, 0, 0 over the four takes. Relief comes once, on the way from 120 to
    // 60, and not again as the queue empties.
    for (const auto& [event, relieved] : takes) {
        EXPECT_EQ(bridge.events.try_pop(), event);
        EXPECT_EQ(reliefs, relieved);
    }
    EXPECT_FALSE(ends.events.over_budget());
}

TEST(NetworkBridge, PollHandsOutEveryWaitingEventInOrderWithinTheFrame) {
    engine::app::App app;
    auto [bridge, ends] = net::make_bridge();
    // The bridge moves into the world, where poll_network finds it; the test keeps the ends to
    // play the network thread.
    app.insert_resource(std::move(bridge));
    app.add_message<net::NetworkEvent>();
    app.insert_resource(EventLog{});
    // Polling in PreUpdate comes before the logging system in Update, so an event pushed between
    // two frames is logged in the very next one.
    app.add_systems(engine::app::Stage::PreUpdate, engine::app::system(net::poll_network, "poll"));
    app.add_systems(engine::app::Stage::Update,
                    engine::app::system(
                        [](engine::app::SystemContext& ctx) {
                            for (const auto& e : ctx.read<net::NetworkEvent>()) {
                                ctx.resource_mut<EventLog>()->seen.push_back(e);
                            }
                        },
                        "log"));

    app.update(0);
    EXPECT_TRUE(app.world().resource<EventLog>()->seen.empty());

    ends.events.push({net::NetworkEvent::Connecting{1}});
    ends.events.push({net::NetworkEvent::Disconnected{"gone", true}});
    app.update(16'666'666);
    const std::vector<net::NetworkEvent> expected{
        {net::NetworkEvent::Connecting{1}},
        {net::NetworkEvent::Disconnected{"gone", true}},
    };
    EXPECT_EQ(app.world().resource<EventLog>()->seen, expected);

    // With the sending side gone, a poll must add nothing, and the two events already read must
    // not be logged again.
    ends = net::NetworkEnds{};
    app.update(16'666'666);
    EXPECT_EQ(app.world().resource<EventLog>()->seen.size(), 2U);
}
