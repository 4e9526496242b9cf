// The renderer in a real window with real OpenGL (Mesa's software rasteriser under Xvfb in CI):
// a small scene is drawn for a few frames and its screenshot is read back and checked pixel by
// pixel: the background shows the clear colour exactly, far geometry fades into it, shadows
// fall, the overlay layer is drawn, lit and fogged only by what belongs to it, and broken
// entities neither crash the renderer nor change the picture.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>

#include <glm/gtc/matrix_transform.hpp>

#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

#include "engine/app/app.hpp"
#include "engine/render/camera.hpp"
#include "engine/render/material.hpp"
#include "engine/render/mesh.hpp"
#include "engine/render/render_plugin.hpp"
#include "engine/render/screenshot.hpp"
#include "engine/scene/transform.hpp"
#include "engine/window/window.hpp"

using namespace engine;
using namespace engine::draw;
using namespace engine::render;
using engine::scene::GlobalTransform;
using engine::scene::Transform;

namespace {

constexpr int width = 320;
constexpr int height = 180;
constexpr float main_fov = glm::radians(60.0f);
constexpr float overlay_fov = glm::radians(40.0f);
const glm::vec3 eye{3.0f, 2.5f, 4.0f};
const glm::vec3 target{0.0f, 0.0f, -2.0f};
const Color background = Color::srgb(0.34f, 0.39f, 0.37f);
// Camera-local places of the overlay boxes: near, far inside the fog, and outside the
// overlay camera's narrower view though inside the main camera's.
const glm::vec3 overlay_near{0.4f, -0.2f, -1.5f};
const glm::vec3 overlay_far{-20.0f, 0.0f, -100.0f};
const glm::vec3 overlay_outside{-2.5f, 1.2f, -3.0f};
// A row of boxes sharing one mesh and one material, the middle one mirrored, floating so the
// camera sees each one's shadow beside it.
constexpr float row_half = 0.25f;
const glm::vec3 row[] = {{-1.5f, 1.0f, 2.0f}, {-2.0f, 1.0f, 1.0f}, {-2.5f, 1.0f, 0.0f}};

struct Picture {
    std::vector<std::uint8_t> rgba;
    [[nodiscard]] glm::ivec3 at(glm::ivec2 p) const {
        const auto i = (static_cast<std::size_t>(p.y) * width + static_cast<std::size_t>(p.x)) * 4;
        return {rgba[i], rgba[i + 1], rgba[i + 2]};
    }
};

glm::ivec3 srgb8(const Color& c) {
    return glm::ivec3(glm::round(glm::vec3(c.to_srgb()) * 255.0f));
}

// Where a world point lands in a camera's picture (rows from the top); both cameras share
// the main camera's placement.
glm::ivec2 pixel_of(glm::vec3 world, float fov = main_fov) {
    const glm::mat4 view = glm::lookAt(eye, target, glm::vec3(0, 1, 0));
    const glm::mat4 projection =
        glm::perspective(fov, float(width) / float(height), 0.05f, 1000.0f);
    const glm::vec4 clip = projection * view * glm::vec4(world, 1.0f);
    const glm::vec2 ndc = glm::vec2(clip) / clip.w;
    return {int((ndc.x * 0.5f + 0.5f) * width), int((0.5f - ndc.y * 0.5f) * height)};
}

// In front of the camera, in its own frame.
glm::vec3 ahead_of_camera(glm::vec3 local) {
    const Transform camera = Transform::from_translation(eye).looking_at(target, {0, 1, 0});
    return glm::vec3(camera.matrix() * glm::vec4(local, 1.0f));
}

const glm::vec3 far_away = ahead_of_camera({0.0f, 70.0f, -200.0f});

Handle<StandardMaterial> white(ecs::World& w) {
    return w.resource_mut<Assets<StandardMaterial>>()->add(
        StandardMaterial{.perceptual_roughness = 1.0f});
}

void spawn_box(ecs::World& w, glm::vec3 at, float half, Handle<StandardMaterial> material,
               RenderLayers layers = {}) {
    const auto mesh = w.resource_mut<Assets<Mesh>>()->add(Mesh::cuboid(glm::vec3(half)));
    w.spawn_with(Mesh3d{mesh}, MeshMaterial3d{material}, Transform::from_translation(at), layers);
}

void build_scene(ecs::World& w) {
    w.insert_resource(ClearColor{background});
    // No ambient light: a surface the sun does not reach is black, so which light reaches
    // what can be read off the picture.
    w.insert_resource(AmbientLight{Color::white(), 0.0f});
    const auto ground = w.resource_mut<Assets<Mesh>>()->add(Mesh::plane(40.0f));
    w.spawn_with(Mesh3d{ground}, MeshMaterial3d{white(w)}, Transform{});
    spawn_box(w, {0.0f, 0.5f, -2.0f}, 0.5f, white(w));
    const auto row_mesh = w.resource_mut<Assets<Mesh>>()->add(Mesh::cuboid(glm::vec3(row_half)));
    const auto row_material = white(w);
    for (const glm::vec3 at : row) {
        Transform t = Transform::from_translation(at);
        t.scale.x = at == row[1] ? -1.0f : 1.0f;
        w.spawn_with(Mesh3d{row_mesh}, MeshMaterial3d{row_material}, t);
    }
    // Far beyond the fog, in the sky and in both cameras' views: it must vanish into the
    // background, and the overlay camera must not draw it.
    spawn_box(w, far_away, 10.0f, white(w));
    // A white sun from +x at 45 degrees.
    w.spawn_with(DirectionalLight{.illuminance = 9000.0f, .shadows = true},
                 Transform::from_translation({10, 10, -2}).looking_at({0, 0, -2}, {0, 1, 0}));

    const ecs::Entity camera =
        w.spawn_with(Camera{}, Projection{PerspectiveProjection{main_fov, 0.05f, 1000.0f}},
                     DistanceFog{.color = background, .falloff = {0.05f}},
                     Transform::from_translation(eye).looking_at(target, {0, 1, 0}));
    const ecs::Entity overlay =
        w.spawn_with(Camera{.order = 1, .clear = ClearMode::None},
                     Projection{PerspectiveProjection{overlay_fov, 0.01f, 1000.0f}},
                     RenderLayers::layer(1), Transform{});
    w.set_parent(overlay, camera);
    // A pure red overlay light: what it lights turns red, and only that.
    const ecs::Entity light =
        w.spawn_with(DirectionalLight{.color = Color::linear_rgb(1, 0, 0), .illuminance = 5000},
                     RenderLayers::layer(1), Transform{});
    w.set_parent(light, camera);
    // Overlay boxes: one near, one far inside the fog, one outside the overlay's narrower view.
    for (const glm::vec3 at : {overlay_near, overlay_far, overlay_outside}) {
        spawn_box(w, ahead_of_camera(at), at == overlay_far ? 5.0f : 0.1f, white(w),
                  RenderLayers::layer(1));
    }
}

// Everything a server could make go wrong, placed so that a renderer handling it correctly
// draws nothing of it.
void spawn_hostile(ecs::World& w) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    auto& meshes = *w.resource_mut<Assets<Mesh>>();
    auto& materials = *w.resource_mut<Assets<StandardMaterial>>();
    const auto box = meshes.add(Mesh::cuboid(glm::vec3(0.5f)));
    const auto lit = materials.add(StandardMaterial{});

