// Text on the default font (DejaVu Sans, embedded in the program): glyph metrics, line
// layout with wrapping, and glyph bitmaps for the atlas. Sizes are logical pixels per em.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <glm/vec2.hpp>

#include "engine/ui/node.hpp"

namespace engine::ui {

struct GlyphBitmap {
    int width = 0;
    int height = 0;
    glm::ivec2 offset{0};  // top left of the bitmap from the pen on the baseline, pixels
    std::vector<std::uint8_t> coverage;  // rows top to bottom
};

// A font face. The metrics cache is bounded: it is emptied when it passes a few thousand code
// points, so texts with any code points cannot make it grow without limit.
class Font {
public:
    // The embedded default font.
    static Font default_font();
    // `data` must outlive the font; a file that is not a font is a programming error.
    explicit Font(const unsigned char* data);
    Font(Font&&) noexcept;
    Font& operator=(Font&&) noexcept;
    ~Font();

    struct Glyph {
        std::uint32_t index = 0;
        float advance = 0.0f;  // em
        bool missing = false;  // the font has no glyph for the code point
    };
    Glyph glyph(char32_t code_point);
    [[nodiscard]] float kerning(std::uint32_t left, std::uint32_t right) const;  // em
    [[nodiscard]] float ascent() const;       // em, above the baseline
    [[nodiscard]] float line_height() const;  // em
    // The glyph drawn at `pixels_per_em`: empty for glyphs without ink (space), nothing when
    // either side would pass `max_side` pixels.
    [[nodiscard]] std::optional<GlyphBitmap> rasterize(std::uint32_t glyph, float pixels_per_em,
                                                       int max_side) const;
    [[nodiscard]] std::size_t cached_glyphs() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

// One code point of a laid-out text. Control characters and "\n" get an invisible entry of
// no width, so every code point boundary of the text has a position.
struct PlacedGlyph {
    std::uint32_t byte = 0;  // offset of the code point in the text
    std::uint32_t glyph = 0;
    std::uint32_t line = 0;
    glm::vec2 pen{0.0f};  // on the baseline, from the text's top left
    float advance = 0.0f;
    bool visible = false;  // has ink or is a space
    bool missing = false;  // drawn as a box
};

struct TextLayout {
    std::vector<PlacedGlyph> glyphs;
    glm::vec2 size{0.0f};  // widest line (trailing spaces excluded) by the lines' height
    float line_height = 0.0f;
    float ascent = 0.0f;
};

// Lays out `text` at `size`, breaking lines at "\n" and, when a line would pass `max_width`,
// after its last space (or before the glyph that does not fit, in a word too long for a line).
// With `max_lines` above 0, a text that goes on past that many lines keeps what fits on them and
// ends its last line with "…" as layout_text_line ends its one; it takes time for the lines it
// keeps, not for the rest. Reuses `out`'s storage.
void layout_text(Font& font, std::string_view text, float size, float max_width, TextLayout& out,
                 std::uint32_t max_lines = 0);
// Lays out `text` at `size` on one line, "\n" drawn like any control character (not at all).
// A text whose glyphs would pass `max_width` (spaces may hang past it) keeps the code points
// that fit with "…" after them, less the spaces or "…" they end with, and ends with "…" (whose
// glyph has the byte offset where the text was cut); when not even "…" fits, nothing is laid
// out but the line's height. Takes time for the code points that fit (and blanks hanging past
// the width), not for the rest.
void layout_text_line(Font& font, std::string_view text, float size, float max_width,
                      TextLayout& out);
// Lays out `text` as its fit says.
void layout_text(Font& font, const Text& text, float max_width, TextLayout& out);
// The size layout_text gives; the forms with `scratch` lay out into it, reusing its storage.
glm::vec2 measure_text(Font& font, std::string_view text, float size, float max_width);
glm::vec2 measure_text(Font& font, std::string_view text, float size, float max_width,
                       TextLayout& scratch);
glm::vec2 measure_text(Font& font, const Text& text, float max_width, TextLayout& scratch);

// `text` if it has at most `max_code_points` code points, else its first `max_code_points - 1`
// without the spaces they end with, followed by "…". Texts from outside go through it before they
// reach a node, so that laying them out costs what a text of ordinary length costs.
std::string cut_text(std::string_view text, std::size_t max_code_points);
// `text` as one line: every control character (line breaks and tabs among them) becomes a space,
// then it is cut as cut_text cuts. For a text from outside whose place is one line, such as a
// name. Bytes that are not UTF-8 become U+FFFD, as layout shows them.
std::string cut_line(std::string_view text, std::size_t max_code_points);

}  // namespace engine::ui
