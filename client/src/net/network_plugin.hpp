// Puts the server link into the application: starts the thread "network", inserts the
// `NetworkBridge` and polls it at the start of every frame.
#pragma once

#include <string>

#include "engine/app/app.hpp"

namespace harrowfen_client::net {

struct NetworkPlugin {
    std::string server_url;  // the WebSocket URL of the game server

    // Starts the network thread (detached: nothing ever waits for it; it ends once the bridge is
    // dropped with the world), inserts the bridge, registers NetworkEvent and adds poll_network
    // to PreUpdate. A thread that cannot be started stops the program.
    void build(engine::app::App& app) const;
};

}  // namespace harrowfen_client::net
