/*
 * Builds the client into an App with no display and runs one frame of zero length, so a test
 * starts with Startup behind it and no time passed. The fake-link constructor puts its own bridge
 * in between those two steps. Later input is pushed straight into the world's InputEvents
 * resource.
 */
#include "headless_client.hpp"

#include <utility>
#include <variant>

#include "client_app.hpp"

namespace harrowfen_test {

namespace {
void build_headless(engine::app::App& app, const std::vector<std::string>& args) {
    // std::get throws std::bad_variant_access when plan_startup returns a LaunchError, so refused
    // arguments end here.
    harrowfen_client::build_client(
        app, std::get<harrowfen_client::StartupPlan>(harrowfen_client::plan_startup(args)),
        harrowfen_client::Display::Headless);
}
}  // namespace

HeadlessClient::HeadlessClient(const std::vector<std::string>& args) {
    build_headless(app, args);
    app.update(0);
}

HeadlessClient::HeadlessClient(const std::vector<std::string>& args, FakeLink) {
    namespace net = harrowfen_client::net;
    build_headless(app, args);
    auto [bridge, ends] = net::make_bridge();
    link.emplace(std::move(ends));
    // A bridge already there belongs to a real network thread, which ends once it is replaced.
    const bool polled = app.world().has_resource<engine::app::Messages<net::NetworkEvent>>();
    app.insert_resource(std::move(bridge));
    // add_message ignores a repeat, but add_systems would register a second poll_network, so both
    // depend on this check.
    if (!polled) {
        app.add_message<net::NetworkEvent>();
        app.add_systems(engine::app::Stage::PreUpdate,
                        engine::app::system(net::poll_network, "poll_network"));
    }
    app.update(0);
}

void HeadlessClient::input(engine::window::InputEvent event) {
    app.world().resource_mut<engine::window::InputEvents>()->push(std::move(event));
}

}  // namespace harrowfen_test