    Mesh out_of_range = Mesh::cuboid(glm::vec3(0.5f));
    for (auto& i : out_of_range.indices) {
        i += 1000;
    }
    Mesh half_broken = Mesh::cuboid(glm::vec3(0.5f));
    half_broken.positions[0] = glm::vec3(nan);
    half_broken.positions[5] = glm::vec3(inf);
    half_broken.indices.resize(half_broken.indices.size() - 2);
    half_broken.normals.clear();
    for (Mesh mesh : {Mesh::cuboid(glm::vec3(nan)), Mesh{}, out_of_range, Mesh::capsule(nan, inf),
                      Mesh::cuboid(glm::vec3(1e30f))}) {
        // In the sky, where a correct draw would show up against the background.
        w.spawn_with(Mesh3d{meshes.add(std::move(mesh))}, MeshMaterial3d{lit},
                     Transform::from_translation(ahead_of_camera({1.5f, 1.2f, -6.0f})));
    }
    // Its good triangles are drawn, so it goes under the ground, out of sight.
    w.spawn_with(Mesh3d{meshes.add(std::move(half_broken))}, MeshMaterial3d{lit},
                 Transform::from_translation({0.0f, -5.0f, -2.0f}));
    for (const Transform& t :
         {Transform::from_translation({nan, 0, -2}), Transform::from_translation({1e30f, 0, 0}),
          Transform::from_translation({2e7f, 0, -2}), Transform{.scale = glm::vec3(0.0f)},
          Transform{.scale = glm::vec3(inf)}, Transform{.scale = glm::vec3(1e20f)},
          Transform{.rotation = glm::quat(nan, 0, 0, 0)}}) {
        w.spawn_with(Mesh3d{box}, MeshMaterial3d{lit}, t);
    }
    // Broken values that never become visible: a material, a texture too short for its size.
    auto& images = *w.resource_mut<Assets<Image>>();
    const auto short_image = images.add(Image{.width = 64, .height = 64, .pixels = {1, 2, 3}});
    const auto broken_material =
        materials.add(StandardMaterial{.base_color = Color::linear_rgb(nan, inf, -1),
                                       .base_color_texture = short_image,
                                       .perceptual_roughness = nan,
                                       .emissive = Color::linear_rgb(inf, inf, inf)});
    w.spawn_with(Mesh3d{box}, MeshMaterial3d{broken_material}, Transform{.scale = glm::vec3(0)});
    w.spawn_with(Mesh3d{box}, MeshMaterial3d{Handle<StandardMaterial>{}}, Transform{});
    w.spawn_with(Mesh3d{Handle<Mesh>{}}, MeshMaterial3d{lit}, Transform{});
    // Lights and cameras with broken placements or settings.
    w.spawn_with(DirectionalLight{.illuminance = inf, .shadows = true},
                 Transform{.rotation = glm::quat(nan, nan, nan, nan)});
    w.spawn_with(DirectionalLight{.illuminance = 9000, .shadows = true},
                 Transform{.scale = glm::vec3(0.0f)});
    w.spawn_with(Camera{.order = 5}, Transform::from_translation({nan, 0, 0}));
    w.spawn_with(Camera{.order = 6}, Transform{.scale = glm::vec3(0.0f)});
    w.spawn_with(Camera{.order = 7}, Transform::from_translation({1e30f, 0, 0}));
    w.spawn_with(Camera{.order = 8, .clear = ClearMode::None},
                 Projection{PerspectiveProjection{0.0f, -1.0f, nan}}, RenderLayers::layer(2),
                 DistanceFog{.falloff = {nan}}, Transform{});
}

