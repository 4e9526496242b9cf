// Planning a camera's draws on plain data: which meshes it draws (layers, frustum, sane
// bounds), in which order, which lights light them, and projections that survive bad values.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/scene/transform.hpp"
#include "scene_plan.hpp"

using namespace engine::render;
using engine::scene::Transform;

namespace {

// The half size applies to each axis: the default of 0.5 makes a box one metre wide around its
// centre.
Aabb box_at(glm::vec3 center, float half = 0.5f) {
    return Aabb{center - glm::vec3(half), center + glm::vec3(half)};
}

// A camera at the origin looking down -z.
const glm::mat4 projection = glm::perspective(1.3f, 16.0f / 9.0f, 0.05f, 1000.0f);
// Built from the projection alone, so world and camera space are the same here. It must stay below
// the projection, as objects at namespace scope in one file are initialised in the order they are
// declared.
const Frustum ahead = frustum_from(projection);

bool finite(const glm::mat4& m) {
    return is_finite(m);
}

}  // namespace

TEST(PlanDraws, OpaqueNearestFirstThenBlendedFarthestFirst) {
    // Opaque boxes at about 3, 10 and 20 metres give 2, 4, 0; blended ones at 30, 12 and 5 give 3,
    // 5, 1. Near opaque surfaces can then hide later ones by depth, while blended ones must be
    // laid over what is behind them.
    const DrawKey items[] = {
        {.bounds = box_at({0, 0, -20})}, {.blended = true, .bounds = box_at({0, 0, -5})},
        {.bounds = box_at({0, 0, -3})},  {.blended = true, .bounds = box_at({0, 0, -30})},
        {.bounds = box_at({1, 0, -10})}, {.blended = true, .bounds = box_at({0, 0, -12})},
    };
    std::vector<std::uint32_t> order;
    plan_draws(items, RenderLayers{}, ahead, glm::vec3(0.0f), order);
    EXPECT_EQ(order, (std::vector<std::uint32_t>{2, 4, 0, 3, 5, 1}));
}

TEST(PlanDraws, DrawsOnlyWhatSharesALayerAndTouchesTheView) {
    const RenderLayers overlay = RenderLayers::layer(1);
    // The default layers share bit 0 and the overlay is bit 1, so 0b11 meets both cameras and 0
    // meets neither. Box 4 is well outside: at 10 metres the view reaches about 13.5 to each side.
    const DrawKey items[] = {
        {.bounds = box_at({0, 0, -5})},                               // 0: world, ahead
        {.layers = overlay, .bounds = box_at({0, 0, -0.3f}, 0.05f)},  // 1: hands
        {.layers = {0b11}, .bounds = box_at({0, 0, -8})},             // 2: on both
        {.bounds = box_at({0, 0, 5})},                                // 3: behind
        {.bounds = box_at({500, 0, -10})},                            // 4: far off to the side
        {.bounds = box_at({0, 0, -2000})},                            // 5: beyond the far plane
        {.bounds = {{-100, -1, -100}, {100, 0, 100}}},                // 6: ground around
        {.layers = {0}, .bounds = box_at({0, 0, -4})},                // 7: on no layer
    };
    std::vector<std::uint32_t> order;
    plan_draws(items, RenderLayers{}, ahead, glm::vec3(0.0f), order);
    // The ground comes last although the eye touches its top face and its centre is only 0.5 away.
    // Sorting by distance to the centre would put it first.
    EXPECT_EQ(order, (std::vector<std::uint32_t>{0, 2, 6}));
    // The same vector is passed again, so the plan has to replace the earlier result rather than
    // add to it.
    plan_draws(items, overlay, ahead, glm::vec3(0.0f), order);
    EXPECT_EQ(order, (std::vector<std::uint32_t>{1, 2}));
}

