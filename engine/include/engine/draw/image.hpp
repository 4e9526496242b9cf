// Images made in code (textures, the glyph atlas) and the sampler they are drawn with.
#pragma once

#include <cstdint>
#include <vector>

namespace engine::draw {

enum class ImageFormat {
    Rgba8Srgb,  // colour textures
    R8,         // coverage masks such as the glyph atlas
};

enum class AddressMode { ClampToEdge, Repeat };
enum class FilterMode { Nearest, Linear };

struct Sampler {
    AddressMode address = AddressMode::ClampToEdge;
    FilterMode mag = FilterMode::Linear;
    FilterMode min = FilterMode::Linear;
    bool mipmaps = false;
};

struct Image {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    ImageFormat format = ImageFormat::Rgba8Srgb;
    std::vector<std::uint8_t> pixels;  // rows top to bottom, tightly packed
    Sampler sampler;

    [[nodiscard]] std::uint32_t bytes_per_pixel() const {
        return format == ImageFormat::R8 ? 1u : 4u;
    }
};

}  // namespace engine::draw
