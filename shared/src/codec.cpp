// One generic codec for every protocol type: records are walked field by field in declaration
// order, so encoding and decoding cannot drift apart and both directions share it.
#include "harrowfen/codec.hpp"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>

#include "harrowfen/utf8.hpp"
#include "record_fields.hpp"

namespace harrowfen_shared {

namespace {

template <class T>
inline constexpr bool is_vector = false;
template <class T>
inline constexpr bool is_vector<std::vector<T>> = true;
template <class T>
inline constexpr bool is_optional = false;
template <class T>
inline constexpr bool is_optional<std::optional<T>> = true;
template <class T>
inline constexpr bool is_variant = false;
template <class... T>
inline constexpr bool is_variant<std::variant<T...>> = true;

// A list reserves at most this much ahead; beyond it, it grows as elements arrive.
constexpr std::size_t max_list_reservation_bytes = std::size_t{1} << 20;

// Encoding walks a message twice with the same code: once with a SizeCounter to learn its exact
// size, then with a Writer into a vector allocated once at that size.
class SizeCounter {
public:
    std::size_t size() const { return size_; }

    void byte(std::uint8_t) { ++size_; }
    void varint(std::uint64_t value) {
        ++size_;
        while (value >= 0x80) {
            ++size_;
            value >>= 7;
        }
    }
    void f32(float) { size_ += 4; }
    void bytes(const void*, std::size_t size) { size_ += size; }

private:
    std::size_t size_ = 0;
};

// Writes through a local copy of the position: a store through a byte pointer may alias
// anything, the member included, and would otherwise force a reload after every byte.
class Writer {
public:
    explicit Writer(std::uint8_t* out) : out_(out) {}

    void byte(std::uint8_t value) { *out_++ = value; }

    void varint(std::uint64_t value) {
        std::uint8_t* p = out_;
        while (value >= 0x80) {
            *p++ = static_cast<std::uint8_t>(value | 0x80);
            value >>= 7;
        }
        *p++ = static_cast<std::uint8_t>(value);
        out_ = p;
    }

    void f32(float value) {
        const auto bits = std::bit_cast<std::uint32_t>(value);
        std::uint8_t* p = out_;
        p[0] = static_cast<std::uint8_t>(bits);
        p[1] = static_cast<std::uint8_t>(bits >> 8);
        p[2] = static_cast<std::uint8_t>(bits >> 16);
        p[3] = static_cast<std::uint8_t>(bits >> 24);
        out_ = p + 4;
    }

    void bytes(const void* data, std::size_t size) {
        if (size != 0) {
            std::memcpy(out_, data, size);
            out_ += size;
        }
    }

private:
    std::uint8_t* out_;
};

// A cursor over the input. Every read checks the bytes left first; the first failure is kept
// and every caller returns false at once, so nothing is read after it.
class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> bytes)
        : pos_(bytes.data()), end_(bytes.data() + bytes.size()) {}

    std::size_t remaining() const { return static_cast<std::size_t>(end_ - pos_); }
    DecodeError error() const { return error_; }

    bool fail(DecodeError error) {
        error_ = error;
        return false;
    }

    bool byte(std::uint8_t& out) {
        if (pos_ == end_) {
            return fail(DecodeError::UnexpectedEnd);
        }
        out = *pos_++;
        return true;
    }

    bool u32(std::uint32_t& out) { return varint<std::uint32_t, 5, 0x0F>(out); }

    // Lengths of texts and lists; the tenth byte may carry only the 64th bit.
    bool length(std::uint64_t& out) { return varint<std::uint64_t, 10, 0x01>(out); }

    bool f32(float& out) {
        if (remaining() < 4) {
            return fail(DecodeError::UnexpectedEnd);
        }
        const std::uint32_t bits = std::uint32_t{pos_[0]} | std::uint32_t{pos_[1]} << 8 |
                                   std::uint32_t{pos_[2]} << 16 | std::uint32_t{pos_[3]} << 24;
        pos_ += 4;
        out = std::bit_cast<float>(bits);
        return true;
    }