namespace {

// Batches are kept as plain pairs so that a whole plan can be compared with one EXPECT_EQ.
struct Batched {
    std::vector<std::uint32_t> instances;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> batches;  // first, count
};

// The order lists draw numbers, and each number is an index into the keys. Each batch is then a
// range of the instances, given by its start and length.
Batched batched(const std::vector<std::uint32_t>& order, std::span<const BatchKey> keys) {
    Batched out;
    std::vector<Batch> batches;
    plan_batches(order, keys, out.instances, batches);
    for (const Batch& b : batches) {
        out.batches.emplace_back(b.first, b.count);
    }
    return out;
}

}  // namespace

TEST(PlanBatches, OpaqueDrawsJoinTheirKeysBatchWhereItsFirstMemberStood) {
    const BatchKey a{.mesh = 1, .material = 7};
    const BatchKey b{.mesh = 2, .material = 7};
    const BatchKey a_mirrored{.mesh = 1, .material = 7, .mirrored = true};
    const BatchKey a_other_lights{.mesh = 1, .material = 7, .lights = 2};
    const BatchKey keys[] = {a, b, a, a_mirrored, b, a_other_lights, a};
    // Draws 6, 0 and 2 share key a and form the batch at 0; 1 and 4 share b and start at 3. The
    // mirrored draw 3 and draw 5 with its other lights stay alone although mesh and material
    // match. Draw 2 moves ahead of 1 and 3 to join its batch.
    const Batched got = batched({6, 0, 1, 3, 2, 4, 5}, keys);
    EXPECT_EQ(got.instances, (std::vector<std::uint32_t>{6, 0, 2, 1, 4, 3, 5}));
    EXPECT_EQ(got.batches, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{
                               {0, 3}, {3, 2}, {5, 1}, {6, 1}}));
}

TEST(PlanBatches, BlendedDrawsKeepTheExactOrder) {
    const BatchKey opaque{.mesh = 1};
    const BatchKey glass{.mesh = 1, .material = 3, .blended = true};
    const BatchKey smoke{.mesh = 2, .material = 4, .blended = true};
    const BatchKey keys[] = {opaque, glass, glass, smoke, glass, opaque};
    // Neighbours merge; a blended draw never joins an earlier run, and an opaque draw after a
    // blended one does not reach back past it.
    const Batched got = batched({0, 1, 2, 3, 4, 5}, keys);
    EXPECT_EQ(got.instances, (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5}));
    // Draws 1 and 2 are neighbours with one key and merge. Draw 4 has that key too, but smoke lies
    // between, and joining them would blend it in the wrong order. Draw 5 repeats the key of draw
    // 0 and still gets its own batch.
    EXPECT_EQ(got.batches, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{
                               {0, 1}, {1, 2}, {3, 1}, {4, 1}, {5, 1}}));
    EXPECT_TRUE(batched({}, keys).batches.empty());
}

