/*
 * Requests from the game become NetworkCommand values on one queue, and events waiting on the
 * other become framework messages; make_bridge creates both queues and deals out their ends.
 */
#include "net/bridge.hpp"

namespace harrowfen_client::net {

void NetworkBridge::connect(std::string_view display_name) const {
    // The name is copied because the command may be taken after the caller's text has gone.
    commands.push(NetworkCommand{NetworkCommand::Connect{std::string(display_name)}});
}

void NetworkBridge::send(harrowfen_shared::ClientMessage message) const {
    commands.push(NetworkCommand{NetworkCommand::Send{std::move(message)}});
}

void NetworkBridge::disconnect() const {
    commands.push(NetworkCommand{NetworkCommand::Disconnect{}});
}

std::pair<NetworkBridge, NetworkEnds> make_bridge(std::size_t event_budget) {
    auto [command_sender, command_receiver] = make_channel<NetworkCommand>();
    auto [event_sender, event_receiver] = make_channel<NetworkEvent>(event_budget);
    return {NetworkBridge{std::move(event_receiver), std::move(command_sender)},
            NetworkEnds{std::move(command_receiver), std::move(event_sender)}};
}

void poll_network(engine::app::SystemContext& ctx) {
    // take_all releases the queue's lock before the first write, so the network thread can keep
    // pushing meanwhile.
    ctx.required_resource<NetworkBridge>().events.take_all(
        [&ctx](NetworkEvent&& event) { ctx.write(std::move(event)); });
}

}  // namespace harrowfen_client::net
