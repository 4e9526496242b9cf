// The 3D scene: meshes and lights gathered once per frame, the shadow map, and each camera's
// lit, shadowed and fogged draws into the HDR frame.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <optional>
#include <string>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/assert.hpp"
#include "engine/log/log.hpp"
#include "engine/render/material.hpp"
#include "engine/render/mesh.hpp"
#include "engine/scene/finite.hpp"
#include "engine/scene/transform.hpp"
#include "gpu_renderer.hpp"
#include "instances.hpp"
#include "mesh_data.hpp"
#include "renderer_shadows.hpp"
#include "scene_plan.hpp"
#include "scene_shaders.hpp"
#include "shader_snippets.hpp"
#include "shading.hpp"
#include "shadow_fit.hpp"

namespace engine::render {

using scene::finite_or;
using scene::GlobalTransform;

namespace {

// Display: the draw writes the finished display colour (tone-mapped, sRGB-encoded) instead of
// scene light into the HDR frame. FogGlow: the fog glows toward the lights. Each is a program of
// its own rather than a branch on a uniform, because a software rasteriser runs both sides of
// every branch.
enum Variant : unsigned {
    // The values are single bits, so a variant is their bitwise or: Shadows with Fog is 3, and
    // five flags give 32 combinations. A new flag has to double variant_count too, because it
    // sizes the program table.
    Shadows = 1,
    Fog = 2,
    Unlit = 4,
    Display = 8,
    FogGlow = 16,
    variant_count = 32
};

// A location stays at -1 when the linked program has no such active uniform, and OpenGL silently
// ignores uploads to -1. That lets draw send the same values to programs whose defines left some
// uniforms out.
struct SceneProgram {
    gl::Program program;
    GLint view_projection = -1;
    GLint camera_position = -1;
    GLint base_color = -1;
    GLint emissive = -1;
    GLint surface = -1;
    GLint ambient = -1;
    GLint light_direction = -1;
    GLint light_radiance = -1;
    GLint fog_color = -1;
    GLint fog_density = -1;
    GLint fog_scatter = -1;
    GLint fog_scatter_exponent = -1;
    GLint shadow_matrix = -1;
    GLint shadow_depth_offset = -1;
    GLint shadow_normal_offset = -1;
    GLint shadow_texel = -1;
    GLint shadow_eye = -1;
    GLint shadow_fade = -1;
    // What the program's uniforms hold already, so unchanged values are not sent again.
    std::uint64_t camera_serial = 0;
    // Both serials start at 0 while the counters they are compared with are raised before use, so
    // a freshly built program never matches and gets its uniforms on first use.
    std::uint64_t light_frame = 0;
    std::uint32_t light_mask = 0;
};

// Builds one variant by putting the same block of defines before both shader stages, so the two
// agree on what passes between them. light_count becomes a compile-time constant, which is why
// each count needs a program of its own.
SceneProgram make_scene_program(unsigned variant, std::size_t light_count) {
    // A loop of a known length is unrolled; one bounded by a uniform pays for its bookkeeping
    // on every fragment.
    std::string defines = "#define LIGHT_COUNT " + std::to_string(light_count) + "\n";
    if ((variant & Shadows) != 0) {
        defines += "#define SHADOWS\n";
    }
    if ((variant & Fog) != 0) {
        defines += "#define FOG\n";
    }
    if ((variant & Unlit) != 0) {
        defines += "#define UNLIT\n";
    }
    if ((variant & Display) != 0) {
        defines += "#define DISPLAY\n";
    }
    if ((variant & FogGlow) != 0) {
        defines += "#define FOG_GLOW\n";
    }

    SceneProgram p;
    p.program =
        gl::make_program("scene", defines + shaders::scene_vertex,
                         defines + shaders::filmic() + shaders::to_srgb + shaders::scene_fragment);
    const GLuint id = p.program.id();
    const auto at = [id](const char* name) { return glGetUniformLocation(id, name); };
    p.view_projection = at("u_view_projection");
    p.camera_position = at("u_camera_position");
    p.base_color = at("u_base_color");
    p.emissive = at("u_emissive");
    p.surface = at("u_surface");
    p.ambient = at("u_ambient");
    p.light_direction = at("u_light_direction");
    p.light_radiance = at("u_light_radiance");
    p.fog_color = at("u_fog_color");
    p.fog_density = at("u_fog_density");
    p.fog_scatter = at("u_fog_scatter");
    p.fog_scatter_exponent = at("u_fog_scatter_exponent");
    p.shadow_matrix = at("u_shadow_matrix");
    p.shadow_depth_offset = at("u_shadow_depth_offset");
    p.shadow_normal_offset = at("u_shadow_normal_offset");
    p.shadow_texel = at("u_shadow_texel");
    p.shadow_eye = at("u_shadow_eye");
    p.shadow_fade = at("u_shadow_fade");
    // glUniform1i writes to the program in use, hence the call first. Samplers keep their unit for
    // the program's life: the base texture reads unit 0 and the shadow map unit 1, the units draw
    // binds them to.
    glUseProgram(id);
    glUniform1i(at("u_base_texture"), 0);
    glUniform1i(at("u_shadow_map"), 1);
    return p;
}

struct GpuLevel {
    gl::VertexArray vertex_array;
    gl::Buffer vertices;
    gl::Buffer indices;
    GLsizei index_count = 0;
};

// levels holds one entry more than errors: levels[0] is the full mesh and levels[i] has the error
// errors[i - 1]. The errors rise strictly, which detail_level needs because it stops at the first
// one that is too large.
struct GpuMesh {
    std::vector<GpuLevel> levels;  // the mesh itself, then its coarser versions
    std::vector<float> errors;     // of the coarser versions
    Aabb bounds;
};

// The first upload creates the objects and records the vertex layout; later ones only replace the
// buffer contents. The object names stay the same then, so the recorded layout still applies.
void upload_level(GpuLevel& gpu, const MeshData& data) {
    if (gpu.vertex_array.id() == 0) {
        gpu.vertex_array = gl::make_vertex_array();
        gpu.vertices = gl::make_buffer();
        gpu.indices = gl::make_buffer();
        glBindVertexArray(gpu.vertex_array.id());
        glBindBuffer(GL_ARRAY_BUFFER, gpu.vertices.id());
        // The element buffer binding is stored in the vertex array object, unlike the
        // GL_ARRAY_BUFFER binding. So the reuse branch rebinds only the vertex buffer by hand and
        // gets the index buffer with the vertex array.
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, gpu.indices.id());
        const auto stride = static_cast<GLsizei>(sizeof(Vertex));
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride,
                              gl::buffer_offset(offsetof(Vertex, position)));
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride,
                              gl::buffer_offset(offsetof(Vertex, normal)));
        glEnableVertexAttribArray(2);
        glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride,
                              gl::buffer_offset(offsetof(Vertex, uv)));
        enable_instance_attributes();
    } else {
        glBindVertexArray(gpu.vertex_array.id());
        glBindBuffer(GL_ARRAY_BUFFER, gpu.vertices.id());
    }
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.vertices.size() * sizeof(Vertex)),
                 data.vertices.data(), GL_STATIC_DRAW);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                 static_cast<GLsizeiptr>(data.indices.size() * sizeof(std::uint32_t)),
                 data.indices.data(), GL_STATIC_DRAW);
    // Unbinding keeps a later element buffer bind from changing this mesh's vertex array.
    glBindVertexArray(0);
    gpu.index_count = static_cast<GLsizei>(data.indices.size());
}

