// Frame time of the 3D renderer on a scene like the movement playground: about a hundred
// textured boxes on a floor, a shadowed 9000 lux sun, fog, a capsule, a translucent unlit pad,
// two hands of boxes on the overlay layer lit by a 5000 lux light, and a screen of text-sized
// overlay quads. Opens a window, runs warm-up frames, then prints the median, mean and 95th
// percentile of the frame time and of the render call, and saves a screenshot.
//
//   bench_render_scene [--frames N] [--screenshot PATH] [--eye X Y Z] [--look X Y Z]
//                      [--fog DENSITY]
//
// Run under Xvfb with Mesa's software rasteriser to measure what CI machines see:
//   xvfb-run -a -s "-screen 0 1280x720x24" env LIBGL_ALWAYS_SOFTWARE=1 bench_render_scene
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <string>
#include <string_view>
#include <vector>

#include "engine/app/app.hpp"
#include "engine/render/camera.hpp"
#include "engine/render/image.hpp"
#include "engine/render/material.hpp"
#include "engine/render/mesh.hpp"
#include "engine/render/overlay.hpp"
#include "engine/render/render_plugin.hpp"
#include "engine/render/screenshot.hpp"
#include "engine/render/transform.hpp"
#include "engine/window/window.hpp"

namespace {

using namespace engine;
using namespace engine::render;
using Clock = std::chrono::steady_clock;

struct Options {
    int frames = 300;
    std::string screenshot = "render_scene.png";
    glm::vec3 eye{90.0f, 1.6f, 96.0f};
    glm::vec3 look{90.0f, 1.2f, 80.0f};
    float fog = 0.006f;  // the playground's; raid maps use 0.032
};

bool parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const auto need = [&](int n) { return i + n < argc; };
        if (arg == "--frames" && need(1)) {
            o.frames = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--screenshot" && need(1)) {
            o.screenshot = argv[++i];
        } else if (arg == "--fog" && need(1)) {
            o.fog = std::strtof(argv[++i], nullptr);
        } else if ((arg == "--eye" || arg == "--look") && need(3)) {
            glm::vec3& v = arg == "--eye" ? o.eye : o.look;
            for (int k = 0; k < 3; ++k) {
                v[k] = std::strtof(argv[++i], nullptr);
            }
        } else {
            std::fprintf(stderr, "unknown or incomplete option: %s\n", argv[i]);
            return false;
        }
    }
    return true;
}

Image grid_image() {
    Image image{.width = 128, .height = 128};
    image.sampler.address = AddressMode::Repeat;
    for (std::uint32_t r = 0; r < 128; ++r) {
        for (std::uint32_t c = 0; c < 128; ++c) {
            std::uint8_t v = 255;
            if (r % 64 < 2 || c % 64 < 2) {
                v = 150;
            } else if ((r / 64 + c / 64) % 2 == 1) {
                v = 205;
            }
            image.pixels.insert(image.pixels.end(), {v, v, v, 255});
        }
    }
    return image;
}

// One texture repeat per 2 m on every face, whatever the box's size.
Mesh grid_box(glm::vec3 size) {
    Mesh mesh = Mesh::cuboid(size * 0.5f);
    for (std::size_t i = 0; i < mesh.positions.size(); ++i) {
        const glm::vec3 p = mesh.positions[i];
        const glm::vec3 n = mesh.normals[i];
        if (std::abs(n.x) > 0.5f) {
            mesh.uvs[i] = {p.z * 0.5f, p.y * 0.5f};
        } else if (std::abs(n.y) > 0.5f) {
            mesh.uvs[i] = {p.x * 0.5f, p.z * 0.5f};
        } else {
            mesh.uvs[i] = {p.x * 0.5f, p.y * 0.5f};
        }
    }
    return mesh;
}

struct Course {
    ecs::World& world;
    Handle<Image> grid;
    std::vector<Handle<StandardMaterial>> kinds;

