// Internal: the OpenGL renderer the window calls once per frame. Cameras draw in order into an
// HDR frame; the tone map writes the display frame; the overlay is drawn over it; screenshots
// are read from it; then it is shown in the window.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <span>
#include <string_view>
#include <thread>
#include <vector>

#include <glm/mat4x4.hpp>

#include "engine/ecs/world.hpp"
#include "engine/render/assets.hpp"
#include "engine/render/camera.hpp"
#include "engine/render/image.hpp"
#include "engine/window/window.hpp"
#include "gl.hpp"
#include "upload_cache.hpp"

namespace engine::render {

// Where the renderer logs.
inline constexpr std::string_view log_target = "engine::render";

// Uploaded textures, re-uploaded when the asset's version changes.
class TextureCache {
public:
    // 0 when the handle is dead or the image is malformed (no pixels, fewer bytes than its
    // size needs).
    GLuint get(const Assets<Image>& images, Handle<Image> handle);
    // Frees the textures of images that left their store.
    void sweep(const Assets<Image>& images) { cache_.sweep(images); }
    void clear() { cache_.clear(); }

private:
    UploadCache<Image, gl::Texture> cache_;
};

// What one camera sees, for the passes that draw the scene.
struct CameraView {
    ecs::Entity entity;
    glm::mat4 world{1.0f};
    glm::mat4 view{1.0f};
    glm::mat4 projection{1.0f};
    glm::vec3 position{0.0f};
    RenderLayers layers;
    glm::ivec2 viewport{1};  // pixels
};

// Saves captured frames on a background thread so the frame loop never waits for encoding.
class ScreenshotSaver {
public:
    ScreenshotSaver();
    ~ScreenshotSaver();
    ScreenshotSaver(const ScreenshotSaver&) = delete;
    ScreenshotSaver& operator=(const ScreenshotSaver&) = delete;
    void save(std::string path, std::uint32_t width, std::uint32_t height,
              std::vector<std::uint8_t> rgba);
    // Waits for every pending save.
    void finish();

private:
    struct Job {
        std::string path;
        std::uint32_t width;
        std::uint32_t height;
        std::vector<std::uint8_t> rgba;
    };
    void work();
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<Job> jobs_;
    bool busy_ = false;
    bool stop_ = false;
    std::thread thread_;
};

class ScenePass;
class OverlayPass;

class GpuRenderer {
public:
    GpuRenderer();
    ~GpuRenderer();
    void render(ecs::World& world, const window::RenderTarget& target);
    // Frees every GL object while the context is still current, and finishes pending saves.
    void release();

private:
    void ensure_frames(glm::ivec2 size);
    void tonemap();
    void capture_screenshots(ecs::World& world, glm::ivec2 size);
    void present(glm::ivec2 size);

    bool initialised_ = false;
    glm::ivec2 frame_size_{0};
    gl::Framebuffer hdr_fbo_;
    gl::Texture hdr_color_;
    gl::Renderbuffer hdr_depth_;
    gl::Framebuffer display_fbo_;
    gl::Texture display_color_;
    gl::Program tonemap_program_;
    gl::VertexArray empty_vao_;
    TextureCache textures_;
    std::unique_ptr<ScenePass> scene_;
    std::unique_ptr<OverlayPass> overlay_;
    std::unique_ptr<ScreenshotSaver> saver_;  // started with the first screenshot
};

// Draws the meshes, lit, shadowed and fogged, into the HDR frame.
class ScenePass {
public:
    ScenePass();
    ~ScenePass();
    // Once per frame before the cameras (given in drawing order): gathers meshes and lights,
    // uploads what changed and renders the shadow map. Leaves the default framebuffer bound.
    void begin_frame(ecs::World& world, std::span<const CameraView> cameras,
                     TextureCache& textures);
    // Draws what one camera sees into the bound HDR frame (depth already cleared).
    void draw(ecs::World& world, const CameraView& camera);

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Draws the OverlayDrawList over the bound display frame.
class OverlayPass {
public:
    OverlayPass();
    ~OverlayPass();
    void draw(ecs::World& world, glm::ivec2 physical_size, glm::vec2 logical_size,
              TextureCache& textures);

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace engine::render
