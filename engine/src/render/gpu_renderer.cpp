/*
 * Draws a frame: active cameras are gathered and sorted, the scene is drawn for each, and the
 * overlay goes on top. When the scene needs HDR it is drawn to a float texture and tone mapped to
 * the display; otherwise it goes to the display directly. The display is the window, or an
 * offscreen frame when a screenshot is requested, which is read back and then copied to the
 * window. Frames are created on first need and dropped on a size change. A worker thread writes
 * the image files, sharing a locked job queue with the render thread.
 */
#include "gpu_renderer.hpp"

#include <algorithm>
#include <string>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/log/log.hpp"
#include "engine/render/screenshot.hpp"
#include "engine/render/tonemap.hpp"
#include "engine/scene/transform.hpp"
#include "scene_plan.hpp"
#include "shader_snippets.hpp"

namespace engine::render {

using scene::GlobalTransform;

namespace {

// One triangle covers the screen without a vertex buffer. Vertex ids 0, 1 and 2 give p = (0,0),
// (2,0) and (0,2), so the corners lie at (-1,-1), (3,-1) and (-1,3), and v_uv runs from 0 to 1
// over the visible part.
const char* fullscreen_vertex = R"(
out vec2 v_uv;
void main() {
    vec2 p = vec2((gl_VertexID << 1) & 2, gl_VertexID & 2);
    v_uv = p;
    gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
)";

// The filmic curve of tonemap.cpp on linear light, then sRGB encoding.
std::string tonemap_fragment() {
    return shaders::filmic() + shaders::to_srgb + R"(
in vec2 v_uv;
out vec4 frag;
uniform sampler2D u_hdr;
void main() {
    vec3 hdr = max(texture(u_hdr, v_uv).rgb, vec3(0.0));
    frag = vec4(to_srgb(filmic(hdr)), 1.0);
}
)";
}

}  // namespace

namespace {

bool upload_texture(gl::Texture& texture, const draw::Image& image) {
    // Rejects an empty image or one with too few bytes, before GL reads past the buffer. Dividing
    // avoids the overflow a product of the sizes could have: 60 bytes at 4 per pixel and width 4
    // hold 60 / 4 / 4 = 3 full rows, too few for height 4.
    if (image.width == 0 || image.height == 0 ||
        image.pixels.size() / image.bytes_per_pixel() / image.width < image.height) {
        return false;
    }
    // An existing name is kept on a new upload, so its id does not change.
    if (texture.id() == 0) {
        texture = gl::make_texture();
    }
    glBindTexture(GL_TEXTURE_2D, texture.id());
    // Rows are tightly packed. With GL's default alignment of 4, an R8 image of width 5 would be
    // read as if each row took 8 bytes.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (image.format == draw::ImageFormat::R8) {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, static_cast<GLsizei>(image.width),
                     static_cast<GLsizei>(image.height), 0, GL_RED, GL_UNSIGNED_BYTE,
                     image.pixels.data());
    } else {
        // The sRGB format makes the GPU decode colour to linear light when sampling; alpha is not
        // decoded.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_SRGB8_ALPHA8, static_cast<GLsizei>(image.width),
                     static_cast<GLsizei>(image.height), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     image.pixels.data());
    }
    const auto& s = image.sampler;
    const GLint wrap = s.address == draw::AddressMode::Repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER,
                    s.mag == draw::FilterMode::Linear ? GL_LINEAR : GL_NEAREST);
    GLint min_filter = s.min == draw::FilterMode::Linear ? GL_LINEAR : GL_NEAREST;
    if (s.mipmaps) {
        glGenerateMipmap(GL_TEXTURE_2D);
        // A mipmap filter is chosen only once the levels exist, since a texture that lacks them
        // would be incomplete.
        min_filter =
            s.min == draw::FilterMode::Linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_NEAREST;
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, min_filter);
    return true;
}

}  // namespace

GLuint TextureCache::get(const draw::Assets<draw::Image>& images,
                         draw::Handle<draw::Image> handle) {
    const gl::Texture* texture = cache_.get(images, handle, upload_texture);
    // Returns 0, which names no texture, when the cache has none to give.
    return texture != nullptr ? texture->id() : 0;
}

