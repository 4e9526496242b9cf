#include "fake_server.hpp"

#include <array>
#include <deque>
#include <map>
#include <mutex>
#include <random>
#include <thread>

#include <fmt/format.h>

#include "game.hpp"
#include "harrowfen/catalog.hpp"
#include "harrowfen/codec.hpp"
#include "harrowfen/map_layout.hpp"
#include "net/asio.hpp"
#include "test_certs.hpp"

namespace harrowfen_fake_server {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace hs = harrowfen_shared;
using tcp = asio::ip::tcp;

namespace {

// Makes an awaited operation store its error in `ec` instead of throwing. The caller has to look
// at `ec` afterwards, and it must outlive the await.
inline auto await_ec(beast::error_code& ec) {
    return asio::redirect_error(asio::use_awaitable, ec);
}

// The -1 for any other character is what tells percent_decode to leave the '%' alone.
int hex_digit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

// A '%' not followed by two hex digits stays as it is.
std::string percent_decode(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Both digits must lie inside the text, hence `i + 2 < size`. "%41" gives 4 * 16 + 1 = 65,
        // the letter A, while "%4" at the end is copied as it is. A '+' is not turned into a
        // space.
        const int high = text[i] == '%' && i + 2 < text.size() ? hex_digit(text[i + 1]) : -1;
        const int low = high >= 0 ? hex_digit(text[i + 2]) : -1;
        if (low >= 0) {
            out.push_back(static_cast<char>(high * 16 + low));
            // Skips the two digits; the loop's own step passes the '%'.
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

// The value is cut at '&' before it is decoded, so an encoded "%26" stays part of the name.
// "/ws?displayName=Ann%20B&x=1" gives "Ann B". Without the key the name is empty, and that empty
// name then has a saved profile like any other.
std::string display_name_of(std::string_view target) {
    const auto key = target.find("displayName=");
    if (key == std::string_view::npos) {
        return {};
    }
    // 12 is the length of "displayName=".
    auto value = target.substr(key + 12);
    return percent_decode(value.substr(0, value.find('&')));
}

hs::PlayerProfile profile_for(const std::string& name, bool full_stash) {
    hs::PlayerProfile p;
    p.profile_id = "profile-1";
    p.display_name = name;
    p.stash.columns = 10;
    p.stash.rows = 8;
    p.stash.items = {{1, "pistol", 0, 0, 1, 12},
                     {2, "ammo_9mm", 2, 0, 30, 0},
                     {3, "bandage", 3, 0, 1, 0},
                     {4, "scrap", 0, 1, 1, 0}};
    // Has to stay above every id handed out in the stash, here 1 to 4, so that a new item cannot
    // share an id with an old one.
    p.stash.next_instance_id = 5;
    if (full_stash) {
        p.stash.columns = p.stash.rows = 255;
        p.stash.items.clear();
        const char* const one_cell[] = {"ammo_9mm", "bandage", "scrap", "duct_tape", "electronics"};
        // Fills the grid row by row, cycling through the five ids. Cell 256 becomes column 1, row
        // 1, with instance id 257 and, as 256 % 5 is 1, a bandage. The loop counter is 32 bits
        // wide because 255 * 255 = 65025 cells are too many for the 8-bit coordinates.
        for (std::uint32_t cell = 0; cell < 255 * 255; ++cell) {
            const char* id = one_cell[cell % std::size(one_cell)];
            p.stash.items.push_back({cell + 1, id, static_cast<std::uint8_t>(cell % 255),
                                     static_cast<std::uint8_t>(cell / 255),
                                     cell % std::size(one_cell) == 0 ? 30U : 1U, 0});
        }
        p.stash.next_instance_id = 255 * 255 + 1;
    }
    p.backpack.columns = 6;
    p.backpack.rows = 4;
    p.backpack.next_instance_id = 1;
    return p;
}

// A party created (empty code) gets a code of its own and is led by the player alone; one
// joined by its code is led by a made-up friend who is already there.
hs::PartyLobbyView party_for(const std::string& name, const std::string& code,
                             std::mt19937& random) {
    if (code.empty()) {
        return {random_party_code(random), player_id, {{player_id, name, false}}, 4};
    }
    return {code, player_id + 1, {{player_id + 1, "Bo", true}, {player_id, name, false}}, 4};
}

// describe indexes this by the variant's index, so the names must stand in the order of the
// alternatives of ClientMessage, one for each. A new message kind needs its name at the same
// position, or the lines name the wrong message or read past the end.
const char* const client_message_names[] = {"MoveItemBetweenStashAndBackpack",
                                            "BuildHideoutUpgrade",
                                            "JoinParty",
                                            "LeaveParty",
                                            "SetReady",
                                            "StartRaid",
                                            "LoadedIntoRaid",
                                            "VoteToKick",
                                            "ReportPlayerState",
                                            "FireWeapon",
                                            "SwingMelee",
                                            "ReloadWeapon",
                                            "UseMedicalItem",
                                            "OpenLootContainer",
                                            "CloseLootContainer",
                                            "TakeFromLootContainer",
                                            "PutIntoLootContainer"};

}  // namespace

// The result depends on the arguments alone, so a test can rebuild what it should have received.
// The first teammate carries the sequence number in its pitch, where sequence_of finds it; with no
// teammates there is no number to find.
hs::RaidSnapshot snapshot(std::uint32_t sequence, std::uint32_t zombies, std::uint32_t teammates) {
    hs::RaidSnapshot s;
    s.time_remaining = 600.0f;
    s.health = 100.0f;
    // Runs from 0 to 9.95 and starts over every 200 snapshots, so the figures move without
    // wandering off. Sequence 250 gives 50 * 0.05 = 2.5.
    const float phase = static_cast<float>(sequence % 200) * 0.05f;
    for (std::uint32_t i = 0; i < teammates; ++i) {
        const float fi = static_cast<float>(i);
        s.teammates.push_back({player_id + 1 + i,
                               {90.0f + 2.0f * fi + phase * 0.1f, 0.85f, 91.0f},
                               0.0f,
                               i == 0 ? static_cast<float>(sequence) : 0.0f,
                               {1.0f, 0.0f, 0.0f},
                               hs::MovementPose::Standing});
    }
    for (std::uint32_t i = 0; i < zombies; ++i) {
        const float fi = static_cast<float>(i);
        s.zombies.push_back(
            {100 + i, 82.0f + fi * 1.5f, 88.0f - phase * 0.2f, fi * 0.3f, i % 2 == 0, false});
    }
    return s;
}

std::optional<std::uint32_t> sequence_of(const hs::RaidSnapshot& snapshot) {
    const float pitch = snapshot.teammates.empty() ? -1.0f : snapshot.teammates.front().pitch;
    // 16777216 is 2 to the 24th, the limit up to which a float holds every whole number. Written
    // as a negated range so that NaN fails too, as does the -1 that stands for no teammates.
    if (!(pitch >= 0.0f && pitch < 16777216.0f)) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(pitch);
}

// Gives the text that follows "frame " in a record line. Binary frames leave the switch to be
// named by their decoded message, with details for only a few kinds; one that did not decode shows
// just its size.
std::string describe(const Frame& frame) {
    switch (frame.kind) {
        case Frame::Kind::Text:
            return fmt::format("text {}", std::string(frame.bytes.begin(), frame.bytes.end()));
        case Frame::Kind::Ping:
            return "ping";
        case Frame::Kind::Pong:
            return "pong";
        case Frame::Kind::Close:
            return "close";
        case Frame::Kind::Binary:
            break;
    }
    if (!frame.message) {
        return fmt::format("binary undecodable ({} bytes)", frame.bytes.size());
    }
    const auto& m = *frame.message;
    std::string text = client_message_names[m.index()];
    if (const auto* join = std::get_if<hs::client_message::JoinParty>(&m)) {
        text += fmt::format(" code=\"{}\"", join->code);
    } else if (const auto* ready = std::get_if<hs::client_message::SetReady>(&m)) {
        text += fmt::format(" ready={}", ready->ready);
    } else if (const auto* start = std::get_if<hs::client_message::StartRaid>(&m)) {
        text += start->map == hs::MapKind::Playground ? " map=Playground" : " map=Raid";
    } else if (const auto* move =
                   std::get_if<hs::client_message::MoveItemBetweenStashAndBackpack>(&m)) {
        text += fmt::format(" from={} id={}",
                            move->from == hs::InventoryLocation::Stash ? "Stash" : "Backpack",
                            move->instance_id);
    }
    return text;
}

// One client connection, whatever its transport.
class Peer {
public:
    // The list of peers holds plain and TLS connections alike through this interface, and shared
    // pointers to it may be the last owners.
    virtual ~Peer() = default;
    // `binary` picks the WebSocket frame type. A `snapshot_sequence` makes the time at which that
    // message's write starts go into the connection's record under that number.
    virtual void enqueue(std::vector<std::uint8_t> bytes, bool binary,
                         std::optional<std::uint32_t> snapshot_sequence = {}) = 0;
    // Takes its turn in the queue: messages enqueued earlier go out before the close frame.
    virtual void close() = 0;
    // Acts at once, past the queue and without a close frame.
    virtual void drop() = 0;
};

// Coroutines and handlers hold a plain pointer to it: the io_context, which owns them, is its
// member and goes before it.
struct FakeServer::Impl {
    // Set before the thread starts and only read afterwards, so it needs no lock.
    Script script;
    // Filled only when the script asks for TLS; accept_loop chooses the kind of stream by whether
    // it holds a context.
    std::optional<asio::ssl::context> tls;
    asio::io_context io{1};
    tcp::acceptor acceptor{io};
    Clock::time_point started = Clock::now();

    // Guards `records` and `line_callback`, the members that other threads share with the server's
    // thread. It is mutable because const methods of FakeServer lock it.
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    // Only ever appended to, so a connection's index stays valid for good, while references into
    // it may not survive the next connection.
    std::vector<ConnectionRecord> records;
    std::function<void(const std::string&)> line_callback;

    // The server's thread only.
    std::vector<std::shared_ptr<Peer>> peers;
    // Holding these sockets is what keeps a stalled connection open, since destroying one closes
    // it.
    std::vector<std::shared_ptr<tcp::socket>> stalled;
    std::mt19937 random{std::random_device{}()};
    // Each survivor's profile as its last connection left it: the name is the save.
    std::map<std::string, hs::PlayerProfile> profiles;
    std::thread thread;

    Millis since_start() const { return Clock::now() - started; }

    // The way a record is changed: `f` edits it under the lock, waiters are woken, and the line
    // goes to the callback. `f` must not take the mutex again, which is not recursive. An empty
    // `line` changes the record without reporting a line.
    template <class F>
    void update(std::size_t index, F&& f, const std::string& line) {
        // Copied under the lock and called after it is released, so the callback may itself call
        // connections(), and on_record_line may replace it meanwhile. It runs on the server's
        // thread and holds up all connections until it returns.
        std::function<void(const std::string&)> callback;
        {
            std::lock_guard lock(mutex);
            f(records[index]);
            callback = line_callback;
        }
        changed.notify_all();
        if (callback && !line.empty()) {
            callback(fmt::format("{:.1f} {}", since_start().count(), line));
        }
    }

    // Returns the new record's index, which is the size before the append: the first connection
    // gets 0. The caller passes it to update from then on.
    std::size_t open_record(const std::string& target, std::vector<std::string> headers) {
        std::size_t index = 0;
        {
            std::lock_guard lock(mutex);
            index = records.size();
            records.push_back({since_start(), target, std::move(headers), {}, {}, {}});
        }
        // Changes nothing in the record; it is called to wake the waiters and report the line,
        // once the lock above is released.
        update(
            index, [](ConnectionRecord&) {}, "open " + target);
        return index;
    }
};

namespace {

using PlainWs = websocket::stream<beast::tcp_stream>;
using TlsWs = websocket::stream<beast::ssl_stream<beast::tcp_stream>>;

// Its state is touched on the server's thread only, so it has no lock. The list of peers, the
// coroutines and the pending write handlers share ownership, so the object can outlive its
// connection.
template <class Ws>
class PeerOn : public Peer, public std::enable_shared_from_this<PeerOn<Ws>> {
public:
    PeerOn(FakeServer::Impl* server, Ws ws) : server_(server), ws_(std::move(ws)) {}

    Ws& ws() { return ws_; }
    FakeServer::Impl& server() { return *server_; }
    // Messages queued and not yet written; 0 means no write is in progress.
    std::size_t backlog() const { return outgoing_.size(); }
    // The connection is being ended beneath the WebSocket layer: nothing more goes through it,
    // and its end is recorded by the code that ends it, not by its read loop.
    bool ended_beneath = false;
    // The read loop has ended: Beast, which answers a ping from inside a read, writes nothing
    // more on its own.
    bool read_ended = false;
    std::size_t record = 0;
    std::string name;
    hs::PlayerProfile profile;  // as the items moved in the hideout and the raids leave it
    hs::PartyLobbyView party;
    std::optional<Raid> raid;  // while one is played; gone when the connection ends
    std::uint64_t raids = 0;   // raids started: a newer one ends the older one's snapshots

    // The message is owned by the queue from here on; pump starts it now if nothing is being
    // written, or else when its turn comes.
    void enqueue(std::vector<std::uint8_t> bytes, bool binary,
                 std::optional<std::uint32_t> sequence = {}) override {
        outgoing_.push_back({std::move(bytes), binary, false, sequence});
        pump();
    }
    // The third field marks the entry as a close, so its empty bytes are never sent as a message.
    void close() override {
        outgoing_.push_back({{}, true, true, {}});
        pump();
    }
    // Works on the TCP socket itself, beneath any TLS. A read or write in progress then completes
    // with an error, which is how the read loop in serve_peer learns of it and ends. Errors are
    // ignored because the connection may already be gone.
    void drop() override {
        beast::error_code ignored;
        beast::get_lowest_layer(ws_).socket().shutdown(tcp::socket::shutdown_both, ignored);
        beast::get_lowest_layer(ws_).socket().close(ignored);
    }

    void send(const hs::ServerMessage& message) {
        enqueue(hs::encode_server_message(message), true);
    }
    // The next connection that gives the same name starts from this copy. When two are open under
    // one name, the last to save wins.
    void save_profile() { server_->profiles[name] = profile; }

private:
    struct Outgoing {
        std::vector<std::uint8_t> bytes;
        bool binary = true;
        bool close = false;
        std::optional<std::uint32_t> sequence;
    };

    // Starts the next write if none is running. Beast permits one write at a time on a stream, so
    // each completion calls this again and the queue drains in order.
    void pump() {
        if (writing_ || outgoing_.empty() || ended_beneath) {
            return;
        }
        writing_ = true;
        auto& next = outgoing_.front();
        auto self = this->shared_from_this();
        // `self` keeps the peer alive until the write completes. The entry is popped only then,
        // because the write reads its bytes in place; a deque does not move its elements when
        // others are appended. An error does not stop the queue: the next entry is tried, so the
        // backlog still falls to 0, which other coroutines wait for.
        const auto done = [self](beast::error_code, std::size_t = 0) {
            self->outgoing_.pop_front();
            self->writing_ = false;
            self->pump();
        };
        if (next.close) {
            ws_.async_close(websocket::close_code::normal,
                            [done](beast::error_code ec) { done(ec); });
            return;
        }
        // The time is taken as the write starts, not when the message was queued, so a wait behind
        // other messages does not count as time on the wire.
        if (next.sequence) {
            const auto now = Clock::now();
            server_->update(
                record,
                [&](ConnectionRecord& r) {
                    // Grows the list to reach the number: with 3 entries and sequence 5 it becomes
                    // 6 long, and the skipped ones hold default values.
                    if (r.snapshot_written.size() <= *next.sequence) {
                        r.snapshot_written.resize(*next.sequence + 1);
                    }
                    r.snapshot_written[*next.sequence] = now;
                },
                "");
        }
        // The type is a setting of the stream that stays until changed, so it is set before each
        // write.
        ws_.binary(next.binary);
        ws_.async_write(asio::buffer(next.bytes), done);
    }

    FakeServer::Impl* server_;
    Ws ws_;
    std::deque<Outgoing> outgoing_;
    bool writing_ = false;
};

// Suspends only the calling coroutine; the thread goes on serving others. A timer error is
// dropped, so the wait then just ends.
asio::awaitable<void> sleep_for(double seconds) {
    asio::steady_timer timer(co_await asio::this_coro::executor);
    timer.expires_after(
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds)));
    beast::error_code ec;
    co_await timer.async_wait(await_ec(ec));
}

// Arguments are taken by value since the coroutine outlives the call that starts it. The
// connection may end during the wait; the shared pointer keeps the peer there to be called on.
template <class Ws>
asio::awaitable<void> after(std::shared_ptr<PeerOn<Ws>> peer, double seconds, bool drop,
                            std::string reason, bool reconnect) {
    co_await sleep_for(seconds);
    if (drop) {
        peer->drop();
    } else {
        // Queued before the close, so the client gets the reason ahead of the close frame.
        peer->send(hs::server_message::Disconnecting{reason, reconnect});
        peer->close();
    }
}

// A goodbye whose TCP close lags: Disconnecting, a close frame, and the TCP connection closed
// only `close_lag` seconds later. Beast would answer the client's close reply by closing at once,
// so the peer's read is cancelled and the close frame written beneath the WebSocket layer.
template <class Ws>
asio::awaitable<void> lagging_goodbye(std::shared_ptr<PeerOn<Ws>> peer, FakeServer::Impl* server) {
    const Script& script = server->script;
    co_await sleep_for(*script.disconnect_after);
    peer->send(
        hs::server_message::Disconnecting{script.disconnect_reason, script.disconnect_reconnect});
    // With nothing in flight, the raw frame cannot land inside one of Beast's.
    while (peer->backlog() > 0) {
        co_await sleep_for(0.001);
    }
    // From here pump starts nothing more, and serve_peer leaves the end of the connection to be
    // recorded below.
    peer->ended_beneath = true;
    // A pong that Beast is writing inside the read would interleave with the raw frame, so the
    // frame waits for the read loop to end; a cancel that lands between two reads leaves the
    // next one waiting, so the cancel is repeated until the loop has ended.
    beast::error_code ec;
    while (!peer->read_ended) {
        beast::get_lowest_layer(peer->ws()).socket().cancel(ec);
        co_await sleep_for(0.001);
    }
    static constexpr std::array<std::uint8_t, 2> close_frame{0x88, 0x00};  // final, close, empty
    // next_layer is the layer under the WebSocket: with TLS it is the TLS stream, so the frame is
    // still encrypted.
    co_await asio::async_write(peer->ws().next_layer(), asio::buffer(close_frame), await_ec(ec));
    co_await sleep_for(*script.close_lag);
    peer->drop();
    // The read loop did not record the end because of `ended_beneath`, so it is recorded here,
    // once TCP is really closed.
    server->update(
        peer->record, [&](ConnectionRecord& r) { r.ended_at = server->since_start(); }, "end");
}

// Sends profile after profile, each with a full side x side stash, until `flood_count` is reached
// or the connection ends. With no count it goes on as long as the client does.
template <class Ws>
asio::awaitable<void> flood_profiles(std::shared_ptr<PeerOn<Ws>> peer, FakeServer::Impl* server) {
    const Script& script = server->script;
    const std::uint8_t side = *script.flood_side;
    hs::PlayerProfile profile = peer->profile;
    profile.stash = {side, side, {}, 1};
    // A side of at most 255 lets the 8-bit counters reach it and stop. A side of 2 gives four
    // items with ids 1 to 4, row by row.
    for (std::uint8_t y = 0; y < side; ++y) {
        for (std::uint8_t x = 0; x < side; ++x) {
            profile.stash.items.push_back({profile.stash.next_instance_id++, "scrap", x, y, 1, 0});
        }
    }
    // serve_peer takes the peer off the list when its read loop ends, so being on the list means
    // still connected.
    const auto connected = [&] {
        return std::find(server->peers.begin(), server->peers.end(), peer) != server->peers.end();
    };
    for (std::uint32_t sequence = 1; !script.flood_count || sequence <= *script.flood_count;
         ++sequence) {
        // Numbers the messages, so a receiver can tell which profile it has.
        profile.extractions = sequence;
        peer->send(hs::server_message::ProfileUpdated{profile});
        // The client's reading sets the pace; the server holds one message at a time.
        while (peer->backlog() > 0 && connected()) {
            co_await sleep_for(0.001);
        }
        if (!connected()) {
            co_return;
        }
    }
}

// Snapshots of the peer's raid at the script's rate until the raid ends, then its outcome and
// the profile it leaves. A counted stream (`snapshot_count`) sends `snapshot` values instead and
// ends Extracted after the last one.
template <class Ws>
asio::awaitable<void> play_raid(std::shared_ptr<PeerOn<Ws>> peer, Script script,
                                std::uint64_t number) {
    // 20 snapshots a second give a period of 50 ms. The lower bound keeps a rate of 0 from
    // dividing by zero and makes it one snapshot every 1000 s.
    const auto period = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(1.0 / std::max(script.snapshot_hz, 0.001)));
    asio::steady_timer timer(co_await asio::this_coro::executor);
    auto next = Clock::now();
    auto last = next;
    std::optional<std::vector<hs::TeammateStatus>> squad_sent;
    for (std::uint32_t sequence = 0;; ++sequence) {
        // Checked after every wait: a newer raid has raised the count, or the connection's end has
        // cleared the raid. Either way this one stops without sending an outcome.
        if (peer->raids != number || !peer->raid) {
            co_return;
        }
        // Taken afresh on each pass, because the raid may be replaced while the coroutine waits.
        Raid& raid = *peer->raid;
        hs::RaidSnapshot state;
        if (script.snapshot_count) {
            // With a count of 3, sequences 0, 1 and 2 are sent; at 3 the outcome is set and the
            // loop ends before sending.
            if (sequence >= *script.snapshot_count) {
                raid.outcome = hs::RaidOutcome::Extracted;
            }
            state = snapshot(sequence, script.zombies, script.teammates);
        } else {
            const auto now = Clock::now();
            // Advances by the time really passed rather than by the period, so a late wake does
            // not slow the raid's clock.
            advance(raid, std::chrono::duration<double>(now - last).count());
            last = now;
            state = snapshot_of(raid);
        }
        if (raid.outcome) {
            break;
        }
        // True on the first pass, when nothing has been sent, and then only when the squad
        // changes. The comparison uses the squad without its long texts, which go only into the
        // copy that is sent.
        if (auto squad = squad_of(raid); squad != squad_sent) {
            auto shown = squad;
            put_long_texts(script.hostile, shown);
            peer->send(hs::server_message::TeammatesUpdated{std::move(shown)});
            squad_sent = std::move(squad);
        }
        peer->enqueue(hs::encode_server_message(hs::server_message::Snapshot{std::move(state)}),
                      true, sequence);
        // Each deadline is counted from the one before, not from now, so small delays do not add
        // up. After a long delay the past deadlines fire at once until the rate is caught up.
        next += period;
        timer.expires_at(next);
        beast::error_code ec;
        co_await timer.async_wait(await_ec(ec));
    }
    // Copied out because the raid is cleared just below. Clearing it makes react ignore shots and
    // positions that arrive late.
    const hs::RaidOutcome outcome = *peer->raid->outcome;
    const std::uint32_t kills = peer->raid->kills;
    const bool counts = peer->raid->map == hs::MapKind::Raid;
    peer->raid.reset();
    // Only a raid on the raid map changes the saved profile; a visit to the playground leaves it
    // as it was.
    if (counts) {
        settle(peer->profile, outcome, kills);
        peer->save_profile();
    }
    // The outcome goes first; both messages carry the same profile, already settled.
    peer->send(hs::server_message::RaidEnded{outcome, kills, peer->profile});
    peer->send(hs::server_message::ProfileUpdated{peer->profile});
}

// The long texts and made-up members go into what is sent, not into the party kept, whose code
// names its raids.
template <class Ws>
void send_party(PeerOn<Ws>& peer, const Script& script) {
    hs::PartyLobbyView shown = peer.party;
    // Ids well past the made-up friend's.
    for (std::uint32_t id = player_id + 100; shown.members.size() < script.party_members; ++id) {
        // Names count from P1: a party of 2 with `party_members` at 5 gains P1, P2 and P3, with
        // ids player_id + 100 to 102. A party already large enough gains none.
        shown.members.push_back({id, fmt::format("P{}", id - player_id - 99), false});
    }
    // Comes after the filling, so the made-up members are covered too.
    put_long_texts(script.hostile, shown);
    peer.send(hs::server_message::PartyUpdated{std::move(shown)});
}

// Answers one decoded message, by changing the peer's state and queueing replies. It does not
// wait, so it runs to its end before any other coroutine. Kinds without a branch here are recorded
// by the caller and get no answer.
template <class Ws>
void react(const std::shared_ptr<PeerOn<Ws>>& peer, const hs::ClientMessage& message,
           const Script& script) {
    namespace cm = hs::client_message;
    namespace sm = hs::server_message;
    if (const auto* report = std::get_if<cm::ReportPlayerState>(&message)) {
        if (peer->raid) {
            report_position(*peer->raid, report->position);
        }
    } else if (const auto* join = std::get_if<cm::JoinParty>(&message)) {
        // Replaces a party the player may already have. An empty code creates one, any other joins
        // the friend's.
        peer->party = party_for(peer->name, join->code, peer->server().random);
        send_party(*peer, script);
    } else if (const auto* ready = std::get_if<cm::SetReady>(&message)) {
        // A player who gets ready without a party is first given one of their own, as if created.
        if (peer->party.members.empty()) {
            peer->party = party_for(peer->name, "", peer->server().random);
        }
        for (auto& member : peer->party.members) {
            member.ready = member.player_id == player_id ? ready->ready : member.ready;
        }
        send_party(*peer, script);
    } else if (const auto* move = std::get_if<cm::MoveItemBetweenStashAndBackpack>(&message)) {
        const bool from_stash = move->from == hs::InventoryLocation::Stash;
        auto& from = from_stash ? peer->profile.stash : peer->profile.backpack;
        auto& to = from_stash ? peer->profile.backpack : peer->profile.stash;
        // Only the items this server handed out are moved, and only between grids whose items
        // are all in the catalog.
        if (auto item = from.take_instance(move->instance_id)) {
            // The item has already left its grid, so each way of failing must put it back. The
            // order of the tests matters: try_add places the item when it succeeds, so it must run
            // last, after both catalog checks have passed.
            if (!in_catalog(to) || hs::item_definition(item->item_id) == nullptr ||
                to.try_add({item->item_id, item->quantity, item->loaded_ammo})) {
                from.items.push_back(*item);  // no room: it stays where it was
            }
            peer->save_profile();
            // Sent whether or not the item moved, so a client that showed the move early is set
            // right. An unknown id gets no reply.
            peer->send(sm::ProfileUpdated{peer->profile});
        }
    } else if (std::holds_alternative<cm::LeaveParty>(message)) {
        // Also clears the code, so a raid started after leaving gets a random one.
        peer->party = {};
        peer->send(sm::PartyLeft{leave_reason(script.hostile, "You left the party.")});
    } else if (const auto* fire = std::get_if<cm::FireWeapon>(&message)) {
        // A shot that hit nothing, or one outside a raid, changes nothing.
        if (peer->raid && fire->hit) {
            hit_zombie(*peer->raid, fire->hit->zombie_id);
        }
    } else if (const auto* swing = std::get_if<cm::SwingMelee>(&message)) {
        if (peer->raid && swing->hit) {
            hit_zombie(*peer->raid, swing->hit->zombie_id);
        }
    } else if (const auto* start = std::get_if<cm::StartRaid>(&message)) {
        auto layout = raid_layout(start->map);
        const auto spawn =
            layout.spawn_points.empty() ? hs::GroundPoint{90, 96} : layout.spawn_points[0];
        const hs::Vector3 centre{spawn.x, 0.85f, spawn.z};
        const RaidRules rules{.length = script.raid_seconds,
                              .zombies = script.zombies,
                              .teammates = script.teammates,
                              .harmless = script.harmless,
                              .extract_at_end = script.extract_at_end};
        // Replaces any raid still running. Its coroutine sees the raised count at its next wake
        // and stops; nothing else runs on this thread between here and there.
        peer->raid = begin_raid(rules, layout, centre);
        // The heads-up display calls the raid by its party's code.
        std::string raid_id =
            peer->party.code.empty() ? random_party_code(peer->server().random) : peer->party.code;
        put_long_raid_id(script.hostile, raid_id);
        // The layout is moved out only now, after begin_raid has read it. The message is queued
        // before play_raid starts, so it reaches the client ahead of the first snapshot.
        peer->send(sm::RaidJoined{raid_id, std::move(layout), centre, 0.0f, peer->profile.backpack,
                                  0.0f, 0.0f});
        asio::co_spawn(peer->ws().get_executor(), play_raid(peer, script, ++peer->raids),
                       asio::detached);
    }
}

// Carries one connection from the accepted socket to its end. A client that fails the TLS
// handshake, the HTTP request or the WebSocket upgrade leaves no record and never joins the list
// of peers.
template <class Ws>
asio::awaitable<void> serve_peer(FakeServer::Impl* server, Ws ws_in) {
    auto peer = std::make_shared<PeerOn<Ws>>(server, std::move(ws_in));
    auto& ws = peer->ws();
    beast::error_code ec;
    if constexpr (std::is_same_v<Ws, TlsWs>) {
        co_await ws.next_layer().async_handshake(asio::ssl::stream_base::server, await_ec(ec));
        if (ec) {
            co_return;
        }
    }
    beast::flat_buffer buffer;
    http::request<http::empty_body> request;
    // The upgrade request is read here rather than by the WebSocket stream, so that its target and
    // header names can be recorded; async_accept below then answers the request already read.
    co_await http::async_read(ws.next_layer(), buffer, request, await_ec(ec));
    if (ec) {
        co_return;
    }
    std::vector<std::string> headers;
    for (const auto& field : request) {
        // Only the names are kept, not the values.
        headers.emplace_back(field.name_string());
    }
    co_await ws.async_accept(request, await_ec(ec));
    if (ec) {
        co_return;
    }
    const std::string target(request.target().data(), request.target().size());
    peer->name = display_name_of(target);
    // A returning name gets its saved profile as it stands; the full stash and the long texts go
    // only into a new one.
    if (const auto saved = server->profiles.find(peer->name); saved != server->profiles.end()) {
        peer->profile = saved->second;
    } else {
        peer->profile = profile_for(peer->name, server->script.full_stash);
        put_long_texts(server->script.hostile, peer->profile);
    }
    // The index is set before the peer joins the list, so a message sent to all peers finds a
    // valid record.
    peer->record = server->open_record(target, std::move(headers));
    server->peers.push_back(peer);
    const auto& script = server->script;
    if (script.silent) {
        co_return;  // the peer stays in `peers`, unread and unanswered
    }
    // The callback lives in the stream that the peer owns, so it holds a plain pointer: a shared
    // one would make the peer own itself and never be freed. Beast calls it from inside a read, so
    // control frames are recorded only while the read loop runs.
    ws.control_callback([server, raw = peer.get()](websocket::frame_type kind, beast::string_view) {
        Frame frame{server->since_start(),
                    kind == websocket::frame_type::ping   ? Frame::Kind::Ping
                    : kind == websocket::frame_type::pong ? Frame::Kind::Pong
                                                          : Frame::Kind::Close,
                    {},
                    {}};
        server->update(
            raw->record, [&](ConnectionRecord& r) { r.frames.push_back(frame); },
            "frame " + describe(frame));
    });
    // A longer message, past 16 MiB, makes the read fail and so ends the connection.
    ws.read_message_max(16 * 1024 * 1024);
    // Each message goes out as a single frame, however long; Beast would otherwise split it.
    ws.auto_fragment(false);
    if (script.play) {
        // Queued before the coroutines below are started, so the welcome is the first message out.
        peer->send(hs::server_message::Welcome{player_id, peer->profile});
        if (auto notice = long_notice(script.hostile)) {
            peer->send(*notice);
        }
        if (script.garbage) {
            // Three frames: four bytes of 0xFF, an empty binary one, and a text one.
            peer->enqueue({0xFF, 0xFF, 0xFF, 0xFF}, true);
            peer->enqueue({}, true);
            peer->enqueue({'h', 'e', 'l', 'l', 'o'}, false);
        }
    }
    const auto executor = ws.get_executor();
    // The lag takes effect only together with a goodbye; on its own it starts nothing.
    if (script.disconnect_after && script.close_lag) {
        asio::co_spawn(executor, lagging_goodbye(peer, server), asio::detached);
    } else if (script.disconnect_after) {
        asio::co_spawn(executor,
                       after(peer, *script.disconnect_after, false, script.disconnect_reason,
                             script.disconnect_reconnect),
                       asio::detached);
    }
    // Independent of the goodbye: with both set, whichever time comes first acts first.
    if (script.drop_after) {
        asio::co_spawn(executor, after(peer, *script.drop_after, true, {}, false), asio::detached);
    }
    if (script.flood_side) {
        asio::co_spawn(executor, flood_profiles(peer, server), asio::detached);
    }
    for (;;) {
        // A new buffer for every message, as async_read appends to what the buffer holds.
        beast::flat_buffer message;
        co_await ws.async_read(message, await_ec(ec));
        if (ec) {
            break;
        }
        const auto data = message.cdata();
        const auto* begin = static_cast<const std::uint8_t*>(data.data());
        Frame frame{server->since_start(),
                    ws.got_binary() ? Frame::Kind::Binary : Frame::Kind::Text,
                    std::vector<std::uint8_t>(begin, begin + data.size()),
                    {}};
        if (frame.kind == Frame::Kind::Binary) {
            // A frame that does not decode is still recorded, with its bytes and no message, and
            // gets no reaction.
            if (auto decoded = hs::decode_client_message(frame.bytes)) {
                frame.message = std::move(decoded).value();
            }
        }
        // Recorded before the reaction, so a test that has seen a reply also finds the frame that
        // caused it.
        server->update(
            peer->record, [&](ConnectionRecord& r) { r.frames.push_back(frame); },
            "frame " + describe(frame));
        if (script.play && frame.message) {
            react(peer, *frame.message, script);
        }
        // Comes after the reaction, so the report that triggers it still moves the player.
        if (script.deaf_in_raid && frame.message &&
            std::holds_alternative<hs::client_message::ReportPlayerState>(*frame.message)) {
            // Lets lagging_goodbye go on, which would otherwise wait for this loop for ever.
            peer->read_ended = true;
            co_return;  // the peer stays in `peers`, still written to and never read again
        }
    }
    peer->read_ended = true;
    if (!peer->ended_beneath) {
        server->update(
            peer->record, [&](ConnectionRecord& r) { r.ended_at = server->since_start(); }, "end");
    }
    // Tells play_raid to stop at its next wake.
    peer->raid.reset();
    // Being off the list is also what ends flood_profiles.
    std::erase(server->peers, std::shared_ptr<Peer>(peer));
}

// Each connection gets a coroutine of its own, so a slow handshake does not hold up the next
// client. The first accept error ends the loop, and with it the taking of new connections.
asio::awaitable<void> accept_loop(FakeServer::Impl* server) {
    for (;;) {
        beast::error_code ec;
        tcp::socket socket = co_await server->acceptor.async_accept(await_ec(ec));
        if (ec) {
            co_return;
        }
        // Sends small frames at once instead of gathering them, which would blur the times
        // recorded for snapshots. A failure here is ignored.
        socket.set_option(tcp::no_delay(true), ec);
        if (server->script.stall_handshake) {
            server->stalled.push_back(std::make_shared<tcp::socket>(std::move(socket)));
            continue;
        }
        if (server->tls) {
            asio::co_spawn(
                server->io,
                serve_peer(server, TlsWs(beast::tcp_stream(std::move(socket)), *server->tls)),
                asio::detached);
        } else {
            asio::co_spawn(server->io,
                           serve_peer(server, PlainWs(beast::tcp_stream(std::move(socket)))),
                           asio::detached);
        }
    }
}

// May be called from any thread: `f` runs later on the server's thread, for the peers connected
// then. It must not change the list it is called over; queueing, closing and dropping only start
// work whose handlers run afterwards.
template <class F>
void for_each_peer(FakeServer::Impl* impl, F f) {
    asio::post(impl->io, [impl, f = std::move(f)] {
        for (const auto& peer : impl->peers) {
            f(*peer);
        }
    });
}

}  // namespace