    void box(int kind, float x, float z, float base_y, glm::vec3 size, float angle_degrees = 0) {
        auto& meshes = *world.resource_mut<Assets<Mesh>>();
        Transform t = Transform::from_translation({x + 90.0f, base_y + size.y * 0.5f, z + 90.0f});
        t.rotation = glm::angleAxis(glm::radians(angle_degrees), glm::vec3(1, 0, 0));
        world.spawn_with(Mesh3d{meshes.add(grid_box(size))},
                         MeshMaterial3d{kinds[static_cast<std::size_t>(kind - 9)]}, t);
    }
};

void build_course(ecs::World& w) {
    auto& materials = *w.resource_mut<Assets<StandardMaterial>>();
    Course course{w, w.resource_mut<Assets<Image>>()->add(grid_image()), {}};
    const std::array<glm::vec3, 9> colors{{{0.55f, 0.58f, 0.56f},
                                           {0.95f, 0.60f, 0.30f},
                                           {0.45f, 0.60f, 0.85f},
                                           {0.55f, 0.80f, 0.45f},
                                           {0.85f, 0.75f, 0.40f},
                                           {0.80f, 0.45f, 0.75f},
                                           {0.60f, 0.50f, 0.45f},
                                           {0.90f, 0.90f, 0.90f},
                                           {0.40f, 0.75f, 0.75f}}};
    for (const glm::vec3 c : colors) {
        course.kinds.push_back(materials.add(StandardMaterial{
            .base_color = Color::srgb(c.r, c.g, c.b),
            .base_color_texture = course.grid,
            .perceptual_roughness = 0.85f,
        }));
    }
    course.box(9, 0, 0, -1, {180, 1, 180});
    for (int i = 0; i < 7; ++i) {
        course.box(10, -12.0f + 4.0f * i, -6, 0, {2, 0.5f + 0.3f * i, 2});
    }
    const float walls[5] = {2.5f, 3.5f, 4.5f, 5.5f, 7.0f};
    for (int i = 0; i < 5; ++i) {
        course.box(11, -12.0f + 6.0f * i, -18, 0, {3, walls[i], 2});
    }
    for (int i = 0; i < 4; ++i) {
        const float theta = glm::radians(10.0f * static_cast<float>(i + 1));
        const float x = -24.0f - 6.0f * i;
        course.box(12, x, 4 * (1 - std::cos(theta)) - 0.25f * std::sin(theta),
                   4 * std::sin(theta) - 0.25f * std::cos(theta) - 0.25f, {4, 0.5f, 8},
                   glm::degrees(theta));
        course.box(12, x, 2 - 8 * std::cos(theta), 0, {4, 8 * std::sin(theta), 4});
    }
    course.box(14, -30, 13.5f, 0, {3, 0.75f, 2});
    for (const float z : {16, 21, 27, 34, 42, 51, 61, 72}) {
        course.box(14, -30, z, 0, {3, 1.5f, 3});
    }
    for (int i = 0; i < 32; ++i) {
        course.box(13, 30, -27.2f - 0.4f * i, 0, {4, 0.25f * (i + 1), 0.4f});
    }
    course.box(13, 30, -45, 0, {6, 8, 10});
    for (int i = 0; i < 8; ++i) {
        course.box(16, i % 2 == 0 ? 16.0f : 19.0f, 2.0f - 4.0f * i, 0, {0.8f, 3, 0.8f});
    }
    course.box(17, 18, 22, 0, {1, 9, 8});
    course.box(17, 22.5f, 22, 0, {1, 9, 8});
    course.box(15, -2.5f, 24, 0, {1, 1.3f, 14});
    course.box(15, 2.5f, 24, 0, {1, 1.3f, 14});
    course.box(15, 0, 24, 1.3f, {6, 0.4f, 14});
    // Crates scattered around the start, to bring the count to about a hundred.
    for (int i = 0; i < 20; ++i) {
        const float a = static_cast<float>(i) * 2.4f;
        course.box(9 + i % 9, 8.0f * std::cos(a) * (1 + i % 3), 6.0f + 5.0f * std::sin(a), 0,
                   {1.2f, 0.6f + 0.2f * static_cast<float>(i % 4), 1.2f}, 0);
    }
}

