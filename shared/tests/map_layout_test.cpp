// Examples of the built-in playground layout.
#include "harrowfen/map_layout.hpp"

#include <cmath>

#include <gtest/gtest.h>

using namespace harrowfen_shared;

namespace {

// The course as authored around the origin, before the shift to the map's centre. Values are
// rounded to four decimals; boxes 30 to 61 (the staircase) follow their rule below.
struct Row {
    // Position in layout.boxes rather than in this table, since the table leaves out the
    // staircase. Box order is therefore part of what is tested.
    int index;
    int kind;
    // Double, so that the table's decimals are the values compared against.
    double x, z, base_y, size_x, size_z, height, angle;
};
// Many values depend on each other, so a change to one row often needs another. Box 13 is 8 long
// at 10 degrees and rises 8 * sin(10) = 1.3892, the height of box 14 behind it. Ramps 63 and 64
// climb 2.9108 and 5.0892, together the 8 of box 65. The gaps between boxes 22 to 29 grow from 2
// to 8 in steps of 1.
constexpr Row table[] = {
    {0, 9, 0, 0, -1, 180, 180, 1, 0},
    {1, 10, -12, -6, 0, 2, 2, 0.5, 0},
    {2, 10, -8, -6, 0, 2, 2, 0.8, 0},
    {3, 10, -4, -6, 0, 2, 2, 1.1, 0},
    {4, 10, 0, -6, 0, 2, 2, 1.4, 0},
    {5, 10, 4, -6, 0, 2, 2, 1.7, 0},
    {6, 10, 8, -6, 0, 2, 2, 2, 0},
    {7, 10, 12, -6, 0, 2, 2, 2.3, 0},
    {8, 11, -12, -18, 0, 3, 2, 2.5, 0},
    {9, 11, -6, -18, 0, 3, 2, 3.5, 0},
    {10, 11, 0, -18, 0, 3, 2, 4.5, 0},
    {11, 11, 6, -18, 0, 3, 2, 5.5, 0},
    {12, 11, 12, -18, 0, 3, 2, 7, 0},
    {13, 12, -24, 0.0174, 0.1984, 4, 8, 0.5, 10},
    {14, 12, -24, -5.8785, 0, 4, 4, 1.3892, 0},
    {15, 12, -30, 0.1557, 0.8832, 4, 8, 0.5, 20},
    {16, 12, -30, -5.5175, 0, 4, 4, 2.7362, 0},
    {17, 12, -36, 0.4109, 1.5335, 4, 8, 0.5, 30},
    {18, 12, -36, -4.9282, 0, 4, 4, 4, 0},
    {19, 12, -42, 0.7751, 2.1296, 4, 8, 0.5, 40},
    {20, 12, -42, -4.1284, 0, 4, 4, 5.1423, 0},
    {21, 14, -30, 13.5, 0, 3, 2, 0.75, 0},
    {22, 14, -30, 16, 0, 3, 3, 1.5, 0},
    {23, 14, -30, 21, 0, 3, 3, 1.5, 0},
    {24, 14, -30, 27, 0, 3, 3, 1.5, 0},
    {25, 14, -30, 34, 0, 3, 3, 1.5, 0},
    {26, 14, -30, 42, 0, 3, 3, 1.5, 0},
    {27, 14, -30, 51, 0, 3, 3, 1.5, 0},
    {28, 14, -30, 61, 0, 3, 3, 1.5, 0},
    {29, 14, -30, 72, 0, 3, 3, 1.5, 0},
    {62, 13, 30, -45, 0, 6, 10, 8, 0},
    {63, 13, 38, -18.899, 0.9608, 6, 14, 0.5, 12},
    {64, 13, 38, -31.2567, 4.9688, 6, 12.0422, 0.5, 25},
    {65, 13, 38, -39.608, 0, 6, 6, 8, 0},
    {66, 13, 34, -45, 7.5, 4, 6, 0.5, 0},
    {67, 16, 16, 2, 0, 0.8, 0.8, 3, 0},
    {68, 16, 19, -2, 0, 0.8, 0.8, 3, 0},
    {69, 16, 16, -6, 0, 0.8, 0.8, 3, 0},
    {70, 16, 19, -10, 0, 0.8, 0.8, 3, 0},
    {71, 16, 16, -14, 0, 0.8, 0.8, 3, 0},
    {72, 16, 19, -18, 0, 0.8, 0.8, 3, 0},
    {73, 16, 16, -22, 0, 0.8, 0.8, 3, 0},
    {74, 16, 19, -26, 0, 0.8, 0.8, 3, 0},
    {75, 17, 18, 22, 0, 1, 8, 9, 0},
    {76, 17, 22.5, 22, 0, 1, 8, 9, 0},
    {77, 15, -2.5, 24, 0, 1, 14, 1.3, 0},
    {78, 15, 2.5, 24, 0, 1, 14, 1.3, 0},
    {79, 15, 0, 24, 1.3, 6, 14, 0.4, 0},
};

// Half of the last decimal the table shows, plus a float's rounding at 180.
constexpr float four_decimals = 0.00005F + 0.00002F;

// Only x and z get the shift of 90, half the map's side of 180; heights, sizes and angles are
// compared as authored. The checks are non-fatal, so one run reports every field that differs, and
// the trace names the box.
void expect_box(const MapBox& box, const Row& row) {
    SCOPED_TRACE(testing::Message() << "box " << row.index);
    EXPECT_EQ(box.kind, MapBoxKind{static_cast<std::uint8_t>(row.kind)});
    EXPECT_NEAR(box.x, row.x + 90, four_decimals);
    EXPECT_NEAR(box.z, row.z + 90, four_decimals);
    EXPECT_NEAR(box.base_y, row.base_y, four_decimals);
    EXPECT_NEAR(box.size_x, row.size_x, four_decimals);
    EXPECT_NEAR(box.size_z, row.size_z, four_decimals);
    EXPECT_NEAR(box.height, row.height, four_decimals);
    EXPECT_NEAR(box.angle_degrees, row.angle, four_decimals);
}

}  // namespace