    bool take(std::uint64_t size, const std::uint8_t*& start) {
        if (size > remaining()) {
            return fail(DecodeError::UnexpectedEnd);
        }
        start = pos_;
        pos_ += size;
        return true;
    }

private:
    // Over-long forms are accepted while they fit in MaxBytes. The last byte must fit the
    // bits the type has left (which also rules out a continuation bit there).
    template <class U, int MaxBytes, std::uint8_t LastByteMax>
    bool varint(U& out) {
        U value = 0;
        for (int i = 0; i < MaxBytes; ++i) {
            if (pos_ == end_) {
                return fail(DecodeError::UnexpectedEnd);
            }
            const std::uint8_t b = *pos_++;
            if (i == MaxBytes - 1 && b > LastByteMax) {
                return fail(DecodeError::BadVarint);
            }
            value |= static_cast<U>(b & 0x7F) << (7 * i);
            if ((b & 0x80) == 0) {
                out = value;
                return true;
            }
        }
        return fail(DecodeError::BadVarint);
    }

    const std::uint8_t* pos_;
    const std::uint8_t* end_;
    DecodeError error_ = DecodeError::UnexpectedEnd;
};

// The fewest bytes a value of T can take on the wire.
template <class T>
constexpr std::size_t min_wire_size() {
    if constexpr (std::is_same_v<T, float>) {
        return 4;
    } else if constexpr (is_variant<T>) {
        return 1 + []<class... A>(std::type_identity<std::variant<A...>>) {
            return std::min({min_wire_size<A>()...});
        }(std::type_identity<T>{});
    } else if constexpr (std::is_arithmetic_v<T> || std::is_enum_v<T> ||
                         std::is_same_v<T, std::string> || is_vector<T> || is_optional<T>) {
        return 1;
    } else {
        return []<class... F>(std::type_identity<std::tuple<F&...>>) {
            return (std::size_t{0} + ... + min_wire_size<std::remove_const_t<F>>());
        }(std::type_identity<detail::FieldRefs<T>>{});
    }
}

template <class Sink, class T>
void encode(Sink& sink, const T& value) {
    if constexpr (std::is_same_v<T, bool>) {
        sink.byte(value ? 1 : 0);
    } else if constexpr (std::is_same_v<T, std::uint8_t>) {
        sink.byte(value);
    } else if constexpr (std::is_same_v<T, std::uint32_t>) {
        sink.varint(value);
    } else if constexpr (std::is_same_v<T, float>) {
        sink.f32(value);
    } else if constexpr (std::is_same_v<T, std::string>) {
        sink.varint(value.size());
        sink.bytes(value.data(), value.size());
    } else if constexpr (is_vector<T>) {
        sink.varint(value.size());
        for (const auto& element : value) {
            encode(sink, element);
        }
    } else if constexpr (is_optional<T>) {
        sink.byte(value.has_value() ? 1 : 0);
        if (value) {
            encode(sink, *value);
        }
    } else if constexpr (std::is_enum_v<T>) {
        sink.varint(static_cast<std::uint32_t>(value));
    } else if constexpr (is_variant<T>) {
        sink.varint(value.index());
        std::visit([&sink](const auto& alternative) { encode(sink, alternative); }, value);
    } else {
        std::apply([&sink](const auto&... fields) { (encode(sink, fields), ...); },
                   detail::tie_fields(value));
    }
}

template <class T>
bool decode(Reader& r, T& out);

template <class V, std::size_t... I>
bool decode_alternative(Reader& r, V& out, std::uint32_t index, std::index_sequence<I...>) {
    using Decoder = bool (*)(Reader&, V&);
    static constexpr Decoder decoders[] = {
        [](Reader& reader, V& v) { return decode(reader, v.template emplace<I>()); }...};
    return decoders[index](r, out);
}