// The worker uses the mutex, conditions and queue from the moment it starts, so those members must
// be declared before thread_.
ScreenshotSaver::ScreenshotSaver() : thread_([this] { work(); }) {}

ScreenshotSaver::~ScreenshotSaver() {
    {
        std::lock_guard lock(mutex_);
        // Set under the lock, so the worker cannot miss it between testing its condition and going
        // to sleep. Joining then waits until the jobs still queued are written.
        stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void ScreenshotSaver::save(std::string path, std::uint32_t width, std::uint32_t height,
                           std::vector<std::uint8_t> rgba) {
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(Job{std::move(path), width, height, std::move(rgba)});
    }
    wake_.notify_one();
}

void ScreenshotSaver::finish() {
    std::unique_lock lock(mutex_);
    // An empty queue is not enough: the last job has already left it while its file is being
    // written, which busy_ records.
    idle_.wait(lock, [this] { return jobs_.empty() && !busy_; });
}

void ScreenshotSaver::work() {
    auto log = engine::log::logger(log_target);
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stop_ || !jobs_.empty(); });
            // Woken with nothing queued means a stop was asked for; jobs still waiting are handled
            // before the thread ends.
            if (jobs_.empty()) {
                return;
            }
            job = std::move(jobs_.front());
            jobs_.pop_front();
            // Set under the same lock as the pop, so finish cannot see an empty queue and an idle
            // worker while a job is in hand.
            busy_ = true;
        }
        // The slow file write happens outside the lock, so save does not have to wait for it.
        const std::string error = save_image_file(job.path, job.width, job.height, job.rgba);
        if (error.empty()) {
            log->info("screenshot saved to {}", job.path);
        } else {
            log->error("screenshot not saved to {}: {}", job.path, error);
        }
        {
            std::lock_guard lock(mutex_);
            busy_ = false;
        }
        idle_.notify_all();
    }
}

GpuRenderer::GpuRenderer() = default;
GpuRenderer::~GpuRenderer() = default;

void GpuRenderer::ensure_frames(glm::ivec2 size) {
    // The first call builds the program and passes, so a GL context must be current by then and
    // not earlier.
    if (!initialised_) {
        initialised_ = true;
        tonemap_program_ = gl::make_program("tonemap", fullscreen_vertex, tonemap_fragment());
        glUseProgram(tonemap_program_.id());
        // Needs the program in use; unit 0 is the one tonemap binds the HDR texture to.
        glUniform1i(glGetUniformLocation(tonemap_program_.id(), "u_hdr"), 0);
        // The core profile refuses to draw without a vertex array bound, even when no attributes
        // are read.
        empty_vao_ = gl::make_vertex_array();
        scene_ = std::make_unique<ScenePass>();
        overlay_ = std::make_unique<OverlayPass>();
    }
    if (size == frame_size_) {
        return;
    }
    frame_size_ = size;
    // Everything tied to the old size goes at once; the ensure functions rebuild only what a later
    // frame asks for.
    hdr_fbo_.reset();
    hdr_color_.reset();
    depth_.reset();
    display_fbo_.reset();
    display_color_.reset();
}

void GpuRenderer::ensure_depth() {
    if (depth_.id() != 0) {
        return;
    }
    // One depth buffer serves both the HDR and the display frame, and whichever is needed first
    // creates it.
    depth_ = gl::make_renderbuffer();
    glBindRenderbuffer(GL_RENDERBUFFER, depth_.id());
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, frame_size_.x, frame_size_.y);
}

void GpuRenderer::ensure_hdr_frame() {
    if (hdr_fbo_.id() != 0) {
        return;
    }
    ensure_depth();
    hdr_fbo_ = gl::make_framebuffer();
    hdr_color_ = gl::make_texture();
    glBindTexture(GL_TEXTURE_2D, hdr_color_.id());
    // Half floats keep light above 1, which the tone map then compresses.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA16F, frame_size_.x, frame_size_.y, 0, GL_RGBA, GL_FLOAT,
                 nullptr);
    // The default minifying filter expects mipmaps, and this texture has a single level.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, hdr_fbo_.id());
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, hdr_color_.id(), 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth_.id());
}

