// The network thread's side of the server link: the supervisor that connects, retries with
// back-off and idles (`run_network_loop`), one connection from opening to its end
// (`run_network_session`), and the thread's body (`network_thread_main`).
//
// Everything here runs on one single-threaded io_context, the network thread's own. Nothing is
// shared with the game but the two queues of `NetworkEnds`. No Asio or Beast error ever ends
// the link unreported: a failed operation ends the connection with a reason the game is shown.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "net/bridge.hpp"
#include "net/coro.hpp"

namespace harrowfen_client::net {

using Duration = std::chrono::steady_clock::duration;

// The link's timing and trust. The defaults are the game's; tests shorten the times so that a
// deadline can be watched in milliseconds, and trust a test CA.
struct LinkSettings {
    Duration ping_interval = std::chrono::seconds(5);   // keep-alive period
    Duration open_timeout = std::chrono::seconds(10);   // name lookup, TCP, TLS and handshake
    Duration write_timeout = std::chrono::seconds(10);  // each message, ping or close frame
    Duration close_timeout = std::chrono::seconds(2);   // waiting for the server's close reply
    // Nothing at all from the server (no frame, no pong) for this long: the connection is lost.
    Duration silence_timeout = std::chrono::seconds(30);
    Duration retry_unit = std::chrono::seconds(1);  // one "second" of the back-off table
    // Extra PEM certificates trusted besides the system's store; for tests only.
    std::string extra_trusted_ca_pem;
};

inline constexpr const char* lost_connection_text = "Lost connection to the server.";

// How one session ended.
struct SessionEnd {
    // It failed to open or it ended; passed on to the game as NetworkEvent::Disconnected.
    struct Failed {
        std::string reason;
        bool retry = true;
        bool operator==(const Failed&) const = default;
    };
    // The game asked to disconnect, or the command queue closed; a close frame was sent.
    struct Stopped {
        bool operator==(const Stopped&) const = default;
    };
    // The game asked to connect again with this name; a close frame was sent.
    struct Reconnect {
        std::string display_name;
        bool operator==(const Reconnect&) const = default;
    };
    std::variant<Failed, Stopped, Reconnect> value;
    bool operator==(const SessionEnd&) const = default;
};

// The back-off before the next attempt, in units of `LinkSettings::retry_unit`:
// min(2^min(attempt, 4), 10), where attempt 0 means the failed connection had opened.
std::uint32_t retry_delay_units(std::uint32_t attempt);

// One connection for `display_name`. Commands are taken from `ends.commands` only while open,
// and each leaves the queue only once it is acted on, so a Connect or Disconnect waiting when
// the opening fails is still there for the supervisor. Sets `attempt` to 0 once open. Once the
// server has sent Disconnecting, the session ends with its reason and reconnect flag however the
// connection then ends (its close, a failed write or ping, a deadline).
boost::asio::awaitable<SessionEnd> run_network_session(std::string_view server_url,
                                                       std::string_view display_name,
                                                       NetworkEnds& ends, std::uint32_t& attempt,
                                                       const LinkSettings& settings);

// The network thread's task: idles until a Connect, runs one session per attempt, reports
// each attempt and failure, waits between failed attempts. Returns once the command queue is
// closed and drained. An exception that would escape it is logged and reported to the game as
// a Disconnected without retry before it returns.
boost::asio::awaitable<void> run_network_loop(std::string server_url, NetworkEnds& ends,
                                              LinkSettings settings);

// The body of the thread "network": builds its io_context and runs the loop to its end. When
// the link cannot run or stops on an unexpected error, the game is told with a Disconnected
// without retry rather than left waiting.
void network_thread_main(std::string server_url, NetworkEnds ends, LinkSettings settings = {});

}  // namespace harrowfen_client::net
