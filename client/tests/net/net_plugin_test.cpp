/*
 * Counts the threads of this process by name under /proc to show that adding the plugin starts
 * exactly one more network thread and that destroying the app ends it. The count taken before the
 * app exists is the baseline for both checks, so only the difference matters.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "engine/app/app.hpp"
#include "net/bridge.hpp"
#include "net/network_plugin.hpp"

namespace net = harrowfen_client::net;
using namespace std::chrono_literals;

namespace {

int threads_named_network() {
    int count = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        // A thread that exits during the walk leaves the name empty and counts as zero.
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        count += name == "network" ? 1 : 0;
    }
    return count;
}

}  // namespace

TEST(NetworkPlugin, StartsTheNetworkThreadBeforeAnyFrameAndTheThreadEndsWithTheWorld) {
    const int before = threads_named_network();
    {
        engine::app::App app;
        app.add_plugin(net::NetworkPlugin{"ws://127.0.0.1:9/ws"});
        EXPECT_EQ(threads_named_network(), before + 1);
        EXPECT_NE(app.world().resource<net::NetworkBridge>(), nullptr);
        // Idle until asked to connect: no event at all.
        std::this_thread::sleep_for(50ms);
        EXPECT_FALSE(app.world().resource<net::NetworkBridge>()->events.try_pop().has_value());
    }
    // The thread may end a little after the app, so the count is polled for up to 5 s.
    const auto until = std::chrono::steady_clock::now() + 5s;
    while (threads_named_network() > before && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_EQ(threads_named_network(), before);
}
