// A scripted game server on 127.0.0.1 for tests and for playing the client locally: it speaks
// the game's WebSocket protocol, answers the client's requests as its script says (by default
// it plays the game of game.hpp), and records everything the client sent. Test support only;
// never shipped.
//
// The server runs its own thread and io_context. Every public member may be called from any
// thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "harrowfen/protocol.hpp"
#include "hostile_texts.hpp"

namespace harrowfen_fake_server {

using Clock = std::chrono::steady_clock;
using Millis = std::chrono::duration<double, std::milli>;

// How the server behaves on each connection. The defaults play a whole game as a server would.
struct Script {
    std::uint16_t port = 0;  // 0: an ephemeral port
    bool tls = false;        // serve wss with the test identity of test_certs.hpp

    // Stall: accept the TCP connection and never answer the opening handshake.
    bool stall_handshake = false;
    // Silent: complete the handshake, then send nothing and read nothing (pings go unanswered).
    bool silent = false;
    // Answer the client: Welcome on opening, item moves, the party requests (a party created
    // gets a random code; one joined by its code is led by a made-up friend), and raids played
    // as game.hpp says, each ended with its outcome and the profile it leaves.
    bool play = true;

    double raid_seconds = 300;    // of play, after the squad wait
    std::uint32_t zombies = 5;    // in a raid on the raid map
    std::uint32_t teammates = 1;  // scripted, in every raid
    bool harmless = false;        // zombies never notice the player
    bool extract_at_end = false;  // a raid whose time runs out ends Extracted, not Missing
    double snapshot_hz = 20;      // snapshots per second during a raid
    // When set, a raid is a counted stream for benchmarks: this many `snapshot` values, then
    // the raid ends Extracted.
    std::optional<std::uint32_t> snapshot_count;

    // After Welcome: some undecodable binary frames and a text frame.
    bool garbage = false;
    // This long after opening: send Disconnecting with this reason and flag, then close.
    std::optional<double> disconnect_after;
    std::string disconnect_reason = "The server is restarting.";
    bool disconnect_reconnect = false;
    // With disconnect_after: the TCP connection is closed this long after the close frame
    // instead of at once, and the client's close reply is never read.
    std::optional<double> close_lag;
    // Deaf in a raid: from the client's first state report on, read nothing more, so its close
    // frame (and its pings) go unanswered while the snapshots keep coming.
    bool deaf_in_raid = false;
    // A flood: from opening, ProfileUpdated messages whose stash is flood_side x flood_side cells
    // full of items (255 x 255: about 0.75 MiB a message), back to back, each as soon as the one
    // before it has gone to the socket; their `extractions` count them from 1. For as long as the
    // connection lasts, or flood_count of them.
    std::optional<std::uint8_t> flood_side;
    std::optional<std::uint32_t> flood_count;
    // This long after opening: drop the TCP connection without a close frame.
    std::optional<double> drop_after;
    // Texts of the script made long.
    HostileTexts hostile;
    // Every party sent holds at least this many members: the made-up ones, not ready, after the
    // real ones.
    std::uint32_t party_members = 0;
    // A new profile's stash is 255 x 255 cells with an item in every one, the most the wire
    // allows.
    bool full_stash = false;
};

// One frame the client sent.
struct Frame {
    enum class Kind { Binary, Text, Ping, Pong, Close };
    Millis at{};  // since the server started
    Kind kind = Kind::Binary;
    std::vector<std::uint8_t> bytes;
    std::optional<harrowfen_shared::ClientMessage> message;  // a binary frame that decodes
};

// One connection, from its opening request to its end.
struct ConnectionRecord {
    Millis opened_at{};
    std::string target;                     // the request target, query included
    std::vector<std::string> header_names;  // of the opening request, in order
    std::vector<Frame> frames;
    std::optional<Millis> ended_at;
    // When each snapshot was handed to the socket, by its sequence number (see `snapshot`).
    std::vector<Clock::time_point> snapshot_written;
};

// A snapshot of a counted stream: the teammates and zombies stand in front of the spawn point,
// and the first teammate's `pitch`, which the client does not read, carries `sequence` (exact
// below 2^24), so a reader can tell which write it came from.
harrowfen_shared::RaidSnapshot snapshot(std::uint32_t sequence, std::uint32_t zombies,
                                        std::uint32_t teammates);
// The sequence number `snapshot` put in; nothing for a snapshot without one.
std::optional<std::uint32_t> sequence_of(const harrowfen_shared::RaidSnapshot& snapshot);

// One line describing a frame for a record file, e.g. "StartRaid map=Playground".
std::string describe(const Frame& frame);

class FakeServer {
public:
    explicit FakeServer(Script script = {});
    ~FakeServer();
    FakeServer(const FakeServer&) = delete;
    FakeServer& operator=(const FakeServer&) = delete;

    std::uint16_t port() const;

    // A copy of every connection so far.
    std::vector<ConnectionRecord> connections() const;
    // Waits until `done` holds for the records, or `limit` passes; returns whether it held.
    bool wait_for(const std::function<bool(const std::vector<ConnectionRecord>&)>& done,
                  std::chrono::milliseconds limit = std::chrono::seconds(5)) const;

    // To every open connection, after what is already queued.
    void send(const harrowfen_shared::ServerMessage& message);
    void send_raw(std::vector<std::uint8_t> bytes, bool binary);
    // A close frame to every open connection.
    void close_all();
    // Every open connection's TCP socket closed without a close frame.
    void drop_all();

    // Called on the server's thread with one line per event, as it is recorded: "{ms} open
    // {target}", "{ms} frame {describe(frame)}", "{ms} end", with ms since the server started.
    void on_record_line(std::function<void(const std::string&)> callback);

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace harrowfen_fake_server