void GpuRenderer::ensure_display_frame() {
    if (display_fbo_.id() != 0) {
        return;
    }
    ensure_depth();
    display_fbo_ = gl::make_framebuffer();
    display_color_ = gl::make_texture();
    glBindTexture(GL_TEXTURE_2D, display_color_.id());
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, frame_size_.x, frame_size_.y, 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, display_fbo_.id());
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, display_color_.id(),
                           0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth_.id());
}

void GpuRenderer::render(ecs::World& world, const window::RenderTarget& target) {
    // At least one pixel each way, so a target of size zero neither divides by zero in the aspect
    // ratio nor asks for empty frames.
    const glm::ivec2 size = glm::max(target.physical_size, glm::ivec2(1));
    ensure_frames(size);

    std::vector<CameraView> cameras;
    for (auto [e, camera, global] : world.view<Camera, GlobalTransform>()) {
        // A camera placed by a broken transform draws nothing rather than garbage.
        if (!camera.active || !is_finite(global.matrix) ||
            glm::abs(glm::determinant(glm::mat3(global.matrix))) < 1e-18f ||
            !is_drawable(Aabb{global.translation(), global.translation()})) {
            continue;
        }
        const auto* projection = world.get<Projection>(e);
        const float aspect = static_cast<float>(size.x) / static_cast<float>(size.y);
        CameraView view;
        view.entity = e;
        view.world = global.matrix;
        // Invertible, as near-singular matrices were skipped above: the bound of 1e-18 is the
        // determinant of a uniform scale of 1e-6.
        view.view = glm::inverse(global.matrix);
        view.projection =
            projection_matrix(projection != nullptr ? *projection : Projection{}, aspect);
        view.position = global.translation();
        view.viewport = size;
        const auto* layers = world.get<RenderLayers>(e);
        view.layers = layers != nullptr ? *layers : RenderLayers{};
        cameras.push_back(view);
    }
    // Lower orders draw first; the stable sort keeps cameras of equal order in the sequence the
    // view gave them.
    std::stable_sort(cameras.begin(), cameras.end(),
                     [&world](const CameraView& a, const CameraView& b) {
                         return world.required_get<Camera>(a.entity).order <
                                world.required_get<Camera>(b.entity).order;
                     });
    textures_.sweep(world.required_resource<draw::Assets<draw::Image>>());
    scene_->begin_frame(world, cameras, textures_);

    const bool capturing = !world.view<ScreenshotRequest>().empty();
    GLuint display = 0;  // the window
    if (capturing) {
        // The capture reads this frame instead of the window, so the scene and overlay must be
        // drawn into it.
        ensure_display_frame();
        display = display_fbo_.id();
    }
    const glm::vec3 background = glm::vec3(world.required_resource<ClearColor>().color.linear);
    if (scene_->needs_hdr()) {
        ensure_hdr_frame();
        // The tone map turns this back into the clear colour, so the background shows it
        // exactly. Without any camera the frame shows the background colour.
        const glm::vec3 scene_light = inverse_tone_map(background);
        glClearColor(scene_light.r, scene_light.g, scene_light.b, 1.0f);
        draw_scene(world, cameras, hdr_fbo_.id(), SceneOutput::Hdr);
        tonemap(display);
    } else {
        // The display holds sRGB-encoded values, so the linear background is encoded here, where
        // no tone map pass does it.
        glClearColor(draw::linear_to_srgb(background.r), draw::linear_to_srgb(background.g),
                     draw::linear_to_srgb(background.b), 1.0f);
        draw_scene(world, cameras, display, SceneOutput::Display);
    }
    // The overlay is drawn after the tone map, so the filmic curve does not alter its colours.
    glBindFramebuffer(GL_FRAMEBUFFER, display);
    glViewport(0, 0, size.x, size.y);
    overlay_->draw(world, size, target.logical_size, textures_);
    if (capturing) {
        // Comes after the overlay, so pictures include it, and before the copy that brings the
        // same frame to the window.
        capture_screenshots(world, size);
        present(size);
    }
}

