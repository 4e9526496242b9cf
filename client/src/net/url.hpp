// The server URL: the query the client appends to it and the parts a connection needs.
// Pure text handling, no I/O; usable on any thread.
#pragma once

#include <string>
#include <string_view>
#include <variant>

namespace harrowfen_client::net {

// Every byte of `name`'s UTF-8 except ASCII letters, digits and "-._~" becomes "%XX" (upper-case
// hex), so "Zoë K" is "Zo%C3%AB%20K".
std::string percent_encode(std::string_view name);

// The configured server URL with the connection query appended unchanged:
// "{url}?displayName={name, percent-encoded}&protocolVersion=7". A URL that already carries a
// query gets a second "?": the two are not merged.
std::string connection_url(std::string_view server_url, std::string_view display_name);

// What a connection needs from a "ws://" or "wss://" URL.
struct WsUrl {
    bool tls = false;
    std::string host;    // brackets of an IPv6 literal removed
    std::string port;    // explicit, else "80" or "443"
    std::string target;  // path and query, "/" when empty
    bool operator==(const WsUrl&) const = default;
};

// Why a URL cannot be used; `text` is shown inside "Can't reach the server (...)".
struct UrlError {
    std::string text;
    bool operator==(const UrlError&) const = default;
};

// Scheme (either case), host (a name, IPv4, or a bracketed IPv6 literal), optional port
// (1-65535), then the path and query. Rejected: other schemes, an empty host, user
// credentials, a fragment, and control characters or spaces anywhere, which would otherwise
// end up as extra lines in the opening request.
std::variant<WsUrl, UrlError> parse_ws_url(std::string_view url);

}  // namespace harrowfen_client::net