TEST(DetailLevel, TheCoarsestVersionWhoseErrorStaysUnderHalfAPixel) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Level 0 is the mesh itself and level n the version with errors[n - 1], so three errors give
    // levels 0 to 3.
    const float errors[] = {0.01f, 0.02f, 0.04f};
    // 500 pixels per metre at one metre: half a pixel is 1 mm per metre of distance.
    const DetailView camera{.eye = glm::vec3(0.0f), .pixels_per_metre = 500.0f};
    // With this camera the limit is 0.5 / 500 = 0.001 per metre. At 39 metres that is 0.039: 0.02
    // fits and 0.04 does not, so level 2; scaled by 4 the first error is already 0.04, so level 0.
    // The orthographic view allows 0.5 / 20 = 0.025 at any distance, again level 2.
    const struct {
        const char* what;
        float distance;  // to the nearest face of a 1 m box straight ahead
        float scale;
        DetailView view;
        std::uint32_t level;
    } cases[] = {
        {"close by", 5.0f, 1.0f, camera, 0},
        {"just past the first", 10.5f, 1.0f, camera, 1},
        {"just short of the first's limit", 9.9f, 1.0f, camera, 0},
        {"far", 39.0f, 1.0f, camera, 2},
        {"farther than any", 500.0f, 1.0f, camera, 3},
        {"far but scaled up", 39.0f, 4.0f, camera, 0},
        {"the eye inside the bounds", -0.5f, 1.0f, camera, 0},
        {"orthographic: distance does not count",
         1.0f,
         1.0f,
         {.pixels_per_metre = 20.0f, .perspective = false},
         2},
        {"a shadow map's texel hides more",
         5.0f,
         1.0f,
         {.eye = glm::vec3(0.0f), .pixels_per_metre = 500.0f, .unseen = 0.025f},
         2},
        {"no usable scale", 500.0f, 1.0f, {.pixels_per_metre = 0.0f}, 0},
        {"a scale that is not a number", 500.0f, nan, camera, 0},
    };
    for (const auto& c : cases) {
        // The near face lies at z = -distance and the box is a metre deep: 5 gives z from -6 to
        // -5, while -0.5 gives -0.5 to 0.5, which encloses the eye.
        const Aabb box{{-0.5f, -0.5f, -c.distance - 1.0f}, {0.5f, 0.5f, -c.distance}};
        EXPECT_EQ(detail_level(errors, c.scale, box, c.view), c.level) << c.what;
    }
    // At 500 metres the limit is 0.5, so 0.04 would fit, but the search must stop at the broken
    // error before it and keep level 1.
    const float broken[] = {0.01f, nan, 0.04f};
    EXPECT_EQ(detail_level(broken, 1.0f, Aabb{{0, 0, -501}, {0, 0, -500}}, camera), 1u);
}

TEST(SceneBounds, TransformedBoxesAndTheirSanity) {
    const Aabb unit{{-1, -1, -1}, {1, 1, 1}};
    const glm::mat4 turned = glm::rotate(glm::translate(glm::mat4(1.0f), {10, 0, 0}),
                                         glm::radians(45.0f), glm::vec3(0, 1, 0));
    const Aabb world = transform_aabb(unit, turned);
    // A square of half width 1 turned by 45 degrees reaches its half diagonal, the root of 2,
    // along x. The turn is about y, so the height stays from -1 to 1.
    EXPECT_NEAR(world.max.x, 10.0f + std::sqrt(2.0f), 1e-5f);
    EXPECT_NEAR(world.min.y, -1.0f, 1e-5f);
    EXPECT_TRUE(is_drawable(world));

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        glm::mat4 model;
        bool drawable;
    };
    // A collapsed box is still finite and counts as drawable. The positions and scales of 1e30 and
    // 1e20 are finite floats too, so it is the check on the bounds that has to refuse them.
    const Case cases[] = {
        {"zero scale", glm::scale(glm::mat4(1.0f), glm::vec3(0.0f)), true},
        {"flattened", glm::scale(glm::mat4(1.0f), {1, 0, 1}), true},
        {"huge position", glm::translate(glm::mat4(1.0f), {1e30f, 0, 0}), false},
        {"huge scale", glm::scale(glm::mat4(1.0f), glm::vec3(1e20f)), false},
        {"infinite", glm::translate(glm::mat4(1.0f), {inf, 0, 0}), false},
        {"not a number", glm::translate(glm::mat4(1.0f), {0, nan, 0}), false},
    };
    for (const Case& c : cases) {
        // The matrix is tested first, and the && keeps a broken one from reaching transform_aabb.
        EXPECT_EQ(finite(c.model) && is_drawable(transform_aabb(unit, c.model)), c.drawable)
            << c.name;
    }
}