// Also runs for a mesh uploaded before: resize(1) keeps the full mesh's buffers for reuse and
// drops the old coarser levels, which are then built anew.
bool upload_mesh(GpuMesh& gpu, const Mesh& mesh) {
    MeshData data = build_mesh_data(mesh);
    gpu.bounds = data.bounds;
    gpu.levels.resize(1);
    gpu.errors.clear();
    upload_level(gpu.levels[0], data);
    for (const Mesh::Coarser& coarser : mesh.coarser) {
        // Only ever coarser, and only a version that still draws something.
        const float last = gpu.errors.empty() ? 0.0f : gpu.errors.back();
        // The negated comparison rejects NaN as well as an error that does not grow. Errors of
        // 0.01, 0.05 and 0.03 keep the first two and skip the third; an error of 0 is skipped
        // because last starts at 0.
        if (!(coarser.error > last) || !std::isfinite(coarser.error)) {
            continue;
        }
        data = build_mesh_data(coarser.mesh);
        if (data.indices.empty()) {
            continue;
        }
        // The error is stored only once the level is known to have indices, so errors and levels
        // stay in step.
        gpu.errors.push_back(coarser.error);
        upload_level(gpu.levels.emplace_back(), data);
    }
    return true;
}

// One mesh entity of this frame. What belongs to the entity is set in gather_drawables;
// vertex_array and index_count are rewritten by choose_levels for each pass and mean nothing
// before it.
struct Drawable {
    const GpuMesh* mesh = nullptr;
    float scale = 1.0f;  // the model matrix's largest stretch
    // Of the version of the mesh the current pass draws.
    GLuint vertex_array = 0;
    GLsizei index_count = 0;
    GLuint texture = 0;
    MaterialUniforms material;
    glm::mat4 model{1.0f};
    glm::mat3 normal{1.0f};
    bool mirrored = false;
    std::uint32_t lights = 0;  // bit i: lit by the frame's light i
};

