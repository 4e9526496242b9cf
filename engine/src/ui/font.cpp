/*
 * Reads the embedded TrueType font through stb_truetype. The constructor parses it and stores
 * vertical metrics; horizontal ones are looked up per code point and cached, and coverage bitmaps
 * are drawn on request. Metrics are kept in ems, so a caller multiplies by its font size, while
 * bitmaps are in pixels.
 */
#include <unordered_map>

#define STB_TRUETYPE_IMPLEMENTATION
#include <stb/stb_truetype.h>

#include "engine/core/assert.hpp"
#include "engine/ui/text.hpp"
#include "engine/ui/utf8.hpp"

extern "C" const unsigned char dejavu_sans_begin[];
extern "C" const unsigned char dejavu_sans_end[];

namespace engine::ui {

namespace {
// Enough for every script a session is likely to show; beyond it the cache starts over.
constexpr std::size_t max_cached_glyphs = 4096;
}  // namespace

struct Font::State {
    // Keeps a pointer to the font bytes, which must therefore outlive the Font.
    stbtt_fontinfo info{};
    float units_to_em = 0.0f;
    float ascent = 0.0f;
    float line_height = 0.0f;
    std::unordered_map<char32_t, Glyph> glyphs;
};

Font Font::default_font() {
    return Font(dejavu_sans_begin);
}

Font::Font(const unsigned char* data) : state_(std::make_unique<State>()) {
    if (stbtt_InitFont(&state_->info, data, stbtt_GetFontOffsetForIndex(data, 0)) == 0) {
        core::fatal("engine::ui: the embedded font cannot be read");
    }
    // Scale at which one em is one pixel: with 2048 units per em, an advance of 1024 becomes 0.5.
    state_->units_to_em = stbtt_ScaleForMappingEmToPixels(&state_->info, 1.0f);
    int ascent = 0;
    int descent = 0;
    int gap = 0;
    stbtt_GetFontVMetrics(&state_->info, &ascent, &descent, &gap);
    state_->ascent = static_cast<float>(ascent) * state_->units_to_em;
    // Descent is negative below the baseline, so subtracting it adds to the height.
    state_->line_height = static_cast<float>(ascent - descent + gap) * state_->units_to_em;
}

// Defaulted here, where State is a complete type. A moved-from Font has no state, and its other
// methods must not be called.
Font::Font(Font&&) noexcept = default;
Font& Font::operator=(Font&&) noexcept = default;
Font::~Font() = default;

Font::Glyph Font::glyph(char32_t code_point) {
    auto& cache = state_->glyphs;
    if (auto it = cache.find(code_point); it != cache.end()) {
        return it->second;
    }
    // Checked before the insert, so the cache never exceeds the limit. Glyphs are returned by
    // value, so clearing leaves no caller with a dangling reference.
    if (cache.size() >= max_cached_glyphs) {
        cache.clear();
    }
    Glyph g;
    g.index = static_cast<std::uint32_t>(
        stbtt_FindGlyphIndex(&state_->info, static_cast<int>(code_point)));
    // Index 0 is the font's missing-glyph shape; it still gets an advance and is cached.
    g.missing = g.index == 0;
    int advance = 0;
    int bearing = 0;
    stbtt_GetGlyphHMetrics(&state_->info, static_cast<int>(g.index), &advance, &bearing);
    g.advance = static_cast<float>(advance) * state_->units_to_em;
    cache.emplace(code_point, g);
    return g;
}

float Font::kerning(std::uint32_t left, std::uint32_t right) const {
    return static_cast<float>(stbtt_GetGlyphKernAdvance(&state_->info, static_cast<int>(left),
                                                        static_cast<int>(right))) *
           state_->units_to_em;
}

float Font::ascent() const {
    return state_->ascent;
}

float Font::line_height() const {
    return state_->line_height;
}

std::optional<GlyphBitmap> Font::rasterize(std::uint32_t glyph, float pixels_per_em,
                                           int max_side) const {
    GlyphBitmap bitmap;
    const float scale = state_->units_to_em * pixels_per_em;
    int x0 = 0;
    int y0 = 0;
    int x1 = 0;
    int y1 = 0;
    stbtt_GetGlyphBitmapBox(&state_->info, static_cast<int>(glyph), scale, scale, &x0, &y0, &x1,
                            &y1);
    // No ink, as for a space: an empty bitmap, distinct from the nullopt that means too large.
    if (x1 <= x0 || y1 <= y0) {
        return bitmap;
    }
    if (x1 - x0 > max_side || y1 - y0 > max_side) {
        return std::nullopt;
    }
    bitmap.width = x1 - x0;
    bitmap.height = y1 - y0;
    // y grows downwards from the baseline, so y0 is negative for ink above it.
    bitmap.offset = {x0, y0};
    bitmap.coverage.assign(
        static_cast<std::size_t>(bitmap.width) * static_cast<std::size_t>(bitmap.height), 0);
    stbtt_MakeGlyphBitmap(&state_->info, bitmap.coverage.data(), bitmap.width, bitmap.height,
                          bitmap.width, scale, scale, static_cast<int>(glyph));
    return bitmap;
}

std::size_t Font::cached_glyphs() const {
    return state_->glyphs.size();
}

}  // namespace engine::ui