// A box floating beside the scene that moves between frames, and where it stands then.
struct Mover {};
constexpr float mover_half = 0.25f;
const glm::vec3 mover_before{2.0f, 0.6f, 0.0f};
const glm::vec3 mover_after{2.0f, 0.6f, -1.2f};

// What a run adds to the scene.
struct Extras {
    bool hostile = false;
    // A fully transparent blended sheet across the view: the frame must then be drawn as
    // scene light and tone-mapped afterwards, and look the same.
    bool clear_sheet = false;
    // The mover, placed before the first frame and moved after it.
    bool mover = false;
};

// Runs the scene in a window for a few frames and returns its screenshot.
Picture run_scene(Extras extras = {}) {
    // The process id keeps the file apart from those of test programs running side by side.
    static int runs = 0;
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("harrowfen_render_e2e_" + std::to_string(::getpid()) + "_" +
                               std::to_string(++runs) + ".png"))
                                 .string();
    std::filesystem::remove(path);
    app::App app;
    app.add_plugin(window::WindowPlugin{.title = "render test",
                                        .logical_size = {float(width), float(height)}});
    app.add_plugin(RenderPlugin{});
    ecs::World& world = app.world();
    build_scene(world);
    if (extras.hostile) {
        spawn_hostile(world);
    }
    if (extras.clear_sheet) {
        const auto sheet =
            world.resource_mut<Assets<Mesh>>()->add(Mesh::cuboid({3.0f, 3.0f, 0.01f}));
        const auto glass = world.resource_mut<Assets<StandardMaterial>>()->add(StandardMaterial{
            .base_color = Color::linear_rgb(1, 0, 1, 0), .alpha_mode = AlphaMode::Blend});
        world.spawn_with(Mesh3d{sheet}, MeshMaterial3d{glass},
                         Transform::from_translation(ahead_of_camera({0.0f, 0.0f, -1.0f}))
                             .looking_at(eye, {0, 1, 0}));
    }
    if (extras.mover) {
        const auto box =
            world.resource_mut<Assets<Mesh>>()->add(Mesh::cuboid(glm::vec3(mover_half)));
        world.spawn_with(Mesh3d{box}, MeshMaterial3d{white(world)},
                         Transform::from_translation(mover_before), Mover{});
    }
    app.add_systems(app::Stage::Update, [path, frame = 0](app::SystemContext& ctx) mutable {
        ++frame;
        if (frame == 2) {
            for (auto [e, mover, transform] : ctx.world.view<Mover, Transform>()) {
                transform.translation = mover_after;
            }
        }
        if (frame == 3) {
            ctx.commands.spawn(ScreenshotRequest{path});
        } else if (frame == 5) {
            ctx.write(app::AppExit{});
        }
    });
    EXPECT_EQ(app.run(), 0);
    int w = 0;
    int h = 0;
    int channels = 0;
    stbi_uc* pixels = stbi_load(path.c_str(), &w, &h, &channels, 4);
    if (pixels == nullptr || w != width || h != height) {
        ADD_FAILURE() << "no screenshot of the expected size at " << path;
        stbi_image_free(pixels);
        return {};
    }
    Picture picture{std::vector<std::uint8_t>(pixels, pixels + std::ptrdiff_t{width} * height * 4)};
    stbi_image_free(pixels);
    std::filesystem::remove(path);
    return picture;
}