// light points at the component in the world. It is read while begin_frame gathers lights and
// renders shadows, and is refilled on the next frame.
struct FrameLight {
    LightUniforms uniforms;
    RenderLayers layers;
    const DirectionalLight* light = nullptr;
};

// Per-frame shadow values shared by every program that receives shadows.
struct ShadowUniforms {
    // Takes world positions to shadow map coordinates, with x, y and depth all in 0 to 1.
    glm::mat4 matrix{1.0f};
    glm::vec3 depth_offset{0.0f};
    float normal_offset = 0.0f;
    float texel = 0.0f;
    glm::vec3 eye{0.0f};
    // x is the distance at which fading starts, y one over the length of the fade.
    glm::vec2 fade{0.0f};
};

// Gives the pixels one metre covers, at a distance of one metre for a perspective camera and at
// any distance for an orthographic one. Clip space is 2 units wide, hence the half: a 90 degree
// vertical field of view has projection[1][1] = 1, so 1080 rows give 540 pixels per metre.
DetailView detail_view(const CameraView& camera) {
    // A pixel spans the same in both directions unless the projection stretches the picture;
    // then the finer direction counts.
    const float pixels_per_metre =
        0.5f * std::max(std::abs(camera.projection[0][0]) * static_cast<float>(camera.viewport.x),
                        std::abs(camera.projection[1][1]) * static_cast<float>(camera.viewport.y));
    // projection[2][3] is what puts view depth into w: -1 in a glm perspective matrix, 0 in an
    // orthographic one.
    return DetailView{camera.position, pixels_per_metre, camera.projection[2][3] != 0.0f};
}

// The clamp follows the replacement of non-finite values, so a negative bias becomes 0 and a huge
// one 100.
float bias_or(float value, float fallback) {
    return std::clamp(finite_or(value, fallback), 0.0f, 100.0f);
}

}  // namespace

// Everything kept between frames, mostly vectors reused for their capacity. drawables, keys,
// batch_keys and shadow_keys run in parallel: one index names the same entity in all four, and
// order, plans and instance_order hold such indices.
struct ScenePass::State {
    // By variant, then by the number of lights.
    std::array<std::optional<SceneProgram>, variant_count*(max_lights + 1)> programs;
    gl::Texture white;
    UploadCache<Mesh, GpuMesh> meshes;
    std::vector<Drawable> drawables;
    std::vector<DrawKey> keys;
    std::vector<BatchKey> batch_keys;
    std::vector<BatchKey> shadow_keys;  // casters batch by mesh and winding alone
    // The drawables of the pass at hand. choose_levels and batch read it, so it must be filled
    // before either runs.
    std::vector<std::uint32_t> order;
    std::vector<std::vector<std::uint32_t>> plans;  // what each camera draws, in order
    bool blends = false;  // some camera draws a blended surface this frame
    std::vector<std::uint32_t> instance_order;
    std::vector<Batch> batches;
    // Parallel to instance_order, so a batch's first and count address both.
    std::vector<Instance> instances;
    InstanceBuffer instance_buffer;
    std::vector<FrameLight> lights;
    std::vector<RenderLayers> light_layers;
    std::vector<ShadowMap::Caster> casters;
    ShadowSettings shadow_settings;
    std::optional<ShadowMap> shadow_map;
    std::optional<ShadowUniforms> shadow;  // set when light 0 casts shadows this frame
    glm::vec3 ambient{0.0f};
    std::uint64_t frame_serial = 0;
    std::uint64_t mesh_uploads = 0;  // meshes uploaded so far, for what the shadow map holds
    std::uint64_t camera_serial = 0;
    bool warned_lights = false;

