#include <algorithm>
#include <cstdint>

#include "engine/ui/text.hpp"
#include "engine/ui/utf8.hpp"

namespace engine::ui {

namespace {
// Widths measured once and laid out again at exactly that width must not wrap on a rounding
// difference.
constexpr float wrap_tolerance = 0.01f;
}  // namespace

void layout_text(Font& font, std::string_view text, float size, float max_width, TextLayout& out) {
    out.glyphs.clear();
    out.line_height = font.line_height() * size;
    out.ascent = font.ascent() * size;
    out.size = {0.0f, 0.0f};
    if (text.empty()) {
        return;
    }

    std::uint32_t line = 0;
    std::size_t line_start = 0;  // first glyph of the current line
    constexpr std::size_t none = SIZE_MAX;
    std::size_t wrap_at = none;  // first glyph after the line's last space
    // The glyph before the pen, for kerning (none at the start of a line).
    std::uint32_t previous = 0;
    bool has_previous = false;
    float x = 0.0f;
    const auto baseline = [&](std::uint32_t l) {
        return static_cast<float>(l) * out.line_height + out.ascent;
    };
    const auto new_line = [&] {
        ++line;
        x = 0.0f;
        line_start = out.glyphs.size();
        wrap_at = none;
        has_previous = false;
    };

    for (std::size_t pos = 0; pos < text.size();) {
        const auto byte = static_cast<std::uint32_t>(pos);
        const char32_t c = utf8::decode(text, pos);
        if (c == U'\n' || utf8::is_control(c)) {
            out.glyphs.push_back(PlacedGlyph{byte, 0, line, {x, baseline(line)}, 0.0f, false});
            if (c == U'\n') {
                new_line();
            }
            continue;
        }
        const Font::Glyph g = font.glyph(c);
        const float advance = g.advance * size;
        float kern = has_previous ? font.kerning(previous, g.index) * size : 0.0f;
        if (c != U' ' && out.glyphs.size() > line_start &&
            x + kern + advance > max_width + wrap_tolerance) {
            if (wrap_at != none && wrap_at > line_start && wrap_at < out.glyphs.size()) {
                // Carry the word after the last space over to a new line.
                const float shift = out.glyphs[wrap_at].pen.x;
                const std::size_t carried = wrap_at;
                ++line;
                for (std::size_t k = carried; k < out.glyphs.size(); ++k) {
                    out.glyphs[k].pen = {out.glyphs[k].pen.x - shift, baseline(line)};
                    out.glyphs[k].line = line;
                }
                x -= shift;
                line_start = carried;
                wrap_at = none;
            } else {
                new_line();
                kern = 0.0f;
            }
        }
        x += kern;
        out.glyphs.push_back(
            PlacedGlyph{byte, g.index, line, {x, baseline(line)}, advance, true, g.missing});
        x += advance;
        previous = g.index;
        has_previous = true;
        if (c == U' ') {
            wrap_at = out.glyphs.size();
        }
    }

    for (const PlacedGlyph& g : out.glyphs) {
        const bool space = g.visible && g.byte < text.size() && text[g.byte] == ' ';
        if (g.visible && !space) {
            out.size.x = std::max(out.size.x, g.pen.x + g.advance);
        }
    }
    out.size.y = static_cast<float>(line + 1) * out.line_height;
}

glm::vec2 measure_text(Font& font, std::string_view text, float size, float max_width,
                       TextLayout& scratch) {
    layout_text(font, text, size, max_width, scratch);
    return scratch.size;
}

glm::vec2 measure_text(Font& font, std::string_view text, float size, float max_width) {
    TextLayout layout;
    return measure_text(font, text, size, max_width, layout);
}

}  // namespace engine::ui
