/*
 * Checks that a byte string is well-formed UTF-8 in one forward pass. Blocks of ASCII are skipped,
 * and any other character is judged by its lead byte, which sets the length and the range allowed
 * for the second byte. Empty text is valid.
 */
#include "harrowfen/utf8.hpp"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace harrowfen_shared {

bool valid_utf8(std::string_view text) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto* const end = p + text.size();
    // ASCII is skipped eight bytes at a time.
    constexpr std::uint64_t high_bits = 0x8080808080808080;
    while (p != end) {
        while (end - p >= 8) {
            std::uint64_t chunk = 0;
            // Copying avoids an unaligned read, and byte order does not matter because the mask is
            // the same for each byte.
            std::memcpy(&chunk, p, 8);
            if ((chunk & high_bits) != 0) {
                break;
            }
            p += 8;
        }
        if (p == end) {
            break;
        }
        const std::uint8_t lead = *p;
        if (lead < 0x80) {
            ++p;
            continue;
        }
        std::ptrdiff_t continuation = 0;
        std::uint8_t second_min = 0x80;
        std::uint8_t second_max = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            continuation = 1;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            continuation = 2;
            second_min = lead == 0xE0 ? 0xA0 : 0x80;  // overlong
            second_max = lead == 0xED ? 0x9F : 0xBF;  // surrogates
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            continuation = 3;
            second_min = lead == 0xF0 ? 0x90 : 0x80;  // overlong
            second_max = lead == 0xF4 ? 0x8F : 0xBF;  // above U+10FFFF
        } else {
            return false;
        }
        // The length test comes first so that p[1] is not read past the end: a three-byte
        // character with two bytes left fails on 2 <= 2.
        if (end - p <= continuation || p[1] < second_min || p[1] > second_max) {
            return false;
        }
        for (std::ptrdiff_t i = 2; i <= continuation; ++i) {
            if ((p[i] & 0xC0) != 0x80) {
                return false;
            }
        }
        p += continuation + 1;
    }
    return true;
}

}  // namespace harrowfen_shared
