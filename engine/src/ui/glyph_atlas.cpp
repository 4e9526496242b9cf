/*
 * Rasterises glyphs on first request and packs them into a single-channel image, left to right in
 * shelves stacked downwards. A request looks for a cached placement, then rasterises, finds room
 * on the current or a new shelf, grows the image if needed and copies the rows in. size_ is both
 * the image's side and its row stride, so it has to change together with the pixels. Placements
 * last until a reset, or until the image is found to be gone.
 */
#include "glyph_atlas.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace engine::ui::detail {

namespace {
// One pixel of empty space around every glyph keeps linear filtering from bleeding.
constexpr int padding = 1;
}  // namespace

draw::Image* GlyphAtlas::pixels(draw::Assets<draw::Image>& images) {
    draw::Image* image = images.get_mut(image_);
    if (image == nullptr || static_cast<int>(image->width) != size_) {
        // First use, or the image was removed behind the atlas' back: start over.
        size_ = initial_size;
        draw::Image fresh;
        fresh.width = fresh.height = static_cast<std::uint32_t>(size_);
        fresh.format = draw::ImageFormat::R8;
        fresh.pixels.assign(static_cast<std::size_t>(size_) * static_cast<std::size_t>(size_), 0);
        image_ = images.add(std::move(fresh));
        shelf_x_ = shelf_y_ = shelf_height_ = 0;
        glyphs_.clear();
        image = images.get_mut(image_);
    }
    return image;
}

const AtlasGlyph* GlyphAtlas::get(Font& font, draw::Assets<draw::Image>& images,
                                  std::uint32_t glyph, float pixels_per_em) {
    // Sizes are told apart to a quarter pixel.
    if (!std::isfinite(pixels_per_em) || pixels_per_em <= 0.0f) {
        return nullptr;
    }
    // The rounded size is also the one rasterised, so nearby sizes share one bitmap: 13.3 becomes
    // 53 quarters, drawn at 13.25.
    const auto quarter_pixels = static_cast<std::uint64_t>(
        std::lround(std::min(pixels_per_em, static_cast<float>(max_size)) * 4.0f));
    const std::uint64_t key = (quarter_pixels << 32) | glyph;
    if (auto it = glyphs_.find(key); it != glyphs_.end()) {
        return &it->second;
    }
    if (images.get(image_) == nullptr) {
        pixels(images);
    }
    if (glyphs_.size() >= max_entries) {
        return nullptr;
    }
    // The limit leaves room for the padding, so a bitmap that passes can fit a row of the largest
    // atlas.
    const std::optional<GlyphBitmap> rasterised =
        font.rasterize(glyph, static_cast<float>(quarter_pixels) / 4.0f, max_size - padding);
    if (!rasterised) {
        return nullptr;
    }
    const GlyphBitmap& bitmap = *rasterised;
    AtlasGlyph placed{{0, 0}, {bitmap.width, bitmap.height}, bitmap.offset};
    if (bitmap.width > 0) {
        const int w = bitmap.width + padding;
        const int h = bitmap.height + padding;
        if (shelf_x_ + w > size_) {
            shelf_y_ += shelf_height_;
            shelf_x_ = 0;
            shelf_height_ = 0;
        }
        while (shelf_y_ + h > size_ || w > size_) {
            if (!grow(images)) {
                return nullptr;
            }
        }
        // Padding lies left of and above each glyph. A first glyph 10 wide sits at x 1 to 10 and
        // moves shelf_x_ to 11, so the next one starts at 12.
        placed.position = {shelf_x_ + padding, shelf_y_ + padding};
        shelf_x_ += w;
        shelf_height_ = std::max(shelf_height_, h);
        draw::Image* image = pixels(images);
        for (int row = 0; row < bitmap.height; ++row) {
            std::memcpy(&image->pixels[static_cast<std::size_t>(placed.position.y + row) *
                                           static_cast<std::size_t>(size_) +
                                       static_cast<std::size_t>(placed.position.x)],
                        &bitmap.coverage[static_cast<std::size_t>(row) *
                                         static_cast<std::size_t>(bitmap.width)],
                        static_cast<std::size_t>(bitmap.width));
        }
    }
    // Glyphs without ink are stored too, so they are not rasterised again. The map's elements do
    // not move on later inserts, but the pointer dies with a reset.
    return &glyphs_.emplace(key, placed).first->second;
}

// Doubling keeps every packed glyph where it is, so pixel positions stay valid; only
// normalised texture coordinates change, which the draw pass computes at its end.
bool GlyphAtlas::grow(draw::Assets<draw::Image>& images) {
    if (size_ >= max_size) {
        return false;
    }
    draw::Image* image = pixels(images);
    const int bigger = size_ * 2;
    std::vector<std::uint8_t> grown(
        static_cast<std::size_t>(bigger) * static_cast<std::size_t>(bigger), 0);
    // Copied row by row because the stride doubles: row 3 moves from offset 1536 to 3072 when 512
    // becomes 1024.
    for (int row = 0; row < size_; ++row) {
        std::memcpy(&grown[static_cast<std::size_t>(row) * static_cast<std::size_t>(bigger)],
                    &image->pixels[static_cast<std::size_t>(row) * static_cast<std::size_t>(size_)],
                    static_cast<std::size_t>(size_));
    }
    image->pixels = std::move(grown);
    image->width = image->height = static_cast<std::uint32_t>(bigger);
    // The shelf being filled may now continue to the right.
    size_ = bigger;
    return true;
}

bool GlyphAtlas::reset(draw::Assets<draw::Image>& images) {
    // False tells the caller that a second paint would gain nothing.
    if (glyphs_.empty()) {
        return false;
    }
    glyphs_.clear();
    shelf_x_ = shelf_y_ = shelf_height_ = 0;
    // Old ink would otherwise show in the padding of newly packed glyphs.
    if (draw::Image* image = images.get_mut(image_)) {
        std::fill(image->pixels.begin(), image->pixels.end(), std::uint8_t{0});
    }
    return true;
}

}  // namespace engine::ui::detail