// The socket is bound and listening before the thread starts, so port() is known and clients can
// connect as soon as this returns. A failure, such as a port in use, throws before there is a
// thread to join.
FakeServer::FakeServer(Script script) : impl_(std::make_unique<Impl>()) {
    impl_->script = std::move(script);
    if (impl_->script.tls) {
        auto& context = impl_->tls.emplace(asio::ssl::context::tls_server);
        context.use_certificate_chain(asio::buffer(std::string_view(test_server_cert_pem)));
        context.use_private_key(asio::buffer(std::string_view(test_server_key_pem)),
                                asio::ssl::context::pem);
    }
    // With port 0 the system picks a free one, which port() reports.
    const tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), impl_->script.port);
    impl_->acceptor.open(endpoint.protocol());
    // Lets a new server take a fixed port again while old connections to it are still winding
    // down.
    impl_->acceptor.set_option(tcp::acceptor::reuse_address(true));
    impl_->acceptor.bind(endpoint);
    impl_->acceptor.listen();
    // Only schedules the loop, which first runs inside io.run(). Its pending accept then keeps
    // run() from returning for lack of work.
    asio::co_spawn(impl_->io, accept_loop(impl_.get()), asio::detached);
    impl_->thread = std::thread([impl = impl_.get()] { impl->io.run(); });
}