void build_scene(ecs::World& w, float fog_density) {
    w.insert_resource(ClearColor{Color::srgb(0.34f, 0.39f, 0.37f)});
    w.insert_resource(AmbientLight{Color::srgb(0.66f, 0.76f, 0.74f), 600.0f});
    build_course(w);

    auto& meshes = *w.resource_mut<Assets<Mesh>>();
    auto& materials = *w.resource_mut<Assets<StandardMaterial>>();
    // A remote body and the exit pad.
    w.spawn_with(
        Mesh3d{meshes.add(Mesh::capsule(0.35f, 0.5f))},
        MeshMaterial3d{materials.add(StandardMaterial{
            .base_color = Color::srgb(0.25f, 0.45f, 0.85f), .perceptual_roughness = 0.6f})},
        Transform::from_translation({92.0f, 0.85f, 88.0f}));
    w.spawn_with(Mesh3d{meshes.add(Mesh::cuboid({1.5f, 1.25f, 1.5f}))},
                 MeshMaterial3d{materials.add(
                     StandardMaterial{.base_color = Color::srgb(0.49f, 1.0f, 0.61f, 0.35f),
                                      .emissive = Color::linear_rgb(0.2f, 0.8f, 0.3f),
                                      .alpha_mode = AlphaMode::Blend,
                                      .unlit = true})},
                 Transform::from_translation({98.0f, 1.25f, 88.0f}));

    Transform sun = Transform::from_translation({120.0f, 60.0f, 110.0f});
    w.spawn_with(DirectionalLight{.illuminance = 9000.0f, .shadows = true},
                 sun.looking_at({90.0f, 0.0f, 90.0f}, {0, 1, 0}));

    const ecs::Entity camera = w.spawn_with(
        Camera{}, Projection{PerspectiveProjection{1.3089969f, 0.05f, 1000.0f}},
        DistanceFog{.color = Color::srgb(0.34f, 0.39f, 0.37f), .falloff = {fog_density}},
        Transform{});
    const ecs::Entity overlay =
        w.spawn_with(Camera{.order = 1, .clear = ClearMode::None},
                     Projection{PerspectiveProjection{1.1868238f, 0.01f, 1000.0f}},
                     RenderLayers::layer(1), Transform{});
    w.set_parent(overlay, camera);
    Transform light;
    light.rotation = Transform::looking_to({0.4f, -1.0f, -0.6f}, {0, 1, 0});
    const ecs::Entity overlay_light =
        w.spawn_with(DirectionalLight{.illuminance = 5000.0f}, RenderLayers::layer(1), light);
    w.set_parent(overlay_light, camera);

    struct Part {
        glm::vec3 size;
        glm::vec3 at;  // x is multiplied by the hand's side
        float pitch;
        int material;
    };
    const Part parts[5] = {{{0.042f, 0.092f, 0.095f}, {0, 0, -0.052f}, 0, 0},
                           {{0.036f, 0.082f, 0.085f}, {0, -0.01f, -0.135f}, -0.3f, 0},
                           {{0.03f, 0.03f, 0.07f}, {-0.02f, 0.046f, -0.07f}, 0.35f, 0},
                           {{0.06f, 0.075f, 0.05f}, {0, 0, 0.015f}, 0, 1},
                           {{0.085f, 0.09f, 0.4f}, {0, -0.004f, 0.235f}, 0, 2}};
    const Handle<StandardMaterial> hand_materials[3] = {
        materials.add(
            {.base_color = Color::srgb(0.34f, 0.32f, 0.29f), .perceptual_roughness = 0.8f}),
        materials.add(
            {.base_color = Color::srgb(0.12f, 0.12f, 0.11f), .perceptual_roughness = 0.8f}),
        materials.add(
            {.base_color = Color::srgb(0.40f, 0.45f, 0.31f), .perceptual_roughness = 0.8f})};
    for (const float side : {1.0f, -1.0f}) {
        Transform hand = Transform::from_translation({0.2f * side, -0.21f, -0.3f});
        hand.rotation = glm::angleAxis(0.1f * side, glm::vec3(0, 1, 0)) *
                        glm::angleAxis(0.1f, glm::vec3(1, 0, 0)) *
                        glm::angleAxis(0.95f * side, glm::vec3(0, 0, 1));
        const ecs::Entity h = w.spawn_with(hand);
        w.set_parent(h, overlay);
        for (const Part& p : parts) {
            Transform t = Transform::from_translation({p.at.x * side, p.at.y, p.at.z});
            t.rotation = glm::angleAxis(p.pitch, glm::vec3(1, 0, 0));
            const ecs::Entity part =
                w.spawn_with(Mesh3d{meshes.add(Mesh::cuboid(p.size * 0.5f))},
                             MeshMaterial3d{hand_materials[p.material]}, t, RenderLayers::layer(1));
            w.set_parent(part, h);
        }
    }
}

