// The shadow map's placement: it covers what the camera sees within the shadow distance,
// keeps its scale when the view turns and its texel grid when the camera moves.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/scene/transform.hpp"
#include "shadow_fit.hpp"

using namespace engine::render;
using engine::scene::Transform;

namespace {

const glm::vec3 sun = glm::normalize(glm::vec3(30, 60, 20));
const glm::mat4 wide = glm::perspective(1.3089969f, 16.0f / 9.0f, 0.05f, 1000.0f);

glm::mat4 camera_at(glm::vec3 eye, glm::vec3 target) {
    return Transform::from_translation(eye).looking_at(target, {0, 1, 0}).matrix();
}

// Random points the camera sees, no farther than `distance` from the eye.
std::vector<glm::vec3> visible_points(const glm::mat4& world, const glm::mat4& projection,
                                      float distance, int count) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    const glm::mat4 inverse = world * glm::inverse(projection);
    std::vector<glm::vec3> points;
    while (static_cast<int>(points.size()) < count) {
        const glm::vec4 far = inverse * glm::vec4(unit(rng), unit(rng), 1.0f, 1.0f);
        const glm::vec3 eye = glm::vec3(world[3]);
        const glm::vec3 direction = glm::normalize(glm::vec3(far) / far.w - eye);
        points.push_back(eye + direction * distance * (0.5f * unit(rng) + 0.5f));
    }
    return points;
}

glm::vec3 to_map(const ShadowFrustum& fit, glm::vec3 p) {
    const glm::vec4 clip = fit.view_projection * glm::vec4(p, 1.0f);
    return glm::vec3(clip) / clip.w;
}

// Two and a half texels, as the renderer pads the outline.
const float margin = 2.5f * 2.0f / float(ShadowSettings{}.resolution);

}  // namespace

TEST(ShadowFit, CoversEverythingVisibleWithinTheDistance) {
    const ShadowSettings settings;
    struct Case {
        const char* name;
        glm::vec3 eye;
        glm::vec3 target;
        glm::mat4 projection;
    };
    const Case cases[] = {
        {"level", {90, 1.6f, 96}, {90, 1.6f, 80}, wide},
        {"looking down steeply", {60, 25, 150}, {95, 0, 80}, wide},
        {"straight down", {0, 30, 0}, {0, 0, 0.001f}, wide},
        {"toward the light", {0, 2, 0}, sun * 10.0f, wide},
        {"narrow", {5, 2, 5}, {0, 0, 0}, glm::perspective(0.3f, 1.0f, 0.1f, 500.0f)},
        {"orthographic",
         {0, 10, 0},
         {1, 0, 1},
         glm::ortho(-20.0f, 20.0f, -10.0f, 10.0f, 0.1f, 200.0f)},
    };
    for (const Case& c : cases) {
        const glm::mat4 world = camera_at(c.eye, c.target);
        const auto fit = fit_shadow_frustum(world, c.projection, sun, settings);
        ASSERT_TRUE(fit) << c.name;
        // The part of the map drawn for this camera holds every point it sees, too.
        const auto outline =
            shadow_outline(world, c.projection, fit->view_projection, settings.distance, margin);
        ASSERT_TRUE(outline) << c.name;
        for (const glm::vec3 p : visible_points(world, c.projection, settings.distance, 2000)) {
            const glm::vec3 m = to_map(*fit, p);
            ASSERT_LE(std::abs(m.x), 1.0f) << c.name;
            ASSERT_LE(std::abs(m.y), 1.0f) << c.name;
            ASSERT_LE(std::abs(m.z), 1.0f) << c.name;
            ASSERT_TRUE(outline->contains(glm::vec2(m))) << c.name;
        }
        // A caster within reach toward the light still lands in the depth range.
        const glm::vec3 caster = fit->center + sun * (fit->radius + 0.9f * settings.caster_reach);
        EXPECT_GE(to_map(*fit, caster).z, -1.0f) << c.name;
    }
}

