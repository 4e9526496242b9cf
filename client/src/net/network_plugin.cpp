#include "net/network_plugin.hpp"

#include <pthread.h>

#include <string>
#include <system_error>
#include <thread>

#include "engine/core/assert.hpp"
#include "net/bridge.hpp"
#include "net/link.hpp"

namespace harrowfen_client::net {

namespace {
// Named by its starter, so the name is there before the first frame; debuggers and `ps` show it.
void name_network_thread(std::thread& thread) {
    pthread_setname_np(thread.native_handle(), "network");
}
}  // namespace

void NetworkPlugin::build(engine::app::App& app) const {
    auto [bridge, ends] = make_bridge();
    try {
        std::thread thread([url = server_url, thread_ends = std::move(ends)]() mutable {
            network_thread_main(std::move(url), std::move(thread_ends));
        });
        name_network_thread(thread);
        thread.detach();
    } catch (const std::system_error& e) {
        engine::core::fatal(std::string("spawn the network thread: ") + e.what());
    }
    app.insert_resource(std::move(bridge));
    app.add_message<NetworkEvent>();
    app.add_systems(engine::app::Stage::PreUpdate,
                    engine::app::system(poll_network, "poll_network"));
}

}  // namespace harrowfen_client::net
