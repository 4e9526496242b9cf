/*
 * Writes RGBA pixels to an image file, choosing the encoder by the path's extension and returning
 * an empty string on success or a message on failure.
 */
#include "engine/render/screenshot.hpp"

#include <algorithm>
#include <cctype>
#include <filesystem>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO_FILE_OPEN_FAILURE_MESSAGES
#include <stb/stb_image_write.h>

namespace engine::render {

// `rgba` must hold width * height * 4 bytes, rows tightly packed; the encoders read that much
// unchecked.
std::string save_image_file(const std::string& path, std::uint32_t width, std::uint32_t height,
                            const std::vector<std::uint8_t>& rgba) {
    std::string ext = std::filesystem::path(path).extension().string();
    // Taking unsigned char matters: std::tolower is undefined for negative values, which plain
    // char can give for non-ASCII bytes.
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const int w = static_cast<int>(width);
    const int h = static_cast<int>(height);
    int ok = 0;
    if (ext == ".png") {
        ok = stbi_write_png(path.c_str(), w, h, 4, rgba.data(), w * 4);
    } else if (ext == ".jpg" || ext == ".jpeg") {
        // JPEG has no alpha channel, so the fourth byte is ignored.
        ok = stbi_write_jpg(path.c_str(), w, h, 4, rgba.data(), 90);
    } else if (ext == ".bmp") {
        ok = stbi_write_bmp(path.c_str(), w, h, 4, rgba.data());
    } else if (ext == ".tga") {
        ok = stbi_write_tga(path.c_str(), w, h, 4, rgba.data());
    } else {
        return "no image encoder for the extension \"" + ext + "\"";
    }
    return ok != 0 ? std::string() : "the file could not be written";
}

}  // namespace engine::render