    // Builds a program the first time its combination is drawn. light_count may be at most
    // max_lights, or the index would run into the next variant's slots; gather_lights ensures this
    // by trimming the lights. The array never moves its elements, so draw may keep and compare
    // addresses of the programs.
    SceneProgram& program(unsigned variant, std::size_t light_count) {
        auto& slot = programs[variant * (max_lights + 1) + light_count];
        if (!slot) {
            slot.emplace(make_scene_program(variant, light_count));
        }
        return *slot;
    }

    void gather_lights(ecs::World& world);
    void gather_drawables(ecs::World& world, TextureCache& textures);
    void render_shadows(std::span<const CameraView> cameras);
    // Picks the version of each mesh in `order` that `view` needs and keys batches by it.
    void choose_levels(const DetailView& view, std::span<BatchKey> batch_by);
    // Groups `order` into batches by `batch_by` and fills the instance data in batch order.
    void batch(std::span<const BatchKey> batch_by);
};

// Writes the choice into the drawables themselves, so each pass calls this and then batch before
// it draws; the next pass overwrites the result.
void ScenePass::State::choose_levels(const DetailView& view, std::span<BatchKey> batch_by) {
    for (const std::uint32_t index : order) {
        Drawable& d = drawables[index];
        // detail_level returns at most errors.size(), which is the index of the last level.
        const GpuLevel& level =
            d.mesh->levels[detail_level(d.mesh->errors, d.scale, keys[index].bounds, view)];
        d.vertex_array = level.vertex_array.id();
        d.index_count = level.index_count;
        // Each level has its own vertex array, so its name separates both meshes and levels: two
        // copies of a mesh at different detail do not share a batch.
        batch_by[index].mesh = d.vertex_array;
    }
}

void ScenePass::State::batch(std::span<const BatchKey> batch_by) {
    plan_batches(order, batch_by, instance_order, batches);
    instances.clear();
    for (const std::uint32_t index : instance_order) {
        instances.push_back(Instance{drawables[index].model, drawables[index].normal});
    }
}

// Rebuilds the frame's lights. Position in the list is the light's bit in every mask, so the list
// must be final before gather_drawables computes any.
void ScenePass::State::gather_lights(ecs::World& world) {
    lights.clear();
    for (auto [e, light, global] : world.view<DirectionalLight, GlobalTransform>()) {
        if (const auto packed = pack_light(light, global.matrix)) {
            const auto* layers = world.get<RenderLayers>(e);
            lights.push_back(
                FrameLight{*packed, layers != nullptr ? *layers : RenderLayers{}, &light});
        }
    }
    // The one shadow map goes to the first light that asks for it, placed first so the shader
    // knows which light to test.
    const auto shadowed = std::find_if(lights.begin(), lights.end(),
                                       [](const FrameLight& l) { return l.light->shadows; });
    if (shadowed != lights.end()) {
        // The rotation moves one light and keeps the others in order: A, B, C with C casting
        // becomes C, A, B. It comes before the list is cut to max_lights, so a shadowing light
        // found late is not the one dropped.
        std::rotate(lights.begin(), shadowed, shadowed + 1);
    }
    if (lights.size() > max_lights) {
        // Warns once per ScenePass rather than on every frame.
        if (!warned_lights) {
            warned_lights = true;
            engine::log::logger(log_target)
                ->warn("{} directional lights; only the first {} are used", lights.size(),
                       max_lights);
        }
        lights.resize(max_lights);
    }
    // Copied out after sorting and trimming, so that light_mask gets a plain span whose index i is
    // lights[i].
    light_layers.clear();
    for (const FrameLight& l : lights) {
        light_layers.push_back(l.layers);
    }
}

