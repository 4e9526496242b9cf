// The seam between the game and the network thread: the commands the game gives, the events the
// network thread reports, the `NetworkBridge` resource holding the game's ends of both queues,
// and `poll_network`, which hands waiting events to the game once per frame.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "engine/app/schedule.hpp"
#include "harrowfen/protocol.hpp"
#include "net/channel.hpp"

namespace harrowfen_client::net {

// What the game asks of the network thread.
struct NetworkCommand {
    // Open a connection as this survivor name (an open one is closed first).
    struct Connect {
        std::string display_name;
        bool operator==(const Connect&) const = default;
    };
    // Send this message on the open connection.
    struct Send {
        harrowfen_shared::ClientMessage message;
        bool operator==(const Send&) const = default;
    };
    // Close the connection and stop trying.
    struct Disconnect {
        bool operator==(const Disconnect&) const = default;
    };

    std::variant<Connect, Send, Disconnect> value;
    bool operator==(const NetworkCommand&) const = default;
};

// What the network thread reports; registered as a framework message.
struct NetworkEvent {
    // Sent just before every connection attempt; 1 for the first.
    struct Connecting {
        std::uint32_t attempt = 1;
        bool operator==(const Connecting&) const = default;
    };
    // One decoded server message, in arrival order (never `Disconnecting`).
    struct Received {
        harrowfen_shared::ServerMessage message;
        bool operator==(const Received&) const = default;
    };
    // An attempt failed or an open connection ended; `retry` says whether the link tries again.
    struct Disconnected {
        std::string reason;
        bool retry = false;
        bool operator==(const Disconnected&) const = default;
    };

    std::variant<Connecting, Received, Disconnected> value;
    bool operator==(const NetworkEvent&) const = default;
};

using CommandSender = ChannelSender<NetworkCommand>;
using CommandReceiver = ChannelReceiver<NetworkCommand>;
using EventSender = ChannelSender<NetworkEvent>;
using EventReceiver = ChannelReceiver<NetworkEvent>;

// The game's ends of the two queues. The operations never block and never fail: once the network
// thread has let go of the command queue, commands are dropped silently.
struct NetworkBridge {
    EventReceiver events;
    CommandSender commands;

    void connect(std::string_view display_name) const;
    void send(harrowfen_shared::ClientMessage message) const;
    void disconnect() const;
};

// The network thread's ends of the same two queues. Each Received event is pushed with the size
// of the frame it came in as its weight.
struct NetworkEnds {
    CommandReceiver commands;
    EventSender events;
};

// How many received frame bytes the events waiting for the game may stand for before the network
// thread stops reading from the server (TCP then pushes back on the server); it reads again once
// the game has taken enough of them. One message more (16 MiB at most) may arrive past it.
// Decoded, an event takes up to about five times its frame's bytes (a 255 x 255 stash: 0.75 MiB
// on the wire, 3.6 MiB in memory), and the game keeps a frame's events as messages for two
// frames, so a flood costs a busy game about fifteen times this; ordinary traffic (snapshots of
// a few KiB) never comes near it.
inline constexpr std::size_t default_event_budget = std::size_t{2} << 20;

// Makes both queues: the game's ends as a bridge, the other ends for the network thread (or a
// test standing in for it). The command queue has no bound; the events have `event_budget`.
std::pair<NetworkBridge, NetworkEnds> make_bridge(std::size_t event_budget = default_event_budget);

// Pre-update, every frame: moves every waiting event, in order, into the NetworkEvent messages.
void poll_network(engine::app::SystemContext& ctx);

}  // namespace harrowfen_client::net