// The largest difference of any channel of any pixel; 255 when the sizes differ.
int largest_difference(const Picture& a, const Picture& b) {
    if (a.rgba.size() != b.rgba.size()) {
        return 255;
    }
    int largest = 0;
    for (std::size_t i = 0; i < a.rgba.size(); ++i) {
        largest = std::max(largest, std::abs(a.rgba[i] - b.rgba[i]));
    }
    return largest;
}

class RenderE2e : public testing::Test {
protected:
    void SetUp() override {
        if (std::getenv("DISPLAY") == nullptr) {
            GTEST_SKIP() << "needs a display (run under xvfb-run)";
        }
    }
};

void expect_near(glm::ivec3 actual, glm::ivec3 expected, int tolerance, const char* what) {
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(actual[i], expected[i], tolerance) << what << ", channel " << i;
    }
}

}  // namespace

TEST_F(RenderE2e, ShadesShadowsFogsAndSeparatesTheOverlay) {
    const Picture p = run_scene();
    ASSERT_FALSE(p.rgba.empty());
    const glm::ivec3 clear = srgb8(background);
    expect_near(p.at({2, 2}), clear, 1, "background");
    expect_near(p.at(pixel_of(far_away)), clear, 1, "a box beyond the fog");

    // The box: its top and its +x side face the sun; its front does not, and there is no
    // ambient light.
    const glm::ivec3 top = p.at(pixel_of({0.0f, 1.0f, -2.0f}));
    const glm::ivec3 lit_side = p.at(pixel_of({0.5f, 0.5f, -2.0f}));
    const glm::ivec3 dark_side = p.at(pixel_of({0.0f, 0.5f, -1.5f}));
    EXPECT_GT(top.g, 120);
    EXPECT_GT(lit_side.g, 120);
    EXPECT_LT(dark_side.g, top.g / 3);
    // Its shadow falls on the ground away from the sun (toward -x), not on the other side.
    const glm::ivec3 shadowed = p.at(pixel_of({-1.0f, 0.0f, -2.0f}));
    const glm::ivec3 sunlit = p.at(pixel_of({1.2f, 0.0f, -2.0f}));
    EXPECT_GT(sunlit.g, 120);
    EXPECT_LT(shadowed.g, sunlit.g / 3);
    // The world is lit by the white sun only: nothing red from the overlay light.
    EXPECT_NEAR(top.r, top.g, 8);

    // Overlay boxes are lit by the red overlay light alone, drawn over the world, unfogged,
    // and only where the overlay camera looks.
    const glm::ivec3 near = p.at(pixel_of(ahead_of_camera(overlay_near), overlay_fov));
    const glm::ivec3 far = p.at(pixel_of(ahead_of_camera(overlay_far), overlay_fov));
    EXPECT_GT(near.r, 60);
    EXPECT_EQ(near.g, 0);
    EXPECT_EQ(near.b, 0);
    EXPECT_GT(far.r, 60);
    EXPECT_EQ(far.g, 0);
    expect_near(p.at(pixel_of(ahead_of_camera(overlay_outside))), clear, 1,
                "an overlay box outside the overlay camera's view");
}