// Collects what could be drawn by any camera or cast a shadow; visibility is decided later for
// each pass. Entities without a usable material, transform, mesh or bounds are left out, and the
// four parallel vectors are pushed together only after the last of these checks.
void ScenePass::State::gather_drawables(ecs::World& world, TextureCache& textures) {
    drawables.clear();
    keys.clear();
    batch_keys.clear();
    shadow_keys.clear();
    const auto& mesh_store = world.required_resource<draw::Assets<Mesh>>();
    const auto& materials = world.required_resource<draw::Assets<StandardMaterial>>();
    const auto& images = world.required_resource<draw::Assets<draw::Image>>();
    meshes.sweep(mesh_store);
    for (auto [e, mesh3d, material3d, global] :
         world.view<Mesh3d, MeshMaterial3d, GlobalTransform>()) {
        const StandardMaterial* material = materials.get(material3d.material);
        if (material == nullptr || !is_finite(global.matrix)) {
            continue;
        }
        const GpuMesh* gpu =
            meshes.get(mesh_store, mesh3d.mesh, [this](GpuMesh& out, const Mesh& mesh) {
                // A changed mesh is uploaded into the same vertex array, so the name alone would
                // not tell the shadow map that its contents differ; this count does.
                ++mesh_uploads;
                return upload_mesh(out, mesh);
            });
        if (gpu == nullptr || gpu->levels.front().index_count == 0) {
            continue;
        }
        const Aabb bounds = transform_aabb(gpu->bounds, global.matrix);
        if (!is_drawable(bounds)) {
            continue;
        }
        const auto* layers = world.get<RenderLayers>(e);
        const RenderLayers on = layers != nullptr ? *layers : RenderLayers{};
        // Materials without a texture, or whose texture is not available, sample a white texel, so
        // no shader variant without a texture is needed.
        GLuint texture = white.id();
        if (material->base_color_texture) {
            if (const GLuint t = textures.get(images, *material->base_color_texture); t != 0) {
                texture = t;
            }
        }
        Drawable d;
        d.mesh = gpu;
        // The columns are the images of the model's axes, so their lengths are its scales: (1, 3,
        // 2) gives 3. detail_level multiplies a level's error by this, so the most stretched axis
        // decides.
        d.scale = std::max({glm::length(glm::vec3(global.matrix[0])),
                            glm::length(glm::vec3(global.matrix[1])),
                            glm::length(glm::vec3(global.matrix[2]))});
        d.texture = texture;
        d.material = pack_material(*material);
        d.model = global.matrix;
        d.normal = normal_matrix(global.matrix);
        d.mirrored = is_mirroring(global.matrix);
        d.lights = light_mask(light_layers, on);
        drawables.push_back(d);
        keys.push_back(DrawKey{on, d.material.blended, bounds});
        // The mesh part of the keys is the version each pass picks.
        const BatchKey shadow_key{.mirrored = d.mirrored};
        shadow_keys.push_back(shadow_key);
        BatchKey key = shadow_key;
        // The shift binds tighter than the or, so the generation fills the high 32 bits and the
        // index the low ones. Generation 2 with index 5 gives 0x200000005, and no two handles
        // share a key.
        key.material =
            std::uint64_t{material3d.material.generation} << 32 | material3d.material.index;
        key.lights = d.lights;
        key.blended = d.material.blended;
        batch_keys.push_back(key);
    }
}

