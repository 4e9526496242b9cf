/*
 * Reads, writes and walks UTF-8 by byte offset. Counting and the boundary searches all step with
 * decode, so they agree with each other on malformed text too, where a bad byte counts as one code
 * point.
 */
#include "engine/ui/utf8.hpp"

namespace engine::ui::utf8 {

// `pos` must be below text.size(). It moves past a whole code point, or by one byte on malformed
// input, so a loop over the text ends.
char32_t decode(std::string_view text, std::size_t& pos) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(pos);
    std::size_t length = 0;
    char32_t value = 0;
    char32_t minimum = 0;
    if (lead < 0x80) {
        ++pos;
        return lead;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2;
        value = lead & 0x1F;
        // The smallest value that needs this length; the check after the loop rejects longer
        // spellings, such as C0 80 for 0.
        minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        value = lead & 0x0F;
        minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        value = lead & 0x07;
        minimum = 0x10000;
    } else {
        ++pos;
        return replacement;
    }
    if (text.size() - pos < length) {
        ++pos;
        return replacement;
    }
    for (std::size_t i = 1; i < length; ++i) {
        const unsigned char next = byte(pos + i);
        if ((next & 0xC0) != 0x80) {
            // Only the lead byte is skipped, so the next one is read afresh: C3 41 gives
            // `replacement`, then 'A'.
            ++pos;
            return replacement;
        }
        // E2 82 AC builds 2, 0x82, then 0x20AC.
        value = (value << 6) | (next & 0x3F);
    }
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        ++pos;
        return replacement;
    }
    pos += length;
    return value;
}

void append(std::string& out, char32_t c) {
    // Surrogates and values past 0x10FFFF have no valid encoding.
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        c = replacement;
    }
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

std::size_t count(std::string_view text) {
    std::size_t n = 0;
    for (std::size_t pos = 0; pos < text.size(); ++n) {
        decode(text, pos);
    }
    return n;
}

std::size_t next_boundary(std::string_view text, std::size_t pos) {
    pos = floor_boundary(text, pos);
    if (pos < text.size()) {
        decode(text, pos);
    }
    return pos;
}

// Boundaries depend on where decoding started, so both searches walk from the start; the
// widgets' texts are short.
std::size_t previous_boundary(std::string_view text, std::size_t pos) {
    // Ends as the last boundary strictly before `pos`, or 0: in "aé" (3 bytes), 3 gives 1 and 1
    // gives 0.
    std::size_t previous = 0;
    for (std::size_t at = 0; at < text.size() && at < pos;) {
        previous = at;
        decode(text, at);
    }
    return previous;
}

std::size_t floor_boundary(std::string_view text, std::size_t pos) {
    if (pos >= text.size()) {
        return text.size();
    }
    std::size_t at = 0;
    std::size_t last = 0;
    // `pos` is below the size here, so decode stays in range. In "aé", 2 falls inside the second
    // code point and gives 1.
    while (at <= pos) {
        last = at;
        decode(text, at);
    }
    return last;
}

}  // namespace engine::ui::utf8
