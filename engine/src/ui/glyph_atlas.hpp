// The glyph atlas: glyph bitmaps rasterised on demand at the window's scale into one R8 image,
// packed in shelves. It grows up to a limit and then starts over, so it never grows without
// bound; the draw pass redoes a frame whose glyphs did not fit.
#pragma once

#include <cstdint>
#include <unordered_map>

#include <glm/vec2.hpp>

#include "engine/draw/assets.hpp"
#include "engine/draw/image.hpp"
#include "engine/ui/text.hpp"

namespace engine::ui::detail {

struct AtlasGlyph {
    glm::ivec2 position{0};  // top left in the atlas, pixels
    glm::ivec2 size{0};      // zero for glyphs without ink
    glm::ivec2 offset{0};    // from the pen on the baseline, pixels
};

class GlyphAtlas {
public:
    static constexpr int initial_size = 512;
    static constexpr int max_size = 2048;
    static constexpr std::size_t max_entries = 8192;

    // The glyph at `pixels_per_em`, rasterised and packed if new; nullptr when it does not fit
    // in an atlas of the largest size.
    const AtlasGlyph* get(Font& font, draw::Assets<draw::Image>& images, std::uint32_t glyph,
                          float pixels_per_em);
    // Forgets every glyph (the image keeps its size); returns whether anything was dropped.
    bool reset(draw::Assets<draw::Image>& images);

    [[nodiscard]] draw::Handle<draw::Image> image() const { return image_; }
    [[nodiscard]] int size() const { return size_; }
    [[nodiscard]] std::size_t entries() const { return glyphs_.size(); }

    // Set while frames leave glyphs out, so the overflow is logged once, not every frame.
    bool overflowing = false;

private:
    bool grow(draw::Assets<draw::Image>& images);
    draw::Image* pixels(draw::Assets<draw::Image>& images);

    draw::Handle<draw::Image> image_;
    int size_ = 0;
    int shelf_x_ = 0;
    int shelf_y_ = 0;
    int shelf_height_ = 0;
    std::unordered_map<std::uint64_t, AtlasGlyph> glyphs_;
};

}  // namespace engine::ui::detail