// Draws the map for light 0 and fills shadow for the camera passes. Each early return leaves
// shadow empty, and draw then picks programs without shadows.
void ScenePass::State::render_shadows(std::span<const CameraView> cameras) {
    shadow.reset();
    // Checking the first light is enough, because gather_lights puts a shadowing one there if
    // there is any.
    if (lights.empty() || !lights.front().light->shadows) {
        return;
    }
    const FrameLight& light = lights.front();
    // The map follows the first camera, in drawing order, that sees what the light lights.
    const auto followed = std::find_if(cameras.begin(), cameras.end(), [&](const CameraView& c) {
        return c.layers.intersects(light.layers);
    });
    if (followed == cameras.end()) {
        return;
    }
    const auto fit = fit_shadow_frustum(followed->world, followed->projection,
                                        light.uniforms.direction, shadow_settings);
    if (!fit) {
        return;
    }
    const DirectionalLight defaults;
    // Counted in texels of the map: it joins the texel margin of the outline below and is
    // multiplied by the texel's size for the shader.
    const float normal_bias = bias_or(light.light->shadow_normal_bias, defaults.shadow_normal_bias);
    // With one camera reading the map, only the part its receivers read is drawn: they look up
    // the map at most the normal offset plus the filter's reach (1.5 texels) away from where
    // they stand; one texel more covers rounding.
    std::optional<ShadowOutline> outline;
    const auto readers = std::count_if(cameras.begin(), cameras.end(), [&](const CameraView& c) {
        return c.layers.intersects(light.layers);
    });
    // The outline covers only the followed camera's receivers. With a second reader it would cut
    // away casters that one needs, so the whole map is drawn instead.
    if (readers == 1) {
        // Clip space is 2 wide, so a map of 2048 texels has 2 / 2048 per texel. The 2.5 below is
        // the filter's 1.5 plus 1 for rounding; a normal bias of 1 makes the margin 3.5 texels.
        const float texel_clip = 2.0f / static_cast<float>(shadow_settings.resolution);
        outline = shadow_outline(followed->world, followed->projection, fit->view_projection,
                                 shadow_settings.distance, (normal_bias + 2.5f) * texel_clip);
    }
    const Frustum frustum = frustum_from(fit->view_projection);
    order.clear();
    for (std::uint32_t i = 0; i < drawables.size(); ++i) {
        // Bit 0 stands for the light being drawn. Blended surfaces cast no shadow.
        if (keys[i].blended || (drawables[i].lights & 1u) == 0 ||
            !intersects(frustum, keys[i].bounds)) {
            continue;
        }
        if (outline) {
            // transform_aabb does not divide by w, so this relies on the light's projection being
            // orthographic, as parallel light calls for. The box is then in clip coordinates, the
            // same as the outline.
            const Aabb in_map = transform_aabb(keys[i].bounds, fit->view_projection);
            if (!outline->touches(glm::vec2(in_map.min), glm::vec2(in_map.max))) {
                continue;
            }
        }
        order.push_back(i);
    }
    // A shadow shows no detail finer than half a texel of the map, nor finer than the camera
    // it serves can see where the caster stands.
    DetailView shadow_view = detail_view(*followed);
    // Raises the tolerance to at least half a texel, so casters near the camera may still use a
    // coarser level when the map could not show the difference.
    shadow_view.unseen = 0.5f * fit->texel_size;
    choose_levels(shadow_view, shadow_keys);
    batch(shadow_keys);
    casters.clear();
    // All members of a batch share a key, hence the level and the winding, so the first stands for
    // the rest. The values are copied into the caster because the camera passes will overwrite the
    // drawable's.
    for (const Batch& b : batches) {
        const Drawable& d = drawables[instance_order[b.first]];
        casters.push_back(ShadowMap::Caster{d.vertex_array, d.index_count, d.mirrored, b});
    }
    if (!shadow_map) {
        shadow_map.emplace(shadow_settings.resolution);
    }
    shadow_map->render(fit->view_projection, outline, mesh_uploads, instances, casters);

    ShadowUniforms u;
    // Read from the right: halve, then add one half, which takes -1, 0 and 1 to 0, 0.5 and 1 on
    // each axis.
    const glm::mat4 to_texture = glm::translate(glm::mat4(1.0f), glm::vec3(0.5f)) *
                                 glm::scale(glm::mat4(1.0f), glm::vec3(0.5f));
    u.matrix = to_texture * fit->view_projection;
    u.depth_offset = light.uniforms.direction *
                     bias_or(light.light->shadow_depth_bias, defaults.shadow_depth_bias);
    // Turns texels into world units: a bias of 1.5 with texels of 0.02 offsets by 0.03.
    u.normal_offset = normal_bias * fit->texel_size;
    u.texel = 1.0f / static_cast<float>(shadow_settings.resolution);
    u.eye = glm::vec3(followed->world[3]);
    const float fade_length = shadow_settings.distance * shadow_settings.fade;
    // With a distance of 100 and a fade of 0.1 the length is 10, so this holds 90 and 0.1: a
    // distance of 95 less 90, times 0.1, is halfway through the fade.
    u.fade = glm::vec2(shadow_settings.distance - fade_length, 1.0f / fade_length);
    shadow = u;
}

