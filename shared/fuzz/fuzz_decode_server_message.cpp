// Feeds arbitrary bytes to the server-message decoder. Besides the sanitizers' checks, a
// message that decodes must survive a second trip: its canonical encoding is never longer
// than the input and decodes to a value with the same encoding.
#include <cstddef>
#include <cstdint>
#include <span>

#include "harrowfen/codec.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace harrowfen_shared;
    const auto decoded = decode_server_message(std::span(data, size));
    if (!decoded) {
        return 0;
    }
    const auto encoded = encode_server_message(decoded.value());
    if (encoded.size() > size) {
        __builtin_trap();
    }
    const auto again = decode_server_message(encoded);
    if (!again || encode_server_message(again.value()) != encoded) {
        __builtin_trap();
    }
    return 0;
}