template <class T>
bool decode(Reader& r, T& out) {
    if constexpr (std::is_same_v<T, bool>) {
        std::uint8_t b = 0;
        if (!r.byte(b)) {
            return false;
        }
        if (b > 1) {
            return r.fail(DecodeError::BadBool);
        }
        out = b == 1;
        return true;
    } else if constexpr (std::is_same_v<T, std::uint8_t>) {
        return r.byte(out);
    } else if constexpr (std::is_same_v<T, std::uint32_t>) {
        return r.u32(out);
    } else if constexpr (std::is_same_v<T, float>) {
        return r.f32(out);
    } else if constexpr (std::is_same_v<T, std::string>) {
        std::uint64_t size = 0;
        const std::uint8_t* start = nullptr;
        if (!r.length(size) || !r.take(size, start)) {
            return false;
        }
        if (!valid_utf8({reinterpret_cast<const char*>(start), static_cast<std::size_t>(size)})) {
            return r.fail(DecodeError::BadUtf8);
        }
        out.assign(reinterpret_cast<const char*>(start), static_cast<std::size_t>(size));
        return true;
    } else if constexpr (is_vector<T>) {
        using Element = typename T::value_type;
        constexpr std::size_t element_min = min_wire_size<Element>();
        static_assert(element_min > 0, "a list of zero-byte elements could claim any count");
        std::uint64_t count = 0;
        if (!r.length(count)) {
            return false;
        }
        // Elements decode in order and the first fault met is the one reported, so a count the
        // bytes left cannot hold is not refused here. What is reserved ahead is capped instead:
        // every element takes at least element_min bytes, so a forged count reserves no more
        // than the bytes left could fill, and the list grows only as real elements arrive.
        const std::uint64_t could_fit = r.remaining() / element_min;
        out.clear();
        out.reserve(static_cast<std::size_t>(std::min(
            {count, could_fit, std::uint64_t{max_list_reservation_bytes / sizeof(Element)}})));
        for (std::uint64_t i = 0; i < count; ++i) {
            if (!decode(r, out.emplace_back())) {
                return false;
            }
        }
        return true;
    } else if constexpr (is_optional<T>) {
        std::uint8_t tag = 0;
        if (!r.byte(tag)) {
            return false;
        }
        if (tag > 1) {
            return r.fail(DecodeError::BadOption);
        }
        if (tag == 0) {
            out.reset();
            return true;
        }
        return decode(r, out.emplace());
    } else if constexpr (std::is_enum_v<T>) {
        std::uint32_t index = 0;
        if (!r.u32(index)) {
            return false;
        }
        if (index >= variant_count(T{})) {
            return r.fail(DecodeError::BadValue);
        }
        out = static_cast<T>(index);
        return true;
    } else if constexpr (is_variant<T>) {
        std::uint32_t index = 0;
        if (!r.u32(index)) {
            return false;
        }
        if (index >= std::variant_size_v<T>) {
            return r.fail(DecodeError::BadValue);
        }
        return decode_alternative(r, out, index,
                                  std::make_index_sequence<std::variant_size_v<T>>{});
    } else {
        return std::apply([&r](auto&... fields) { return (decode(r, fields) && ...); },
                          detail::tie_fields(out));
    }
}

template <class Message>
std::vector<std::uint8_t> encode_message(const Message& message) {
    SizeCounter counter;
    encode(counter, message);
    std::vector<std::uint8_t> out(counter.size());
    Writer writer(out.data());
    encode(writer, message);
    return out;
}

template <class Message>
DecodeResult<Message> decode_message(std::span<const std::uint8_t> bytes) {
    Reader r(bytes);
    Message message;
    if (!decode(r, message)) {
        return r.error();
    }
    return DecodeResult<Message>(std::move(message));
}

}  // namespace

std::string_view describe(DecodeError error) {
    switch (error) {
        case DecodeError::UnexpectedEnd:
            return "Hit the end of buffer, expected more data";
        case DecodeError::BadVarint:
            return "Found a varint too large for its integer type";
        case DecodeError::BadBool:
            return "Found a bool that wasn't 0 or 1";
        case DecodeError::BadUtf8:
            return "Tried to parse invalid utf-8";
        case DecodeError::BadOption:
            return "Found an Option discriminant that wasn't 0 or 1";
        case DecodeError::BadValue:
            return "Found an enum variant index that is out of range";
    }
    return "Unknown decoding error";
}

std::vector<std::uint8_t> encode_client_message(const ClientMessage& message) {
    return encode_message(message);
}

std::vector<std::uint8_t> encode_server_message(const ServerMessage& message) {
    return encode_message(message);
}

DecodeResult<ServerMessage> decode_server_message(std::span<const std::uint8_t> bytes) {
    return decode_message<ServerMessage>(bytes);
}

DecodeResult<ClientMessage> decode_client_message(std::span<const std::uint8_t> bytes) {
    return decode_message<ClientMessage>(bytes);
}

}  // namespace harrowfen_shared