TEST(Playground, EveryBoxIsAsTheCourseTableGivesIt) {
    const MapLayout layout = MapLayout::playground();
    // Fatal, because the loops below index without a bounds check. The 48 table rows and 32 steps
    // together account for all 80 boxes.
    ASSERT_EQ(layout.boxes.size(), 80U);
    for (const Row& row : table) {
        expect_box(layout.boxes[static_cast<std::size_t>(row.index)], row);
    }
    // Each step stands on the ground and is 0.25 higher than the one before, moving 0.4 towards
    // negative z. The first is at z -27.2 with height 0.25, the last at z -39.6 with height 8,
    // level with the top of box 62.
    for (int i = 0; i < 32; ++i) {
        const float step = static_cast<float>(i);
        expect_box(layout.boxes[30 + static_cast<std::size_t>(i)],
                   {30 + i, 13, 30, -27.2F - 0.4F * step, 0, 4, 0.4F, 0.25F * (step + 1), 0});
    }
}

TEST(Playground, TheCourseSitsOnA180MetreSquare) {
    const MapLayout layout = MapLayout::playground();
    EXPECT_EQ(layout.kind, MapKind::Playground);
    EXPECT_EQ(layout.size, 180);
    EXPECT_TRUE(layout.loot_containers.empty());

    // These are final map coordinates written out by hand, as a check on the shift that does not
    // go through expect_box. Box 30, the first step, is authored at x 30, z -27.2 and must end up
    // at 120, 62.8.
    const struct {
        int index;
        float x, z;
    } shifted[] = {{0, 90, 90}, {1, 78, 84}, {30, 120, 62.8F}, {79, 90, 114}};
    for (const auto& s : shifted) {
        EXPECT_NEAR(layout.boxes[static_cast<std::size_t>(s.index)].x, s.x, 1e-4) << s.index;
        EXPECT_NEAR(layout.boxes[static_cast<std::size_t>(s.index)].z, s.z, 1e-4) << s.index;
    }

    // The zone and the spawn points are given in map coordinates, not shifted.
    ASSERT_EQ(layout.extraction_zones.size(), 1U);
    // Shifting the zone by 90 as well would put its x at 188, outside the 180 square.
    EXPECT_EQ(layout.extraction_zones[0],
              (ExtractionZone{.name = "Exit Pad", .x = 98, .z = 100, .size_x = 3, .size_z = 3}));
    // The four points stand 1 apart in a row centred on x 90. Their order counts, and the values
    // can be compared exactly because halves have an exact float representation.
    EXPECT_EQ(layout.spawn_points,
              (std::vector<GroundPoint>{{88.5F, 96}, {89.5F, 96}, {90.5F, 96}, {91.5F, 96}}));
}

// The two layouts are compared with no tolerance here, so building one must not depend on state
// left by an earlier call.
TEST(Playground, EveryCallBuildsAnEqualLayout) {
    EXPECT_EQ(MapLayout::playground(), MapLayout::playground());
}