void GpuRenderer::draw_scene(ecs::World& world, std::span<const CameraView> cameras, GLuint frame,
                             SceneOutput output) {
    // The clear colour is the caller's.
    glBindFramebuffer(GL_FRAMEBUFFER, frame);
    glViewport(0, 0, frame_size_.x, frame_size_.y);
    glClearDepth(1.0);
    // glClear obeys the depth mask, so depth would keep its old values if an earlier pass had left
    // writing off.
    glDepthMask(GL_TRUE);
    // Clears even when there is no camera, or when the first one does not clear colour itself.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    for (std::size_t i = 0; i < cameras.size(); ++i) {
        const CameraView& view = cameras[i];
        const Camera& camera = world.required_get<Camera>(view.entity);
        if (camera.clear == ClearMode::Background) {
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        } else {
            // Keeps what earlier cameras drew but resets depth, so this camera's scene lies over
            // theirs instead of being hidden by it.
            glClear(GL_DEPTH_BUFFER_BIT);
        }
        scene_->draw(world, view, i, output);
        // The next camera's clear must hit this frame, whatever the scene pass has bound
        // meanwhile.
        glBindFramebuffer(GL_FRAMEBUFFER, frame);
        glViewport(0, 0, frame_size_.x, frame_size_.y);
    }
}

void GpuRenderer::tonemap(GLuint display) {
    glBindFramebuffer(GL_FRAMEBUFFER, display);
    glViewport(0, 0, frame_size_.x, frame_size_.y);
    // The triangle must reach every pixel unchanged, so depth test, blending and culling are off.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glUseProgram(tonemap_program_.id());
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, hdr_color_.id());
    glBindVertexArray(empty_vao_.id());
    glDrawArrays(GL_TRIANGLES, 0, 3);
}

void GpuRenderer::capture_screenshots(ecs::World& world, glm::ivec2 size) {
    // Collected first, because despawning the requests below would change the pools while the view
    // walks them.
    std::vector<std::pair<ecs::Entity, std::string>> requests;
    for (auto [e, request] : world.view<ScreenshotRequest>()) {
        requests.emplace_back(e, request.path);
    }
    if (requests.empty()) {
        return;
    }
    const auto width = static_cast<std::size_t>(size.x);
    const auto height = static_cast<std::size_t>(size.y);
    std::vector<std::uint8_t> bottom_up(width * height * 4);
    // render has created this frame, as it does so whenever a request exists.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, display_fbo_.id());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, size.x, size.y, GL_RGBA, GL_UNSIGNED_BYTE, bottom_up.data());
    std::vector<std::uint8_t> top_down(bottom_up.size());
    for (std::size_t row = 0; row < height; ++row) {
        // GL returns the bottom row first and image files start at the top. With height 3, row 0
        // is copied from source row 2, and row 2 from source row 0.
        std::copy_n(bottom_up.begin() + static_cast<std::ptrdiff_t>((height - 1 - row) * width * 4),
                    width * 4, top_down.begin() + static_cast<std::ptrdiff_t>(row * width * 4));
    }
    // The worker thread starts with the first screenshot, so a run without any has none.
    if (!saver_) {
        saver_ = std::make_unique<ScreenshotSaver>();
    }
    for (auto& [entity, path] : requests) {
        // Each job gets its own copy of the pixels, so several requests can share one frame.
        saver_->save(path, static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height),
                     top_down);
        // The request ends once its job is queued; a failed write is logged and not tried again.
        world.despawn(entity);
    }
}

void GpuRenderer::present(glm::ivec2 size) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, display_fbo_.id());
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    // Source and destination have the same size, so pixels are copied without scaling.
    glBlitFramebuffer(0, 0, size.x, size.y, 0, 0, size.x, size.y, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// Call this while the GL context is still current, since the owners delete their objects here.
// Afterwards their ids are 0 and the destructor has no GL work left for them.
void GpuRenderer::release() {
    if (saver_) {
        // Waits until all screenshots queued so far are written or have failed.
        saver_->finish();
    }
    scene_.reset();
    overlay_.reset();
    textures_.clear();
    tonemap_program_.reset();
    empty_vao_.reset();
    hdr_fbo_.reset();
    hdr_color_.reset();
    depth_.reset();
    display_fbo_.reset();
    display_color_.reset();
    initialised_ = false;
    // A frame is at least 1 by 1, so zero never matches and the next render sets everything up
    // again.
    frame_size_ = glm::ivec2(0);
}

}  // namespace engine::render
