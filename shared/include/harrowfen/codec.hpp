// The compact binary encoding of protocol messages: one message per binary frame, no header,
// no version and no checksum; a message is its variant index followed by its fields.
//
// Layout, by field type: `std::uint8_t` and `bool` one byte (a bool is 0 or 1);
// `std::uint32_t` an unsigned varint of 1 to 5 bytes (7 bits per byte, least significant
// first, 0x80 on every byte but the last, fewest bytes when encoding); `float` its IEEE 754
// bits, little-endian, every pattern (NaN payloads included) unchanged; text and list
// lengths an unsigned varint of up to 10 bytes, then the UTF-8 bytes or the elements;
// `std::optional` a tag byte 0 (absent) or 1 followed by the value; an enum its index as a
// u32 varint, followed for a `std::variant` by the alternative's fields; a record its fields
// in declaration order with nothing before, between or after.
//
// All functions here keep no state and may run on any thread.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "harrowfen/protocol.hpp"

namespace harrowfen_shared {

enum class DecodeError : std::uint8_t {
    UnexpectedEnd,  // the bytes end inside a value (an empty input included)
    BadVarint,      // a u32 varint past 32 bits, or a length varint past 64 bits
    BadBool,        // a bool byte other than 0 or 1
    BadUtf8,        // text that is not valid UTF-8
    BadOption,      // an optional's tag other than 0 or 1
    BadValue,       // an enum index out of range, at any depth
};

// The text shown for an error, e.g. "Hit the end of buffer, expected more data".
std::string_view describe(DecodeError error);

// A decoded value or the reason there is none.
template <class T>
class [[nodiscard]] DecodeResult {
public:
    DecodeResult(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    DecodeResult(DecodeError error) : state_(std::in_place_index<1>, error) {}

    bool has_value() const { return state_.index() == 0; }
    explicit operator bool() const { return has_value(); }

    // Only when has_value().
    T& value() & { return std::get<0>(state_); }
    const T& value() const& { return std::get<0>(state_); }
    T&& value() && { return std::get<0>(std::move(state_)); }

    // Only when !has_value().
    DecodeError error() const { return std::get<1>(state_); }

private:
    std::variant<T, DecodeError> state_;
};

// Encoding cannot fail: it returns exactly the message's bytes, in a vector allocated once.
// The server side of the protocol (a test server) uses the two functions of the other
// direction.
std::vector<std::uint8_t> encode_client_message(const ClientMessage& message);
std::vector<std::uint8_t> encode_server_message(const ServerMessage& message);

// Decoding reads the bytes front to back and never past their end; the result owns copies of
// all texts and lists. Bytes after a complete message are ignored. The first fault ends
// decoding: no partly decoded message is returned.
//
// A list's count is not refused up front: its elements are read in order until the count is
// reached or a fault is met, so a count larger than the bytes left is `UnexpectedEnd` where the
// bytes run out, unless an element before that fails first with its own fault. What is reserved
// ahead is bounded by the count, by what the bytes left could hold at the smallest encoding of
// the element type, and by about 1 MiB; beyond that the list grows only as elements arrive. So a
// forged count cannot make the decoder allocate more than the input can fill.
DecodeResult<ServerMessage> decode_server_message(std::span<const std::uint8_t> bytes);
DecodeResult<ClientMessage> decode_client_message(std::span<const std::uint8_t> bytes);

}  // namespace harrowfen_shared
