#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

#include "engine/ui/text.hpp"
#include "engine/ui/utf8.hpp"

namespace engine::ui {

namespace {
// Widths measured once and laid out again at exactly that width must not wrap on a rounding
// difference.
constexpr float wrap_tolerance = 0.01f;
constexpr char32_t ellipsis = 0x2026;
constexpr std::string_view ellipsis_utf8 = "\xE2\x80\xA6";

// Empties `out` for a layout of `text` at `size`; false when there is nothing to lay out.
bool begin_layout(Font& font, std::string_view text, float size, TextLayout& out) {
    out.glyphs.clear();
    out.line_height = font.line_height() * size;
    out.ascent = font.ascent() * size;
    out.size = {0.0f, 0.0f};
    return !text.empty();
}

// Ends `line`, the last line of `out` (its baseline at `baseline`), with "…" where it fits within
// `limit`: glyphs are given back from the line's end until "…" fits after the last one kept, and
// spaces, control characters and an ellipsis the text already had right before it go too. `cut`
// is the byte at which the text stops being shown. Returns where "…" ends; nothing when not even
// "…" fits, and then the line keeps no glyph.
std::optional<float> end_with_ellipsis(Font& font, std::string_view text, float size, float limit,
                                       std::uint32_t line, float baseline, std::size_t cut,
                                       TextLayout& out) {
    const Font::Glyph mark = font.glyph(ellipsis);
    const float mark_advance = mark.advance * size;
    std::size_t resume = cut;
    float at = 0.0f;
    bool kept = false;
    while (!out.glyphs.empty() && out.glyphs.back().line == line) {
        const PlacedGlyph& last = out.glyphs.back();
        const bool blank = !last.visible || text[last.byte] == ' ' || last.glyph == mark.index;
        if (!blank) {
            at = last.pen.x + last.advance + font.kerning(last.glyph, mark.index) * size;
            if (at + mark_advance <= limit) {
                kept = true;
                break;
            }
        }
        resume = last.byte;
        out.glyphs.pop_back();
    }
    if (!kept) {
        at = 0.0f;
    }
    if (at + mark_advance > limit) {
        return std::nullopt;
    }
    out.glyphs.push_back(PlacedGlyph{static_cast<std::uint32_t>(resume),
                                     mark.index,
                                     line,
                                     {at, baseline},
                                     mark_advance,
                                     true,
                                     mark.missing});
    return at + mark_advance;
}

}  // namespace

void layout_text(Font& font, std::string_view text, float size, float max_width, TextLayout& out,
                 std::uint32_t max_lines) {
    if (!begin_layout(font, text, size, out)) {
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
    // The byte at which the text goes on past the last line it may have; none while it fits.
    std::optional<std::size_t> cut;
    const auto on_last_line = [&] { return max_lines != 0 && line + 1 >= max_lines; };

    for (std::size_t pos = 0; pos < text.size();) {
        const auto byte = static_cast<std::uint32_t>(pos);
        const char32_t c = utf8::decode(text, pos);
        if (c == U'\n' || utf8::is_control(c)) {
            if (c == U'\n' && on_last_line()) {
                if (pos < text.size()) {
                    cut = byte;
                }
                break;
            }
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
            if (on_last_line()) {
                cut = byte;
                break;
            }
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
    if (cut) {
        end_with_ellipsis(font, text, size, max_width + wrap_tolerance, line, baseline(line), *cut,
                          out);
    }

    for (const PlacedGlyph& g : out.glyphs) {
        const bool space = g.visible && g.byte < text.size() && text[g.byte] == ' ';
        if (g.visible && !space) {
            out.size.x = std::max(out.size.x, g.pen.x + g.advance);
        }
    }
    out.size.y = static_cast<float>(line + 1) * out.line_height;
}

void layout_text_line(Font& font, std::string_view text, float size, float max_width,
                      TextLayout& out) {
    if (!begin_layout(font, text, size, out)) {
        return;
    }
    const float limit = max_width + wrap_tolerance;
    std::uint32_t previous = 0;
    bool has_previous = false;
    float x = 0.0f;
    float ink = 0.0f;  // right edge of the last glyph that is not a space
    bool spaces_past_limit = false;
    std::optional<std::size_t> cut;  // byte of the first code point that does not fit
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t byte = pos;
        const char32_t c = utf8::decode(text, pos);
        const bool space = c == U' ';
        if (spaces_past_limit) {
            // Only a visible glyph after the hanging spaces makes the line too wide.
            if (!space && !utf8::is_control(c)) {
                cut = byte;
                break;
            }
            continue;
        }
        if (utf8::is_control(c)) {
            out.glyphs.push_back(
                PlacedGlyph{static_cast<std::uint32_t>(byte), 0, 0, {x, out.ascent}, 0.0f, false});
            continue;
        }
        const Font::Glyph g = font.glyph(c);
        const float advance = g.advance * size;
        const float kern = has_previous ? font.kerning(previous, g.index) * size : 0.0f;
        if (x + kern + advance > limit) {
            if (!space) {
                cut = byte;
                break;
            }
            spaces_past_limit = true;
            continue;
        }
        x += kern;
        out.glyphs.push_back(PlacedGlyph{static_cast<std::uint32_t>(byte),
                                         g.index,
                                         0,
                                         {x, out.ascent},
                                         advance,
                                         true,
                                         g.missing});
        x += advance;
        if (!space) {
            ink = x;
        }
        previous = g.index;
        has_previous = true;
    }
    out.size = {ink, out.line_height};
    if (cut) {
        const auto end = end_with_ellipsis(font, text, size, limit, 0, out.ascent, *cut, out);
        out.size.x = end.value_or(0.0f);
    }
}

void layout_text(Font& font, const Text& text, float max_width, TextLayout& out) {
    if (text.fit == TextFit::Ellipsis) {
        layout_text_line(font, text.value, text.font_size, max_width, out);
    } else {
        layout_text(font, text.value, text.font_size, max_width, out, text.max_lines);
    }
}

glm::vec2 measure_text(Font& font, const Text& text, float max_width, TextLayout& scratch) {
    layout_text(font, text, max_width, scratch);
    return scratch.size;
}

namespace {

// `kept` without the spaces it ends with, followed by "…".
std::string with_ellipsis(std::string_view kept) {
    while (!kept.empty() && kept.back() == ' ') {
        kept.remove_suffix(1);
    }
    std::string out(kept);
    out += ellipsis_utf8;
    return out;
}

}  // namespace

std::string cut_text(std::string_view text, std::size_t max_code_points) {
    if (max_code_points == 0) {
        return {};
    }
    std::size_t pos = 0;
    std::size_t keep = 0;  // the end of the first max_code_points - 1 code points
    for (std::size_t n = 0; n < max_code_points && pos < text.size(); ++n) {
        if (n + 1 == max_code_points) {
            keep = pos;
        }
        utf8::decode(text, pos);
    }
    if (pos == text.size()) {
        return std::string(text);
    }
    return with_ellipsis(text.substr(0, keep));
}

std::string cut_line(std::string_view text, std::size_t max_code_points) {
    if (max_code_points == 0) {
        return {};
    }
    std::string line;
    std::size_t pos = 0;
    std::size_t keep = 0;  // the end in `line` of the first max_code_points - 1 code points
    for (std::size_t n = 0; n < max_code_points && pos < text.size(); ++n) {
        if (n + 1 == max_code_points) {
            keep = line.size();
        }
        const char32_t c = utf8::decode(text, pos);
        utf8::append(line, utf8::is_control(c) ? U' ' : c);
    }
    if (pos == text.size()) {
        return line;
    }
    return with_ellipsis(std::string_view(line).substr(0, keep));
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