// Stops the io_context first, since the join would otherwise wait for ever. Clients get no
// goodbye: pending work is dropped.
FakeServer::~FakeServer() {
    impl_->io.stop();
    impl_->thread.join();
}

std::uint16_t FakeServer::port() const {
    return impl_->acceptor.local_endpoint().port();
}

// Returns a copy, so the caller can read it without the lock while the server goes on recording.
std::vector<ConnectionRecord> FakeServer::connections() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->records;
}

// Tests `done` at once and again after each change to a record. When the limit passes it returns
// what `done` says then. `done` runs with the mutex held, so it must not call connections() or
// anything else that locks it.
bool FakeServer::wait_for(const std::function<bool(const std::vector<ConnectionRecord>&)>& done,
                          std::chrono::milliseconds limit) const {
    std::unique_lock lock(impl_->mutex);
    return impl_->changed.wait_for(lock, limit, [&] { return done(impl_->records); });
}

void FakeServer::send(const hs::ServerMessage& message) {
    send_raw(hs::encode_server_message(message), true);
}

// Returns before anything is sent. The bytes are copied for each peer, because every queue owns
// its messages.
void FakeServer::send_raw(std::vector<std::uint8_t> bytes, bool binary) {
    for_each_peer(impl_.get(),
                  [bytes = std::move(bytes), binary](Peer& peer) { peer.enqueue(bytes, binary); });
}

void FakeServer::close_all() {
    for_each_peer(impl_.get(), [](Peer& peer) { peer.close(); });
}

// Stalled sockets are not peers, so they are closed separately by clearing their list, which
// belongs to the server's thread and hence is posted to it.
void FakeServer::drop_all() {
    for_each_peer(impl_.get(), [](Peer& peer) { peer.drop(); });
    asio::post(impl_->io, [impl = impl_.get()] { impl->stalled.clear(); });
}

// Takes effect from the next line on; lines already reported are not repeated. The callback is
// called on the server's thread.
void FakeServer::on_record_line(std::function<void(const std::string&)> callback) {
    std::lock_guard lock(impl_->mutex);
    impl_->line_callback = std::move(callback);
}

}  // namespace harrowfen_fake_server
