/*
 * Checks the pure text and number side of connecting: a display name is encoded into the query of
 * the connection URL, a URL is split into the parts needed to connect, and a retry delay is worked
 * out. Parsing returns either a URL or an error, so the tests first look at which of the two they
 * hold.
 */
#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "net/link.hpp"
#include "net/url.hpp"

namespace net = harrowfen_client::net;

TEST(NetUrl, NamesArePercentEncodedByteByByteIntoTheQuery) {
    const struct {
        std::string name, encoded;
    } cases[] = {
        {"Zoë K", "Zo%C3%AB%20K"},
        {"50/50", "50%2F50"},
        {"", ""},
        {"a-b.c_d~E9", "a-b.c_d~E9"},
        {"a+b&c=d?#", "a%2Bb%26c%3Dd%3F%23"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(net::percent_encode(c.name), c.encoded) << c.name;
    }
    EXPECT_EQ(net::connection_url("ws://h:1/ws", "Zoë K"),
              "ws://h:1/ws?displayName=Zo%C3%AB%20K&protocolVersion=7");
    // A query already there is not merged.
    EXPECT_EQ(net::connection_url("ws://h/ws?a=1", "x"),
              "ws://h/ws?a=1?displayName=x&protocolVersion=7");
}

// The scheme is matched in either case and picks the default port, 80 or 443. An IPv6 host loses
// its brackets, and a query without a path gets a "/" in front, so h?q=1 asks for /?q=1.
TEST(NetUrl, ParsesWsAndWssUrlsOfOurOwnShape) {
    const struct {
        std::string url;
        net::WsUrl parsed;
    } cases[] = {
        {"ws://127.0.0.1:8080/ws?displayName=a", {false, "127.0.0.1", "8080", "/ws?displayName=a"}},
        {"ws://example.test", {false, "example.test", "80", "/"}},
        {"WSS://example.test/x", {true, "example.test", "443", "/x"}},
        {"wss://[::1]:9443/ws", {true, "::1", "9443", "/ws"}},
        {"ws://[::1]", {false, "::1", "80", "/"}},
        {"ws://h?q=1", {false, "h", "80", "/?q=1"}},
    };
    for (const auto& c : cases) {
        const auto parsed = net::parse_ws_url(c.url);
        ASSERT_TRUE(std::holds_alternative<net::WsUrl>(parsed)) << c.url;
        EXPECT_EQ(std::get<net::WsUrl>(parsed), c.parsed) << c.url;
    }
}

TEST(NetUrl, RejectsWhatItCannotConnectToOrWhatWouldInjectHeaderLines) {
    const std::string bad[] = {
        "http://h/ws",
        "h/ws",
        "ws:///ws",
        "ws://:80/ws",
        "ws://h:0/ws",
        "ws://h:65536/",
        "ws://h:/ws",
        "ws://h:8a/ws",
        "ws://[::1/ws",
        "ws://[::1]x/ws",
        "ws://u:p@h/ws",
        "ws://h/ws#frag",
        "ws://h/ws\r\nX-Evil: 1",
        "ws://h/a b",
        std::string("ws://h/\0", 8),
        "ws://h/\x7F",
    };
    for (const auto& url : bad) {
        EXPECT_TRUE(std::holds_alternative<net::UrlError>(net::parse_ws_url(url))) << url;
    }
}

TEST(NetBackoff, DelayDoublesFromTheAttemptAndStopsAtTen) {
    const std::uint32_t expected[] = {1, 2, 4, 8, 10, 10, 10};
    for (std::uint32_t attempt = 0; attempt < 7; ++attempt) {
        EXPECT_EQ(net::retry_delay_units(attempt), expected[attempt]) << attempt;
    }
    // A doubling done as a 32-bit shift by the attempt number would be undefined here, yet the
    // result must still be 10.
    EXPECT_EQ(net::retry_delay_units(4'000'000'000U), 10U);
}
