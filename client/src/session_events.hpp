// Where the server link's reports reach the game: the network event handler that applies each
// connection event and server message to the session resources, and the quick-start login.
#pragma once

#include "engine/app/app.hpp"

namespace harrowfen_client::session {

// Per-frame, in Update: applies every NetworkEvent not yet seen, in arrival order, to Session,
// Notices, LatestSnapshot, TeammateStatuses, the screen request and (deferred) ActiveRaid and
// QuickRaid. A resource is taken for writing only by an event that writes it, so its change
// mark means exactly that. Sends to the server only while QuickRaid is present, through the
// NetworkBridge that NetworkPlugin installs: such a send without a bridge stops the program,
// naming it. An event that sends nothing does not look for the bridge.
void handle_network_events(engine::app::SystemContext& ctx);

// Adds handle_network_events to Update. Added right after SessionPlugin, so that it runs after
// tick_notices in every frame.
struct SessionEventsPlugin {
    void build(engine::app::App& app) const;
};

}  // namespace harrowfen_client::session

namespace harrowfen_client {

// Start-up system of the quick modes: connects as Session.name and requests the Connecting
// screen. Leaves Session.status alone; the first connection event sets it. Without a
// NetworkBridge the program stops, naming it, before the screen is requested.
void quick_start_login(engine::app::SystemContext& ctx);

}  // namespace harrowfen_client
