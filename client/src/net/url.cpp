/*
 * Builds and takes apart the text of a WebSocket address. One path percent-encodes a player's name
 * and joins it to the server URL as a query, without checking that URL. The other walks a URL from
 * left to right through views and gives either its parts or the first error met. The helpers
 * compare bytes with fixed ASCII ranges, so the locale plays no part.
 */
#include "net/url.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>

#include <fmt/format.h>

#include "harrowfen/protocol.hpp"

namespace harrowfen_client::net {

namespace {

// Takes an unsigned byte, so the bytes of a multi-byte UTF-8 character (0x80 and up) fall outside
// the ranges and get encoded.
bool unreserved(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

// Only `text` is folded, so `lower` must already be lower case. The size test comes first because
// std::equal reads as many characters of `lower` as `text` has.
bool lower_equals(std::string_view text, std::string_view lower) {
    return text.size() == lower.size() &&
           std::equal(text.begin(), text.end(), lower.begin(), [](char a, char b) {
               return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
           });
}

std::optional<std::uint32_t> parse_port(std::string_view digits) {
    // Five digits hold at most 99999, so the sum below can't overflow. Leading zeros count:
    // "00080" gives 80, "000080" is refused.
    if (digits.empty() || digits.size() > 5) {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
    }
    if (value == 0 || value > 65535) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

std::string percent_encode(std::string_view name) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(name.size() * 3);
    for (const char ch : name) {
        // A plain char may be signed, and a byte such as 0xC3 would then index before the start of
        // `hex`. Unsigned, it gives 12 and 3, hence "%C3".
        const auto c = static_cast<unsigned char>(ch);
        if (unreserved(c)) {
            out.push_back(ch);
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 0xF]);
        }
    }
    return out;
}

std::string connection_url(std::string_view server_url, std::string_view display_name) {
    return fmt::format("{}?displayName={}&protocolVersion={}", server_url,
                       percent_encode(display_name), harrowfen_shared::PROTOCOL_VERSION);
}

std::variant<WsUrl, UrlError> parse_ws_url(std::string_view url) {
    if (std::any_of(url.begin(), url.end(), [](char c) {
            const auto b = static_cast<unsigned char>(c);
            return b <= 0x20 || b == 0x7F;
        })) {
        return UrlError{"the server URL contains spaces or control characters"};
    }
    const auto scheme_end = url.find("://");
    if (scheme_end == std::string_view::npos) {
        return UrlError{"the server URL has no scheme"};
    }
    WsUrl out;
    const std::string_view scheme = url.substr(0, scheme_end);
    if (lower_equals(scheme, "ws")) {
        out.tls = false;
    } else if (lower_equals(scheme, "wss")) {
        out.tls = true;
    } else {
        return UrlError{fmt::format("unsupported URL scheme \"{}\"", scheme)};
    }
    std::string_view rest = url.substr(scheme_end + 3);
    // Without a delimiter the search gives npos, which min turns into the full length.
    // "host:8080?x=1" splits into "host:8080" and "?x=1".
    const auto authority_end = std::min(rest.find_first_of("/?#"), rest.size());
    std::string_view authority = rest.substr(0, authority_end);
    std::string_view tail = rest.substr(authority_end);
    if (tail.find('#') != std::string_view::npos) {
        return UrlError{"the server URL has a fragment"};
    }
    if (authority.find('@') != std::string_view::npos) {
        return UrlError{"the server URL holds user credentials"};
    }

    std::string_view host;
    std::string_view port_text;
    // An IPv6 address has colons of its own, so brackets are handled before any search for the
    // port's colon: "[::1]:8080" gives the host "::1" and the port text "8080".
    if (!authority.empty() && authority.front() == '[') {
        const auto close = authority.find(']');
        if (close == std::string_view::npos) {
            return UrlError{"the server URL has an unclosed \"[\""};
        }
        host = authority.substr(1, close - 1);
        const std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') {
                return UrlError{"the server URL has text after its IPv6 address"};
            }
            port_text = after.substr(1);
            if (port_text.empty()) {
                return UrlError{"the server URL has an empty port"};
            }
        }
    } else {
        // An unbracketed "::1" splits at its first colon, which leaves no host, and is refused
        // below.
        const auto colon = authority.find(':');
        host = authority.substr(0, colon);
        if (colon != std::string_view::npos) {
            port_text = authority.substr(colon + 1);
            if (port_text.empty()) {
                return UrlError{"the server URL has an empty port"};
            }
        }
    }
    if (host.empty()) {
        return UrlError{"the server URL has no host"};
    }
    if (host.find_first_of("[]") != std::string_view::npos) {
        return UrlError{"the server URL has a malformed host"};
    }
    // Empty here means that no colon was given: a colon with nothing after it has already
    // returned.
    if (port_text.empty()) {
        out.port = out.tls ? "443" : "80";
    } else if (const auto port = parse_port(port_text)) {
        out.port = std::to_string(*port);
    } else {
        return UrlError{fmt::format("the server URL has an invalid port \"{}\"", port_text)};
    }
    // The pieces so far are views into the caller's text; the result owns copies. A tail without a
    // path gains its slash here: "?x=1" becomes "/?x=1".
    out.host = std::string(host);
    // Appended rather than `"/" + std::string(tail)`, which GCC 12 reports at -O2 and above as
    // an overlapping copy (a known false -Wrestrict in its inlined string code).
    out.target =
        tail.empty() || tail.front() != '/' ? std::string("/").append(tail) : std::string(tail);
    return out;
}

}  // namespace harrowfen_client::net