ScenePass::ScenePass() : state_(std::make_unique<State>()) {
    state_->white = gl::make_texture();
    const std::uint8_t white[4] = {255, 255, 255, 255};
    glBindTexture(GL_TEXTURE_2D, state_->white.id());
    glTexImage2D(GL_TEXTURE_2D, 0, GL_SRGB8_ALPHA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
    // The default minifying filter reads mipmaps, and this texture has just one level; with that
    // filter it would count as incomplete and not sample white.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
}

// Defined here because unique_ptr needs the complete State to delete it.
ScenePass::~ScenePass() = default;

// Runs once per frame before any draw. The order matters: drawables take their light masks from
// the gathered lights, and the shadow pass needs both. The cameras' plans come last, and each
// keeps its position in cameras as the index draw expects.
void ScenePass::begin_frame(ecs::World& world, std::span<const CameraView> cameras,
                            TextureCache& textures) {
    State& s = *state_;
    ++s.frame_serial;
    s.ambient = ambient_radiance(world.required_resource<AmbientLight>());
    s.gather_lights(world);
    s.gather_drawables(world, textures);
    s.render_shadows(cameras);
    s.plans.resize(cameras.size());
    s.blends = false;
    for (std::size_t i = 0; i < cameras.size(); ++i) {
        const CameraView& camera = cameras[i];
        plan_draws(s.keys, camera.layers, frustum_from(camera.projection * camera.view),
                   camera.position, s.plans[i]);
        // Blended surfaces come last in a plan.
        s.blends = s.blends || (!s.plans[i].empty() && s.keys[s.plans[i].back()].blended);
    }
}

// Answers for the cameras of the latest begin_frame. Blending mixes with what the target holds, so
// a frame with blended surfaces has to hold scene light rather than encoded display colour.
bool ScenePass::needs_hdr() const {
    return state_->blends;
}

// Draws one camera's plan: levels, batches and instance data first, then one instanced call per
// batch with only the state that changed. It expects its target to be bound and leaves depth,
// blending, culling and winding at their defaults.
void ScenePass::draw(ecs::World& world, const CameraView& camera, std::size_t index,
                     SceneOutput output) {
    State& s = *state_;
    ENGINE_ASSERT(index < s.plans.size(),
                  "ScenePass::draw: a camera index begin_frame did not plan");
    const glm::mat4 view_projection = camera.projection * camera.view;
    // Takes the plan without copying and leaves the previous pass's order in its place, so each
    // index is good for one draw per begin_frame.
    s.order.swap(s.plans[index]);
    if (s.order.empty()) {
        return;
    }
    // A new serial makes every program resend its camera, fog and shadow values the first time
    // this camera uses it.
    ++s.camera_serial;
    std::optional<FogUniforms> fog;
    if (const auto* f = world.get<DistanceFog>(camera.entity)) {
        const FogUniforms packed = pack_fog(*f);
        // Fog with no density or no opacity would change nothing, so the cheaper programs without
        // fog are used.
        if (packed.density > 0.0f && packed.color.a > 0.0f) {
            fog = packed;
        }
    }

    gl::begin_opaque_depth_state();
    if (s.shadow) {
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, s.shadow_map->texture());
    }
    // Unit 0 must be active again before the loop, whose texture binds would otherwise replace the
    // shadow map on unit 1.
    glActiveTexture(GL_TEXTURE0);

    SceneProgram* current = nullptr;
    GLuint bound_texture = 0;
    bool mirrored = false;
    bool blending = false;
    std::array<glm::vec3, max_lights> directions{};
    std::array<glm::vec3, max_lights> radiances{};
    // Replaces the levels left by the shadow pass or the previous camera with those this view
    // needs.
    s.choose_levels(detail_view(camera), s.batch_keys);
    s.batch(s.batch_keys);
    s.instance_buffer.upload(s.instances);
    for (const Batch& batch : s.batches) {
        const Drawable& d = s.drawables[s.instance_order[batch.first]];
        const MaterialUniforms& m = d.material;
        unsigned variant = 0;
        if (m.unlit) {
            variant |= Unlit;
        } else if (s.shadow && (d.lights & 1u) != 0) {
            variant |= Shadows;
        }
        if (fog) {
            variant |= fog->scatter.a > 0.0f ? Fog | FogGlow : Fog;
        }
        if (output == SceneOutput::Display) {
            variant |= Display;
        }
        // The program needs the number of lights, not which: masks 0b011 and 0b101 both use the
        // one for two lights and differ only in the uniforms sent.
        const auto light_count = static_cast<std::size_t>(std::popcount(d.lights));
        SceneProgram& p = s.program(variant, light_count);
        if (current != &p) {
            glUseProgram(p.program.id());
            current = &p;
        }
        // Uniform values belong to the program object and survive switching, so one upload per
        // program and camera is enough, however often the batches alternate.
        if (p.camera_serial != s.camera_serial) {
            p.camera_serial = s.camera_serial;
            glUniformMatrix4fv(p.view_projection, 1, GL_FALSE, &view_projection[0][0]);
            glUniform3fv(p.camera_position, 1, &camera.position[0]);
            glUniform3fv(p.ambient, 1, &s.ambient[0]);
            if (fog) {
                glUniform4fv(p.fog_color, 1, &fog->color[0]);
                glUniform1f(p.fog_density, fog->density);
                // A program is built for one variant, so the test comes out the same for every
                // batch that uses it.
                if ((variant & FogGlow) != 0) {
                    glUniform4fv(p.fog_scatter, 1, &fog->scatter[0]);
                    glUniform1f(p.fog_scatter_exponent, fog->scatter_exponent);
                }
            }
            if ((variant & Shadows) != 0) {
                const ShadowUniforms& u = *s.shadow;
                glUniformMatrix4fv(p.shadow_matrix, 1, GL_FALSE, &u.matrix[0][0]);
                glUniform3fv(p.shadow_depth_offset, 1, &u.depth_offset[0]);
                glUniform1f(p.shadow_normal_offset, u.normal_offset);
                glUniform1f(p.shadow_texel, u.texel);
                glUniform3fv(p.shadow_eye, 1, &u.eye[0]);
                glUniform2fv(p.shadow_fade, 1, &u.fade[0]);
            }
        }
        // Lights are the same for all cameras of a frame, so the frame serial is compared, not the
        // camera's. The mask is needed too, as one program serves different sets of the same size.
        if (p.light_frame != s.frame_serial || p.light_mask != d.lights) {
            p.light_frame = s.frame_serial;
            p.light_mask = d.lights;
            GLsizei count = 0;
            for (std::size_t i = 0; i < s.lights.size(); ++i) {
                // Packs the set lights without gaps: mask 0b101 puts light 0 in slot 0 and light 2
                // in slot 1. Light 0 comes first whenever it is set, so the shadowed light is in
                // slot 0.
                if ((d.lights & (1u << i)) != 0) {
                    directions[static_cast<std::size_t>(count)] = s.lights[i].uniforms.direction;
                    radiances[static_cast<std::size_t>(count)] = s.lights[i].uniforms.radiance;
                    ++count;
                }
            }
            if (count > 0) {
                glUniform3fv(p.light_direction, count, &directions[0][0]);
                glUniform3fv(p.light_radiance, count, &radiances[0][0]);
            }
        }
        glUniform4fv(p.base_color, 1, &m.base_color[0]);
        if (!m.unlit) {
            glUniform3fv(p.emissive, 1, &m.emissive[0]);
            glUniform3f(p.surface, m.perceptual_roughness, m.metallic, m.reflectance_f0);
        }
        // bound_texture starts at 0 and each drawable has a real texture, so the first batch binds
        // one.
        if (d.texture != bound_texture) {
            glBindTexture(GL_TEXTURE_2D, d.texture);
            bound_texture = d.texture;
        }
        // A mirroring transform reverses the triangles' winding on screen; without the switch
        // culling would remove the visible faces.
        if (d.mirrored != mirrored) {
            glFrontFace(d.mirrored ? GL_CW : GL_CCW);
            mirrored = d.mirrored;
        }
        if (m.blended && !blending) {
            // Blended surfaces come last, farthest first, and leave the depth buffer alone so
            // those behind them still show.
            glEnable(GL_BLEND);
            // Alpha has factors of its own so that coverage adds up: 0.5 drawn over 0.5 gives 0.5
            // + 0.5 * 0.5 = 0.75, where weighting it by itself would give 0.5.
            glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE,
                                GL_ONE_MINUS_SRC_ALPHA);
            glDepthMask(GL_FALSE);
            blending = true;
        }
        // Attribute pointers are part of the bound vertex array, so it must be bound before the
        // instance data is pointed at this batch's first entry.
        glBindVertexArray(d.vertex_array);
        s.instance_buffer.bind_from(batch.first);
        glDrawElementsInstanced(GL_TRIANGLES, d.index_count, GL_UNSIGNED_INT, nullptr,
                                static_cast<GLsizei>(batch.count));
    }
    glBindVertexArray(0);
    // glClear obeys the depth mask, so leaving it off would keep the next depth clear from
    // working.
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glFrontFace(GL_CCW);
    glDisable(GL_DEPTH_TEST);
}

}  // namespace engine::render