TEST(ShadowFit, TurningKeepsTheScaleAndMovingKeepsTheTexelGrid) {
    const ShadowSettings settings;
    const auto ahead = fit_shadow_frustum(camera_at({0, 2, 0}, {0, 2, -1}), wide, sun, settings);
    const auto turned = fit_shadow_frustum(camera_at({0, 2, 0}, {1, 0.5f, 1}), wide, sun, settings);
    ASSERT_TRUE(ahead && turned);
    EXPECT_EQ(ahead->radius, turned->radius);
    EXPECT_EQ(ahead->texel_size, turned->texel_size);
    // The radius is whole metres, so a field of view that eases changes it only in steps.
    EXPECT_EQ(ahead->radius, std::round(ahead->radius));

    // A fixed world point falls on the same place within a texel however the camera moves.
    const glm::vec3 anchor{3.0f, 0.0f, -7.0f};
    const auto phase = [&](const ShadowFrustum& f) {
        const glm::vec3 m = to_map(f, anchor);
        const glm::vec2 texels = (glm::vec2(m) * 0.5f + 0.5f) * float(settings.resolution);
        return texels - glm::floor(texels);
    };
    for (const float step : {0.013f, 0.31f, 1.7f, 5.05f}) {
        const auto moved = fit_shadow_frustum(camera_at({step, 2, step * 0.5f}, {step, 2, -1}),
                                              wide, sun, settings);
        ASSERT_TRUE(moved);
        EXPECT_NEAR(glm::distance(phase(*ahead), phase(*moved)), 0.0f, 2e-2f) << step;
    }
}

TEST(ShadowFit, RefusesUnusableInput) {
    const ShadowSettings settings;
    const glm::mat4 camera = camera_at({0, 2, 0}, {0, 2, -1});
    const float nan = std::nanf("");
    glm::mat4 broken = camera;
    broken[3].x = nan;
    EXPECT_FALSE(fit_shadow_frustum(broken, wide, sun, settings));
    EXPECT_FALSE(fit_shadow_frustum(camera, wide, glm::vec3(0.0f), settings));
    EXPECT_FALSE(fit_shadow_frustum(camera, wide, glm::vec3(nan, 1, 0), settings));
    EXPECT_FALSE(fit_shadow_frustum(glm::mat4(0.0f), wide, sun, settings));
    EXPECT_FALSE(fit_shadow_frustum(camera, wide, sun, ShadowSettings{.resolution = 0}));
}

TEST(ShadowFit, TheOutlineLeavesOutWhatTheCameraCannotSee) {
    const ShadowSettings settings;
    const glm::mat4 world = camera_at({0, 2, 0}, {0, 2, -1});
    const auto fit = fit_shadow_frustum(world, wide, sun, settings);
    ASSERT_TRUE(fit);
    const auto outline =
        shadow_outline(world, wide, fit->view_projection, settings.distance, margin);
    ASSERT_TRUE(outline);
    EXPECT_GE(outline->count, 3u);
    // Behind the camera, and ahead but beyond the distance, nothing reads the map.
    EXPECT_FALSE(outline->contains(glm::vec2(to_map(*fit, {0, 0, 10}))));
    EXPECT_FALSE(outline->contains(glm::vec2(to_map(*fit, {0, 0, -60}))));
    EXPECT_TRUE(outline->contains(glm::vec2(to_map(*fit, {0, 0, -10}))));
    // A rectangle reaching into the outline touches it; one wholly behind the camera does not.
    const glm::vec2 ahead = glm::vec2(to_map(*fit, {0, 0, -10}));
    const glm::vec2 behind = glm::vec2(to_map(*fit, {0, 0, 10}));
    EXPECT_TRUE(outline->touches(ahead - 0.01f, ahead + 0.01f));
    EXPECT_FALSE(outline->touches(behind - 0.01f, behind + 0.01f));

    const float nan = std::nanf("");
    glm::mat4 broken = world;
    broken[3].x = nan;
    EXPECT_FALSE(shadow_outline(broken, wide, fit->view_projection, settings.distance, margin));
    EXPECT_FALSE(shadow_outline(world, wide, fit->view_projection, 0.0f, margin));
    // A projection that cannot be inverted gives no outline.
    EXPECT_FALSE(shadow_outline(world, glm::mat4(0.0f), fit->view_projection, 45.0f, margin));
}
