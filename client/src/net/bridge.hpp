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

// The network thread's ends of the same two queues.
struct NetworkEnds {
    CommandReceiver commands;
    EventSender events;
};

// Makes both queues: the game's ends as a bridge, the other ends for the network thread (or a
// test standing in for it).
std::pair<NetworkBridge, NetworkEnds> make_bridge();

// Pre-update, every frame: moves every waiting event, in order, into the NetworkEvent messages.
void poll_network(engine::app::SystemContext& ctx);

}  // namespace harrowfen_client::net
