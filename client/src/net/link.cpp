#include "net/link.hpp"

#include <array>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <random>

#include <fmt/format.h>

#include "engine/log/log.hpp"
#include "harrowfen/codec.hpp"
#include "net/asio.hpp"
#include "net/url.hpp"

namespace harrowfen_client::net {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {

// The largest message the server may send; the decoder allocates no more than a frame holds.
constexpr std::size_t message_limit = std::size_t{16} * 1024 * 1024;

const std::shared_ptr<spdlog::logger>& net_log() {
    static const auto logger = engine::log::logger("harrowfen_client::net");
    return logger;
}

inline auto await_ec(beast::error_code& ec) {
    return asio::redirect_error(asio::use_awaitable, ec);
}

// Lets the one running coroutine sleep until a deadline or until something rings. A ring while
// nobody waits is kept for the next wait, so no wake-up is lost between two checks.
class Wakeup {
public:
    explicit Wakeup(const asio::any_io_executor& executor) : timer_(executor) {}

    void ring() {
        rung_ = true;
        timer_.cancel();
    }

    asio::awaitable<void> wait_until(Clock::time_point deadline) {
        if (!rung_) {
            if (timer_.expiry() != deadline) {
                timer_.expires_at(deadline);
            }
            beast::error_code ec;
            co_await timer_.async_wait(await_ec(ec));
        }
        rung_ = false;
    }

private:
    asio::steady_timer timer_;
    bool rung_ = false;
};

// Rings a Wakeup on the network thread whenever the game pushes a command or lets go of the
// queue, and when it has taken enough events to bring them back under their budget. The game's
// thread only posts to the io_context, and only while the watch is alive.
class QueueWatch {
public:
    QueueWatch(const asio::any_io_executor& executor, const NetworkEnds& ends)
        : wakeup_(std::make_shared<Wakeup>(executor)),
          bell_(std::make_shared<Bell>(executor, wakeup_)),
          ends_(ends) {
        const auto ring = [bell = bell_] {
            std::lock_guard lock(bell->mutex);
            if (bell->open) {
                asio::post(bell->executor, [target = bell->target] {
                    if (auto wakeup = target.lock()) {
                        wakeup->ring();
                    }
                });
            }
        };
        ends_.commands.set_waker(ring);
        ends_.events.set_relief(ring);
    }
    ~QueueWatch() {
        ends_.commands.set_waker(nullptr);
        ends_.events.set_relief(nullptr);
        std::lock_guard lock(bell_->mutex);
        bell_->open = false;
    }
    QueueWatch(const QueueWatch&) = delete;
    QueueWatch& operator=(const QueueWatch&) = delete;

    const std::shared_ptr<Wakeup>& wakeup() const { return wakeup_; }

private:
    struct Bell {
        Bell(asio::any_io_executor e, std::weak_ptr<Wakeup> t)
            : executor(std::move(e)), target(std::move(t)) {}
        std::mutex mutex;
        bool open = true;
        asio::any_io_executor executor;
        std::weak_ptr<Wakeup> target;
    };

    std::shared_ptr<Wakeup> wakeup_;
    std::shared_ptr<Bell> bell_;
    const NetworkEnds& ends_;
};

using PlainWs = websocket::stream<beast::tcp_stream>;
using TlsWs = websocket::stream<beast::ssl_stream<beast::tcp_stream>>;

// One open (or opening) WebSocket. It lives as long as any of its completion handlers: a read
// aborted by closing the socket completes after the session has returned.
//
// Frames are handled in the read's completion handler, in arrival order, so a stream of
// snapshots costs no wake-up of the session's loop; only the end of the stream does, and a
// read held back because the game has too many events still to take.
template <class Ws>
struct Connection : std::enable_shared_from_this<Connection<Ws>> {
    std::shared_ptr<asio::ssl::context> tls;  // before ws, which refers to it
    Ws ws;
    std::shared_ptr<Wakeup> wakeup;
    beast::flat_buffer buffer;
    Clock::time_point last_heard = Clock::now();

    // Set while the session serves the connection; frames arriving outside it are dropped.
    const EventSender* events = nullptr;
    // The server's close frame arrived, or the read failed: nothing more will come.
    bool read_ended = false;
    // No read is armed: not yet, or the events waiting for the game are over their budget.
    bool held_back = true;
    std::optional<SessionEnd::Failed> kept_disconnect;

