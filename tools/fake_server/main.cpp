// The scripted test server as a program, for whole-client runs:
//   harrowfen_fake_server [--port N] [--record FILE] [--tls] [--no-play] [--stall] [--silent]
//       [--garbage] [--raid-seconds S] [--zombies N] [--snapshot-hz HZ]
//       [--disconnect-after S] [--reason TEXT] [--reconnect] [--drop-after S]
//       [--long-notice N] [--long-leave-reason N] [--long-party-code N] [--long-member-names N]
//       [--long-item-names N] [--long-survivor-name N]
// Prints the chosen port as its first line on standard output, then serves until SIGINT or
// SIGTERM. With --record, one line per connection, client frame and end is appended to FILE
// as it happens (see FakeServer::on_record_line).
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <mutex>
#include <string>
#include <string_view>

#include "fake_server.hpp"

namespace {

int usage(std::string_view problem) {
    std::cerr << "harrowfen_fake_server: " << problem << "\n";
    return 2;
}

// The length a --long-... option sets, in code points; none for another option.
std::size_t* long_text_option(harrowfen_fake_server::HostileTexts& texts, std::string_view arg) {
    const std::pair<std::string_view, std::size_t*> options[] = {
        {"--long-notice", &texts.notice},         {"--long-leave-reason", &texts.leave_reason},
        {"--long-party-code", &texts.party_code}, {"--long-member-names", &texts.member_names},
        {"--long-item-names", &texts.item_names}, {"--long-survivor-name", &texts.survivor_name}};
    for (const auto& [name, length] : options) {
        if (arg == name) {
            return length;
        }
    }
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    harrowfen_fake_server::Script script;
    std::string record_path;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        const auto number = [&](double& out) {
            const char* text = value();
            if (text == nullptr) {
                return false;
            }
            char* end = nullptr;
            out = std::strtod(text, &end);
            return end != text && *end == '\0' && out >= 0;
        };
        double n = 0;
        if (arg == "--port" && number(n) && n <= 65535) {
            script.port = static_cast<std::uint16_t>(n);
        } else if (arg == "--record" && i + 1 < argc) {
            record_path = argv[++i];
        } else if (arg == "--tls") {
            script.tls = true;
        } else if (arg == "--no-play") {
            script.play = false;
        } else if (arg == "--stall") {
            script.stall_handshake = true;
        } else if (arg == "--silent") {
            script.silent = true;
        } else if (arg == "--garbage") {
            script.garbage = true;
        } else if (arg == "--raid-seconds" && number(n)) {
            script.raid_seconds = n;
        } else if (arg == "--zombies" && number(n)) {
            script.zombies = static_cast<std::uint32_t>(n);
        } else if (arg == "--snapshot-hz" && number(n) && n > 0) {
            script.snapshot_hz = n;
        } else if (arg == "--disconnect-after" && number(n)) {
            script.disconnect_after = n;
        } else if (arg == "--reason" && i + 1 < argc) {
            script.disconnect_reason = argv[++i];
        } else if (arg == "--reconnect") {
            script.disconnect_reconnect = true;
        } else if (arg == "--drop-after" && number(n)) {
            script.drop_after = n;
        } else if (auto* length = long_text_option(script.hostile, arg);
                   length && number(n) && n <= 1e8) {
            *length = static_cast<std::size_t>(n);
        } else {
            return usage("bad or incomplete option " + std::string(arg));
        }
    }

    // Blocked before any thread starts, so only sigwait below sees them.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

    std::ofstream record;
    if (!record_path.empty()) {
        record.open(record_path, std::ios::app);
        if (!record) {
            return usage("cannot open " + record_path);
        }
    }
    harrowfen_fake_server::FakeServer server(script);
    std::mutex record_mutex;
    if (record.is_open()) {
        server.on_record_line([&](const std::string& line) {
            std::lock_guard lock(record_mutex);
            record << line << std::endl;
        });
    }
    std::printf("%u\n", static_cast<unsigned>(server.port()));
    std::fflush(stdout);

    int signal = 0;
    sigwait(&stop_signals, &signal);
    return 0;
}
