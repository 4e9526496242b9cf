// Screenshots: spawning an entity with ScreenshotRequest asks the renderer to capture the
// next presented frame (3D and overlay) and save it to the path, the format chosen by the
// extension (.png, .jpg/.jpeg, .bmp, .tga). Saving happens on a background thread; a failure
// is logged and nothing else happens. The request entity is despawned once captured.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace engine::render {

struct ScreenshotRequest {
    std::string path;
};

// Writes RGBA8 pixels (rows top to bottom) to path by its extension. Returns an error text,
// empty on success.
std::string save_image_file(const std::string& path, std::uint32_t width, std::uint32_t height,
                            const std::vector<std::uint8_t>& rgba);

}  // namespace engine::render