    template <class... Args>
    Connection(std::shared_ptr<asio::ssl::context> context, std::shared_ptr<Wakeup> w,
               Args&&... args)
        : tls(std::move(context)), ws(std::forward<Args>(args)...), wakeup(std::move(w)) {}

    void start_read() {
        buffer.clear();
        ws.async_read(buffer, [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
            self->last_heard = Clock::now();
            if (self->events == nullptr) {
                return;
            }
            if (ec) {
                self->end_read();
                return;
            }
            if (self->ws.got_binary()) {
                self->take_binary();
            }
            if (self->events->over_budget()) {
                self->held_back = true;
                return;
            }
            self->start_read();
        });
    }

    // Reads again once the game has taken enough of the waiting events. The time spent holding
    // back was the client's own, not the server's silence.
    void read_on_if_relieved() {
        if (held_back && !read_ended && !events->over_budget()) {
            held_back = false;
            last_heard = Clock::now();
            start_read();
        }
    }

    void take_binary() {
        const auto data = buffer.cdata();
        auto decoded = harrowfen_shared::decode_server_message(
            {static_cast<const std::uint8_t*>(data.data()), data.size()});
        if (!decoded) {
            net_log()->warn("undecodable server message: {}",
                            harrowfen_shared::describe(decoded.error()));
        } else if (auto* bye = std::get_if<harrowfen_shared::server_message::Disconnecting>(
                       &decoded.value())) {
            kept_disconnect = SessionEnd::Failed{std::move(bye->reason), bye->reconnect};
        } else {
            events->push(NetworkEvent{NetworkEvent::Received{std::move(decoded).value()}},
                         data.size());
        }
    }

    void end_read() {
        read_ended = true;
        wakeup->ring();
    }

