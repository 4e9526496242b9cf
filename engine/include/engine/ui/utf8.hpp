// UTF-8 for the text widgets: decoding that never reads past the end or stalls on bad bytes,
// code point counting and boundaries, so editing never splits a code point.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace engine::ui::utf8 {

inline constexpr char32_t replacement = 0xFFFD;

// Decodes the code point starting at byte `pos` (which must be < text.size()) and moves `pos`
// past it. A malformed, overlong, surrogate or out-of-range sequence yields U+FFFD and consumes
// exactly one byte, so every byte belongs to exactly one code point.
char32_t decode(std::string_view text, std::size_t& pos);

void append(std::string& out, char32_t code_point);

[[nodiscard]] std::size_t count(std::string_view text);

// The nearest code point boundary after / before `pos`; the text's ends are boundaries.
[[nodiscard]] std::size_t next_boundary(std::string_view text, std::size_t pos);
[[nodiscard]] std::size_t previous_boundary(std::string_view text, std::size_t pos);
// `pos` itself when it is a boundary, else the boundary before it; clamped to the text size.
[[nodiscard]] std::size_t floor_boundary(std::string_view text, std::size_t pos);

// Control characters (C0, DEL, C1) are never drawn or typed; "\n" breaks lines in texts.
[[nodiscard]] constexpr bool is_control(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c < 0xA0);
}

}  // namespace engine::ui::utf8
