// The server link under load on loopback: the test server streams snapshots of 100 zombies and
// 3 teammates, and this program takes each event off the link's queue as poll_network would,
// at once. Prints, per rate, the time from the server handing a snapshot to its socket to the
// event being taken (p50, p99, max, and the last tenth's p99 to show any backlog building up),
// and the network thread's CPU time per snapshot.
//   bench_net_link [messages per rate, default 2000]
#include <pthread.h>
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "fake_server.hpp"
#include "net/bridge.hpp"
#include "net/link.hpp"

namespace net = harrowfen_client::net;
namespace hs = harrowfen_shared;
namespace fake = harrowfen_fake_server;
using Clock = std::chrono::steady_clock;

namespace {

// The calling thread's CPU time so far: the total to the nanosecond, and its split between user
// space and the kernel as the scheduler's coarser accounting has it.
struct CpuTime {
    double total = 0;
    double user = 0;
    double kernel = 0;
};
CpuTime thread_cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    const auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
    };
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return {static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9,
            seconds(usage.ru_utime), seconds(usage.ru_stime)};
}

double percentile(std::vector<double> values, double p) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1));
    return values[index];
}

void run(double hz, std::uint32_t messages) {
    fake::FakeServer server(fake::Script{
        .zombies = 100, .teammates = 3, .snapshot_hz = hz, .snapshot_count = messages});
    auto [bridge, ends] = net::make_bridge();
    CpuTime network_cpu;
    std::thread network(
        [&network_cpu, e = std::move(ends),
         url = "ws://127.0.0.1:" + std::to_string(server.port()) + "/ws"]() mutable {
            pthread_setname_np(pthread_self(), "network");
            net::network_thread_main(url, std::move(e));
            network_cpu = thread_cpu_seconds();
        });

    bridge.connect("Bench");
    std::vector<Clock::time_point> taken(messages);
    std::uint32_t received = 0;
    bool ended = false;
    const auto give_up = Clock::now() + std::chrono::duration<double>(messages / hz + 30.0);
    while (!ended && Clock::now() < give_up) {
        auto event = bridge.events.try_pop();
        if (!event) {
            std::this_thread::sleep_for(std::chrono::microseconds(20));
            continue;
        }
        const auto now = Clock::now();
        const auto* r = std::get_if<net::NetworkEvent::Received>(&event->value);
        if (r == nullptr) {
            continue;
        }
        if (const auto* s = std::get_if<hs::server_message::Snapshot>(&r->message)) {
            const auto sequence = fake::sequence_of(s->snapshot);
            if (sequence && *sequence < messages) {
                taken[*sequence] = now;
                ++received;
            }
        } else if (std::holds_alternative<hs::server_message::Welcome>(r->message)) {
            bridge.send(hs::client_message::JoinParty{""});
        } else if (std::holds_alternative<hs::server_message::PartyUpdated>(r->message)) {
            bridge.send(hs::client_message::StartRaid{hs::MapKind::Raid});
        } else if (std::holds_alternative<hs::server_message::RaidEnded>(r->message)) {
            ended = true;
        }
    }
    bridge = net::NetworkBridge{};
    network.join();

    const auto written = server.connections().at(0).snapshot_written;
    std::vector<double> latency_ms;
    std::vector<double> tail_ms;
    for (std::uint32_t i = 0; i < messages && i < written.size(); ++i) {
        if (taken[i] == Clock::time_point{}) {
            continue;
        }
        const double ms = std::chrono::duration<double, std::milli>(taken[i] - written[i]).count();
        latency_ms.push_back(ms);
        if (i >= messages - messages / 10) {
            tail_ms.push_back(ms);
        }
    }
    const double per_snapshot_us = 1e6 / std::max<std::uint32_t>(received, 1);
    std::printf(
        "%6.0f Hz: %u of %u snapshots; write to hand-out p50 %.3f ms, p99 %.3f ms, max %.3f ms, "
        "last tenth p99 %.3f ms; network thread CPU per snapshot %.1f us (user %.1f us, "
        "kernel %.1f us, roughly)\n",
        hz, received, messages, percentile(latency_ms, 0.5), percentile(latency_ms, 0.99),
        percentile(latency_ms, 1.0), percentile(tail_ms, 0.99), network_cpu.total * per_snapshot_us,
        network_cpu.user * per_snapshot_us, network_cpu.kernel * per_snapshot_us);
}

}  // namespace

int main(int argc, char** argv) {
    const std::uint32_t messages =
        argc > 1 ? static_cast<std::uint32_t>(std::stoul(argv[1])) : 2000;
    run(1000.0, messages);
    run(20.0, messages);
    return 0;
}