    void close_socket() {
        events = nullptr;
        beast::error_code ignored;
        beast::get_lowest_layer(ws).socket().close(ignored);
    }
};

// Closes the connection's socket if an operation is still running when the limit passes, so
// the operation ends with an error instead of waiting on the server forever.
template <class Conn>
class Watchdog {
public:
    Watchdog(const std::shared_ptr<Conn>& conn, Duration limit) : timer_(conn->ws.get_executor()) {
        timer_.expires_after(limit);
        timer_.async_wait([conn](const beast::error_code& ec) {
            if (!ec) {
                conn->close_socket();
            }
        });
    }
    ~Watchdog() {
        beast::error_code ignored;  // a timer that cannot be cancelled has nothing left to stop
        timer_.cancel(ignored);
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    asio::steady_timer timer_;
};

bool is_ip_literal(const std::string& host) {
    beast::error_code ec;
    asio::ip::make_address(host, ec);
    return !ec;
}

// Opens the connection of a session, after its URL is parsed and before it is served: lookup,
// TCP, TLS and the handshake, all within `deadline`. Returns the error text, or nothing once the
// connection is open.
template <class Ws>
asio::awaitable<std::optional<std::string>> open_connection(Connection<Ws>& conn, const WsUrl& url,
                                                            Clock::time_point deadline) {
    const auto executor = co_await asio::this_coro::executor;
    beast::error_code ec;

    // The deadline's handler may run after this frame is gone, so it shares the resolver.
    auto resolver = std::make_shared<tcp::resolver>(executor);
    asio::steady_timer lookup_deadline(executor);
    lookup_deadline.expires_at(deadline);
    lookup_deadline.async_wait([resolver](const beast::error_code& e) {
        if (!e) {
            resolver->cancel();
        }
    });
    const auto addresses = co_await resolver->async_resolve(url.host, url.port, await_ec(ec));
    lookup_deadline.cancel();
    if (ec && Clock::now() >= deadline) {
        co_return "timed out looking up the server's address";
    }
    if (ec) {
        co_return ec.message();
    }
    if (addresses.empty()) {
        co_return "could not resolve to any address";
    }

    auto& socket = beast::get_lowest_layer(conn.ws);
    socket.expires_at(deadline);
    co_await socket.async_connect(addresses, await_ec(ec));
    if (ec) {
        co_return ec.message();
    }

    if constexpr (std::is_same_v<Ws, TlsWs>) {
        auto& tls = conn.ws.next_layer();
        // Server name indication takes names only; IP literals are matched by the verifier.
        if (!is_ip_literal(url.host) &&
            SSL_set_tlsext_host_name(tls.native_handle(), url.host.c_str()) != 1) {
            co_return "could not set the TLS server name";
        }
        tls.set_verify_mode(asio::ssl::verify_peer);
        tls.set_verify_callback(asio::ssl::host_name_verification(url.host));
        co_await tls.async_handshake(asio::ssl::stream_base::client, await_ec(ec));
        if (ec) {
            co_return ec.message();
        }
    }

    conn.ws.set_option(websocket::stream_base::decorator(
        [](websocket::request_type& request) { request.erase(beast::http::field::user_agent); }));
    conn.ws.read_message_max(message_limit);
    conn.ws.auto_fragment(false);
    conn.ws.binary(true);
    const bool v6 = url.host.find(':') != std::string::npos;
    const std::string host_field = (v6 ? "[" + url.host + "]" : url.host) + ":" + url.port;
    co_await conn.ws.async_handshake(host_field, url.target, await_ec(ec));
    if (ec) {
        co_return ec.message();
    }
    socket.expires_never();
    co_return std::nullopt;
}

std::shared_ptr<asio::ssl::context> make_tls_context(const LinkSettings& settings,
                                                     std::string& error) {
    auto context = std::make_shared<asio::ssl::context>(asio::ssl::context::tls_client);
    beast::error_code ec;
    context->set_default_verify_paths(ec);
    if (ec) {
        error = ec.message();
        return nullptr;
    }
    if (!settings.extra_trusted_ca_pem.empty()) {
        context->add_certificate_authority(asio::buffer(settings.extra_trusted_ca_pem), ec);
        if (ec) {
            error = ec.message();
            return nullptr;
        }
    }
    context->set_verify_mode(asio::ssl::verify_peer, ec);
    return context;
}

SessionEnd failed(std::string reason, bool retry) {
    return SessionEnd{SessionEnd::Failed{std::move(reason), retry}};
}

SessionEnd cant_reach(std::string_view why) {
    return failed(fmt::format("Can't reach the server ({}).", why), true);
}

// Serves an open connection: the server's frames, the game's commands and the keep-alive, until
// one of them ends the connection.
template <class Ws>
asio::awaitable<SessionEnd> serve(std::shared_ptr<Connection<Ws>> conn, NetworkEnds& ends,
                                  const LinkSettings& settings, std::minstd_rand& rng) {
    auto next_ping = Clock::now();
    conn->last_heard = Clock::now();
    conn->events = &ends.events;
    conn->ws.control_callback([raw = conn.get()](websocket::frame_type kind, beast::string_view) {
        raw->last_heard = Clock::now();
        // Beast completes the read only once the server has also closed TCP, which a server may
        // put off for as long as it likes: the close frame itself ends the connection.
        if (kind == websocket::frame_type::close) {
            raw->end_read();
        }
    });

    const auto close_with_frame = [&]() -> asio::awaitable<void> {
        Watchdog watchdog(conn, settings.close_timeout);
        beast::error_code ignored;
        co_await conn->ws.async_close(websocket::close_reason{}, await_ec(ignored));
    };

    enum Source { Frame, Command, Tick };
    for (;;) {
        conn->read_on_if_relieved();
        const auto now = Clock::now();
        // While the client holds reading back, the server cannot be heard and is not timed.
        const auto silent_at = conn->held_back ? Clock::time_point::max()
                                               : conn->last_heard + settings.silence_timeout;
        if (!conn->read_ended && now >= silent_at) {
            co_return failed(lost_connection_text, true);
        }
        const std::array<bool, 3> ready{conn->read_ended, ends.commands.ready(), now >= next_ping};
        std::optional<Source> chosen;
        const auto start = static_cast<int>(rng() % 3);
        for (int i = 0; i < 3 && !chosen; ++i) {
            const int source = (start + i) % 3;
            if (ready[static_cast<std::size_t>(source)]) {
                chosen = static_cast<Source>(source);
            }
        }
        if (!chosen) {
            co_await conn->wakeup->wait_until(std::min(next_ping, silent_at));
            continue;
        }

        beast::error_code ec;
        switch (*chosen) {
            case Frame:
                co_return failed(lost_connection_text, true);
            case Command: {
                auto command = ends.commands.try_pop();
                if (!command) {
                    co_await close_with_frame();
                    co_return SessionEnd{SessionEnd::Stopped{}};
                }
                if (auto* send = std::get_if<NetworkCommand::Send>(&command->value)) {
                    const auto bytes = harrowfen_shared::encode_client_message(send->message);
                    {
                        Watchdog watchdog(conn, settings.write_timeout);
                        co_await conn->ws.async_write(asio::buffer(bytes), await_ec(ec));
                    }
                    if (ec) {
                        co_return failed(lost_connection_text, true);
                    }
                } else if (auto* connect = std::get_if<NetworkCommand::Connect>(&command->value)) {
                    co_await close_with_frame();
                    co_return SessionEnd{SessionEnd::Reconnect{std::move(connect->display_name)}};
                } else {
                    co_await close_with_frame();
                    co_return SessionEnd{SessionEnd::Stopped{}};
                }
                break;
            }
            case Tick: {
                // Advancing from the due time, not from now, sends missed pings back to back.
                next_ping += settings.ping_interval;
                {
                    Watchdog watchdog(conn, settings.write_timeout);
                    co_await conn->ws.async_ping({}, await_ec(ec));
                }
                if (ec) {
                    co_return failed(lost_connection_text, true);
                }
                break;
            }
        }
    }
}

template <class Ws>
asio::awaitable<SessionEnd> run_session_on(std::shared_ptr<Connection<Ws>> conn, const WsUrl& url,
                                           NetworkEnds& ends, std::uint32_t& attempt,
                                           const LinkSettings& settings, std::minstd_rand& rng) {
    const auto opened = co_await open_connection(*conn, url, Clock::now() + settings.open_timeout);
    if (opened) {
        conn->close_socket();
        co_return cant_reach(*opened);
    }
    attempt = 0;
    auto end = co_await serve(conn, ends, settings, rng);
    // Once the server has said goodbye, whatever then ends the connection (its close, a failed
    // write or ping, a deadline) ends it with the server's reason and reconnect flag.
    if (conn->kept_disconnect && std::holds_alternative<SessionEnd::Failed>(end.value)) {
        end = SessionEnd{std::move(*conn->kept_disconnect)};
    }
    // Dropping the connection does not wait for the server's close reply.
    conn->close_socket();
    co_return end;
}

asio::awaitable<SessionEnd> session(std::string_view server_url, std::string_view display_name,
                                    NetworkEnds& ends, std::uint32_t& attempt,
                                    const LinkSettings& settings,
                                    const std::shared_ptr<Wakeup>& wakeup, std::minstd_rand& rng) {
    const auto parsed = parse_ws_url(connection_url(server_url, display_name));
    if (const auto* error = std::get_if<UrlError>(&parsed)) {
        co_return cant_reach(error->text);
    }
    const auto& url = std::get<WsUrl>(parsed);
    // The URL's query carries the survivor name: only the address is ever logged.
    net_log()->debug("connecting to {}://{}:{}", url.tls ? "wss" : "ws", url.host, url.port);
    const auto executor = co_await asio::this_coro::executor;
    if (url.tls) {
        std::string error;
        auto context = make_tls_context(settings, error);
        if (!context) {
            co_return cant_reach(error);
        }
        auto conn = std::make_shared<Connection<TlsWs>>(context, wakeup, executor, *context);
        co_return co_await run_session_on(conn, url, ends, attempt, settings, rng);
    }
    auto conn = std::make_shared<Connection<PlainWs>>(nullptr, wakeup, executor);
    co_return co_await run_session_on(conn, url, ends, attempt, settings, rng);
}

std::minstd_rand seeded_rng() {
    std::random_device device;
    return std::minstd_rand(device());
}

// The link cannot go on: the game is told, or it would wait on "Connecting" forever.
void report_link_stopped(const EventSender& events, std::string_view why) {
    net_log()->critical("the server link stopped: {}", why);
    events.push(NetworkEvent{
        NetworkEvent::Disconnected{fmt::format("The server link stopped ({}).", why), false}});
}

asio::awaitable<void> supervise(std::string server_url, NetworkEnds& ends,
                                const LinkSettings& settings, const std::shared_ptr<Wakeup>& wakeup,
                                std::minstd_rand& rng) {
    std::optional<std::string> request;
    std::uint32_t attempt = 0;
    const auto go_idle = [&] {
        request.reset();
        attempt = 0;
    };
    for (;;) {
        if (!request) {
            auto command = ends.commands.try_pop();
            if (!command) {
                if (ends.commands.closed()) {
                    co_return;
                }
                co_await wakeup->wait_until(Clock::time_point::max());
                continue;
            }
            if (auto* connect = std::get_if<NetworkCommand::Connect>(&command->value)) {
                request = std::move(connect->display_name);
            }
            continue;
        }

        ++attempt;
        ends.events.push(NetworkEvent{NetworkEvent::Connecting{attempt}});
        SessionEnd end = failed(lost_connection_text, true);
        try {
            end = co_await session(server_url, *request, ends, attempt, settings, wakeup, rng);
        } catch (const std::exception& e) {
            net_log()->error("the connection ended on an unexpected error: {}", e.what());
        }

        if (std::holds_alternative<SessionEnd::Stopped>(end.value)) {
            go_idle();
            continue;
        }
        if (auto* again = std::get_if<SessionEnd::Reconnect>(&end.value)) {
            request = std::move(again->display_name);
            attempt = 0;
            continue;
        }
        auto& failure = std::get<SessionEnd::Failed>(end.value);
        ends.events.push(NetworkEvent{NetworkEvent::Disconnected{failure.reason, failure.retry}});
        if (!failure.retry) {
            go_idle();
            continue;
        }

        const auto wake_at = Clock::now() + settings.retry_unit * retry_delay_units(attempt);
        for (;;) {
            const bool slept = Clock::now() >= wake_at;
            const bool commanded = ends.commands.ready();
            if (slept && (!commanded || rng() % 2 == 0)) {
                break;
            }
            if (!commanded) {
                co_await wakeup->wait_until(wake_at);
                continue;
            }
            auto command = ends.commands.try_pop();
            auto* connect =
                command ? std::get_if<NetworkCommand::Connect>(&command->value) : nullptr;
            if (connect != nullptr) {
                request = std::move(connect->display_name);
                attempt = 0;
            } else if (!command ||
                       std::holds_alternative<NetworkCommand::Disconnect>(command->value)) {
                go_idle();
            }
            break;
        }
    }
}

}  // namespace

std::uint32_t retry_delay_units(std::uint32_t attempt) {
    return std::min<std::uint32_t>(1U << std::min<std::uint32_t>(attempt, 4), 10);
}

asio::awaitable<SessionEnd> run_network_session(std::string_view server_url,
                                                std::string_view display_name, NetworkEnds& ends,
                                                std::uint32_t& attempt,
                                                const LinkSettings& settings) {
    QueueWatch watch(co_await asio::this_coro::executor, ends);
    auto rng = seeded_rng();
    co_return co_await session(server_url, display_name, ends, attempt, settings, watch.wakeup(),
                               rng);
}

asio::awaitable<void> run_network_loop(std::string server_url, NetworkEnds& ends,
                                       LinkSettings settings) {
    QueueWatch watch(co_await asio::this_coro::executor, ends);
    auto rng = seeded_rng();
    std::optional<std::string> stopped;
    try {
        co_await supervise(std::move(server_url), ends, settings, watch.wakeup(), rng);
    } catch (const std::exception& e) {
        stopped = e.what();
    }
    if (stopped) {
        report_link_stopped(ends.events, *stopped);
    }
}

void network_thread_main(std::string server_url, NetworkEnds ends, LinkSettings settings) {
    std::optional<asio::io_context> io;
    try {
        io.emplace(1);
    } catch (const std::exception& e) {
        report_link_stopped(ends.events, fmt::format("build the network runtime: {}", e.what()));
        return;
    }
    std::exception_ptr failure;
    asio::co_spawn(*io, run_network_loop(std::move(server_url), ends, std::move(settings)),
                   [&failure](std::exception_ptr e) { failure = std::move(e); });
    try {
        io->run();
        if (failure) {
            std::rethrow_exception(failure);
        }
    } catch (const std::exception& e) {
        report_link_stopped(ends.events, e.what());
    }
}

}  // namespace harrowfen_client::net