TEST_F(RenderE2e, BrokenEntitiesNeitherCrashNorChangeThePicture) {
    const Picture clean = run_scene();
    const Picture hostile = run_scene({.hostile = true});
    ASSERT_FALSE(clean.rgba.empty());
    EXPECT_EQ(largest_difference(clean, hostile), 0);
}

TEST_F(RenderE2e, MeshesSharingMeshAndMaterialEachStandAndCastInTheirPlace) {
    const Picture p = run_scene();
    ASSERT_FALSE(p.rgba.empty());
    for (const glm::vec3 at : row) {
        // The top faces the sun whether or not the box is mirrored; the sun falls at 45 degrees
        // from +x, so the box's shadow lies as far toward -x as the box floats; in front of
        // the box the ground is lit.
        const glm::ivec3 top = p.at(pixel_of(at + glm::vec3(0.0f, row_half, 0.0f)));
        const glm::ivec3 shadow = p.at(pixel_of({at.x - at.y, 0.0f, at.z}));
        const glm::ivec3 sunlit = p.at(pixel_of({at.x + 0.3f, 0.0f, at.z + 0.6f}));
        EXPECT_GT(top.g, 120) << "box at z " << at.z;
        EXPECT_GT(sunlit.g, 120) << "box at z " << at.z;
        EXPECT_LT(shadow.g, sunlit.g / 3) << "box at z " << at.z;
    }
}

TEST_F(RenderE2e, AFrameWithABlendedSurfaceLooksTheSameAsOneWithout) {
    // Without a blended surface on screen the frame is tone-mapped as it is drawn; with one it
    // is drawn as scene light and tone-mapped afterwards. A sheet that lets everything through
    // must leave the picture as it was, give or take rounding.
    const Picture direct = run_scene();
    const Picture through_scene_light = run_scene({.clear_sheet = true});
    ASSERT_FALSE(direct.rgba.empty());
    EXPECT_LE(largest_difference(direct, through_scene_light), 1);
}

TEST_F(RenderE2e, AShadowFollowsItsCasterWhenNothingElseMoves) {
    // The camera and the light stand still, so only the caster's move can tell the shadow map
    // to be drawn again.
    const Picture p = run_scene({.mover = true});
    ASSERT_FALSE(p.rgba.empty());
    const auto shadow_of = [](glm::vec3 at) { return glm::vec3(at.x - at.y, 0.0f, at.z); };
    const glm::ivec3 now = p.at(pixel_of(shadow_of(mover_after)));
    const glm::ivec3 before = p.at(pixel_of(shadow_of(mover_before)));
    EXPECT_GT(before.g, 120);
    EXPECT_LT(now.g, before.g / 3);
}
