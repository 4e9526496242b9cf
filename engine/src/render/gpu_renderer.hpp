// Internal: the OpenGL renderer the window calls once per frame. Cameras draw in order, the
// overlay is drawn over them, screenshots are read, then the frame is shown in the window.
// A frame with a blended surface on screen is drawn into an HDR frame and tone-mapped
// afterwards; any other frame is tone-mapped as it is drawn, straight into the window (or the
// display frame when a screenshot is taken), which saves two full-screen passes.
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

#include "engine/draw/assets.hpp"
#include "engine/draw/image.hpp"
#include "engine/ecs/world.hpp"
#include "engine/render/camera.hpp"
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
    GLuint get(const draw::Assets<draw::Image>& images, draw::Handle<draw::Image> handle);
    // Frees the textures of images that left their store.
    void sweep(const draw::Assets<draw::Image>& images) { cache_.sweep(images); }
    void clear() { cache_.clear(); }

private:
    UploadCache<draw::Image, gl::Texture> cache_;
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

enum class SceneOutput { Hdr, Display };

class GpuRenderer {
public:
    GpuRenderer();
    ~GpuRenderer();
    void render(ecs::World& world, const window::RenderTarget& target);
    // Frees every GL object while the context is still current, and finishes pending saves.
    void release();

private:
    void ensure_frames(glm::ivec2 size);
    void ensure_depth();
    void ensure_hdr_frame();
    void ensure_display_frame();
    // Into `frame` (0: the window), each camera in order.
    void draw_scene(ecs::World& world, std::span<const CameraView> cameras, GLuint frame,
                    SceneOutput output);
    void tonemap(GLuint display);
    void capture_screenshots(ecs::World& world, glm::ivec2 size);
    void present(glm::ivec2 size);

    bool initialised_ = false;
    glm::ivec2 frame_size_{0};
    // Made when a frame first needs them, at the window's size.
    gl::Framebuffer hdr_fbo_;
    gl::Texture hdr_color_;
    gl::Renderbuffer depth_;  // for the HDR frame and the display frame
    // The display frame stands in for the window when a frame is captured, so screenshots are
    // read from memory the window system cannot touch.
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
    // Whether some camera draws a blended surface this frame: blending must mix scene light,
    // so such a frame is drawn into the HDR frame and tone-mapped afterwards.
    [[nodiscard]] bool needs_hdr() const;
    // Draws what camera `index` of begin_frame's cameras sees into the bound frame (depth
    // already cleared): scene light into the HDR frame, or finished colour into the display.
    void draw(ecs::World& world, const CameraView& camera, std::size_t index, SceneOutput output);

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