// Three text-like blocks of glyph-sized quads: the load of the playground read-outs.
void fill_overlay(ecs::World& w) {
    auto& list = *w.resource_mut<OverlayDrawList>();
    list.quads.clear();
    const auto block = [&](glm::vec2 at, float size, int columns, int rows, Color color) {
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < columns; ++c) {
                if ((c * 7 + r * 3) % 6 == 0) {
                    continue;
                }
                const glm::vec2 min = at + glm::vec2(c * size * 0.6f, r * size * 1.2f);
                list.quads.push_back(OverlayQuad{
                    .rect = {min, min + glm::vec2(size * 0.5f, size * 0.8f)}, .color = color});
            }
        }
    };
    block({16, 12}, 34, 10, 1, Color::srgb(0.85f, 0.50f, 0.17f));
    block({16, 56}, 16, 40, 3, Color::srgb(0.88f, 0.90f, 0.86f));
    block({900, 12}, 14, 42, 12, Color::srgb(0.60f, 0.64f, 0.60f));
}

double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    const auto i = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
    return v[i];
}

void report(const char* what, const std::vector<double>& ms) {
    double sum = 0;
    for (const double m : ms) {
        sum += m;
    }
    std::printf("%-7s median %6.2f ms   mean %6.2f ms   p95 %6.2f ms   (%zu frames)\n", what,
                percentile(ms, 0.5), sum / static_cast<double>(ms.size()), percentile(ms, 0.95),
                ms.size());
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parse(argc, argv, options)) {
        return 2;
    }
    app::App app;
    app.add_plugin(window::WindowPlugin{.title = "render scene", .logical_size = {1280, 720}});
    app.add_plugin(RenderPlugin{});
    build_scene(app.world(), options.fog);
    const auto camera = app.world().single<Camera, DistanceFog>();
    *app.world().get<Transform>(*camera) =
        Transform::from_translation(options.eye).looking_at(options.look, {0, 1, 0});

    // Time the renderer's own call as well as the whole frame.
    auto render_ms = std::make_shared<std::vector<double>>();
    auto hook = *app.world().resource<window::RenderHook>();
    app.world().insert_resource(window::RenderHook{
        [hook, render_ms](ecs::World& world, const window::RenderTarget& target) {
            const auto start = Clock::now();
            hook.render(world, target);
            render_ms->push_back(
                std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        },
        hook.release});

    constexpr int warm_up = 20;
    auto frame_ms = std::make_shared<std::vector<double>>();
    app.add_systems(app::Stage::Update, [frame_ms, options, frame = 0,
                                         last = Clock::now()](app::SystemContext& ctx) mutable {
        const auto now = Clock::now();
        if (frame > warm_up) {
            frame_ms->push_back(std::chrono::duration<double, std::milli>(now - last).count());
        }
        last = now;
        ++frame;
        fill_overlay(ctx.world);
        if (frame == warm_up + options.frames) {
            ctx.commands.spawn(ScreenshotRequest{options.screenshot});
        } else if (frame == warm_up + options.frames + 1) {
            ctx.write(app::AppExit{});
        }
    });
    const int code = app.run();
    if (frame_ms->empty()) {
        std::fprintf(stderr, "no frames were drawn\n");
        return code != 0 ? code : 1;
    }
    render_ms->erase(
        render_ms->begin(),
        render_ms->begin() + std::min<std::ptrdiff_t>(warm_up + 1, std::ssize(*render_ms)));
    std::printf("1280x720, %zu mesh draws\n", app.world().count<Mesh3d>());
    report("frame", *frame_ms);
    report("render", *render_ms);
    std::printf("screenshot: %s\n", options.screenshot.c_str());
    return code;
}