TEST(SceneBounds, NormalsSurviveZeroAndMirroringScales) {
    // A box flattened to zero height still has an upward normal on its top face.
    const glm::mat3 flat = normal_matrix(glm::scale(glm::mat4(1.0f), {2, 0, 3}));
    // This matrix has determinant 0 and so no inverse to transpose. Its cofactors still exist and
    // turn this normal into (0, 6, 0); only the direction is checked, not the length.
    const glm::vec3 up = flat * glm::vec3(0, 1, 0);
    EXPECT_GT(up.y, 0.0f);
    EXPECT_NEAR(up.x, 0.0f, 1e-6f);
    // Non-uniform scale: normals stay perpendicular to the scaled surface.
    const glm::mat4 stretch = glm::scale(glm::mat4(1.0f), {4, 1, 1});
    // The slanted normal must come out in the ratio 1 to 4, which is perpendicular to the
    // stretched edge (-4, 1, 0). Using the stretch itself would give 4 to 1, leaning along the
    // surface.
    const glm::vec3 n = normal_matrix(stretch) * glm::normalize(glm::vec3(1, 1, 0));
    const glm::vec3 along = glm::vec3(stretch * glm::vec4(-1, 1, 0, 0));
    EXPECT_NEAR(glm::dot(n, along), 0.0f, 1e-5f);
    // A mirroring scale keeps normals pointing outward and is reported, so winding flips.
    const glm::mat4 mirror = glm::scale(glm::mat4(1.0f), {-1, 1, 1});
    EXPECT_TRUE(is_mirroring(mirror));
    EXPECT_FALSE(is_mirroring(stretch));
    // The +x face ends up on the -x side, so its outward normal must point to -x. Cofactors alone
    // would leave x at +1 here; the sign of the determinant has to be taken into account.
    EXPECT_LT((normal_matrix(mirror) * glm::vec3(1, 0, 0)).x, 0.0f);
}

TEST(Projection, BadValuesStillGiveAUsableMatrix) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The default projections are the controls. The others hit the divisions of a projection: a
    // zero angle or height, an angle beyond half a turn, near equal to or past far, and values
    // that are not finite.
    const Projection cases[] = {
        PerspectiveProjection{},
        PerspectiveProjection{.fov_y = 0.0f},
        PerspectiveProjection{.fov_y = 4.0f},
        PerspectiveProjection{.fov_y = nan, .near = nan, .far = nan},
        PerspectiveProjection{.near = 0.0f, .far = -5.0f},
        PerspectiveProjection{.near = 10.0f, .far = 10.0f},
        OrthographicProjection{},
        OrthographicProjection{.height = 0.0f, .near = 5.0f, .far = 5.0f},
        OrthographicProjection{.height = nan, .near = nan, .far = INFINITY},
    };
    for (const float aspect : {16.0f / 9.0f, 0.0f, -1.0f, nan}) {
        for (const Projection& p : cases) {
            const glm::mat4 m = projection_matrix(p, aspect);
            // Finiteness is asserted first because a NaN determinant also differs from 0 and would
            // pass the next check.
            ASSERT_TRUE(is_finite(m)) << p.index() << " aspect " << aspect;
            // A determinant other than 0 means the matrix can be inverted, so the view has not
            // collapsed onto a plane.
            EXPECT_NE(glm::determinant(m), 0.0f) << p.index() << " aspect " << aspect;
        }
    }
}

TEST(Lights, LightOnlyTheLayersTheyShare) {
    // The sun on the world layer, the overlay light on layer 1.
    const RenderLayers lights[] = {RenderLayers{}, RenderLayers::layer(1)};
    // Bit i stands for lights[i], so the sun is bit 0 and the overlay light bit 1. A mesh on both
    // layers gets 0b11, and one on a layer without lights gets 0.
    EXPECT_EQ(light_mask(lights, RenderLayers{}), 0b01u);
    EXPECT_EQ(light_mask(lights, RenderLayers::layer(1)), 0b10u);
    EXPECT_EQ(light_mask(lights, RenderLayers{0b11}), 0b11u);
    EXPECT_EQ(light_mask(lights, RenderLayers::layer(5)), 0u);
}
