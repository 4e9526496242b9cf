// The scripted test server as a program, for whole-client runs and for playing the client on
// this machine; `harrowfen_fake_server --help` lists its options and scripts. Prints the chosen
// port as its first line on standard output, then serves until SIGINT or SIGTERM. With --record,
// one line per connection, client frame and end is appended to the file as it happens (see
// FakeServer::on_record_line); with --tls and --ca-file, the test authority is written to the
// file before the port is printed.
#include <csignal>
#include <cstdio>
#include <exception>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "command_line.hpp"
#include "fake_server.hpp"
#include "test_certs.hpp"

namespace {

int fail(std::string_view problem) {
    std::cerr << "harrowfen_fake_server: " << problem << "\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    auto parsed = harrowfen_fake_server::parse_command_line(args);
    const auto* read = std::get_if<harrowfen_fake_server::Settings>(&parsed);
    if (read == nullptr) {
        return fail(*std::get_if<std::string>(&parsed) + "; see --help");
    }
    const harrowfen_fake_server::Settings& settings = *read;
    if (settings.help) {
        std::cout << harrowfen_fake_server::help_text();
        return 0;
    }

    // Blocked before any thread starts, so only sigwait below sees them.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

    std::ofstream record;
    if (!settings.record_path.empty()) {
        record.open(settings.record_path, std::ios::app);
        if (!record) {
            return fail("cannot open " + settings.record_path);
        }
    }
    // Declared before the server, so the server's thread has stopped before it goes.
    std::mutex record_mutex;
    std::unique_ptr<harrowfen_fake_server::FakeServer> server;
    try {
        server = std::make_unique<harrowfen_fake_server::FakeServer>(settings.script);
    } catch (const std::exception& e) {
        return fail("cannot listen on 127.0.0.1 port " + std::to_string(settings.script.port) +
                    ": " + e.what());
    }
    // Written once the server listens and before its port is printed, so that whoever reads
    // the port finds the file. The authority alone: its key is kept nowhere.
    if (!settings.ca_path.empty()) {
        std::ofstream ca(settings.ca_path, std::ios::trunc);
        ca << harrowfen_fake_server::test_ca_pem << "\n";
        ca.close();
        if (!ca) {
            return fail("cannot write " + settings.ca_path);
        }
    }
    if (record.is_open()) {
        server->on_record_line([&](const std::string& line) {
            std::lock_guard lock(record_mutex);
            record << line << std::endl;
        });
    }
    std::printf("%u\n", static_cast<unsigned>(server->port()));
    std::fflush(stdout);

    int signal = 0;
    sigwait(&stop_signals, &signal);
    return 0;
}
