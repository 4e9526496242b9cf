// The built-in movement playground course.
#include "harrowfen/map_layout.hpp"

#include <cmath>
#include <numbers>
#include <vector>

namespace harrowfen_shared {

namespace {

double radians(double degrees) {
    return degrees * std::numbers::pi / 180.0;
}

// A slab `length` long along z, tilted by `degrees` so that its upper end points toward -z and
// the middle of its top surface's lower edge lies at (lower_edge_z, lower_edge_y).
MapBox ramp(MapBoxKind kind, double x, double lower_edge_z, double lower_edge_y, double width,
            double length, double thickness, double degrees) {
    const double s = std::sin(radians(degrees));
    const double c = std::cos(radians(degrees));
    const double centre_z = lower_edge_z - length / 2 * c - thickness / 2 * s;
    const double centre_y = lower_edge_y + length / 2 * s - thickness / 2 * c;
    return {.kind = kind,
            .x = static_cast<float>(x),
            .z = static_cast<float>(centre_z),
            .base_y = static_cast<float>(centre_y - thickness / 2),
            .size_x = static_cast<float>(width),
            .size_z = static_cast<float>(length),
            .height = static_cast<float>(thickness),
            .angle_degrees = static_cast<float>(degrees)};
}

MapBox block(MapBoxKind kind, float x, float z, float base_y, float size_x, float size_z,
             float height) {
    return {.kind = kind,
            .x = x,
            .z = z,
            .base_y = base_y,
            .size_x = size_x,
            .size_z = size_z,
            .height = height};
}

}  // namespace

MapLayout MapLayout::playground() {
    constexpr float half = 90;
    MapLayout layout{.kind = MapKind::Playground, .size = 2 * half};
    std::vector<MapBox>& boxes = layout.boxes;

    boxes.push_back(block(MapBoxKind::Kind9, 0, 0, -1, 180, 180, 1));

    // Step-up blocks, 0.5 m to 2.3 m.
    for (int i = 0; i < 7; ++i) {
        boxes.push_back(block(MapBoxKind::Kind10, -12.0F + 4.0F * static_cast<float>(i), -6, 0, 2,
                              2, 0.5F + 0.3F * static_cast<float>(i)));
    }

    // Walls to climb.
    constexpr float wall_heights[] = {2.5F, 3.5F, 4.5F, 5.5F, 7.0F};
    for (int i = 0; i < 5; ++i) {
        boxes.push_back(block(MapBoxKind::Kind11, -12.0F + 6.0F * static_cast<float>(i), -18, 0, 3,
                              2, wall_heights[i]));
    }

    // Ramps from 10 to 40 degrees, each with a landing level with its upper edge.
    for (int i = 0; i < 4; ++i) {
        const double degrees = 10.0 * (i + 1);
        const double x = -24.0 - 6.0 * i;
        boxes.push_back(ramp(MapBoxKind::Kind12, x, 4, 0, 4, 8, 0.5, degrees));
        boxes.push_back(block(MapBoxKind::Kind12, static_cast<float>(x),
                              static_cast<float>(2 - 8 * std::cos(radians(degrees))), 0, 4, 4,
                              static_cast<float>(8 * std::sin(radians(degrees)))));
    }

    // Platforms with gaps widening from 2 m to 8 m.
    boxes.push_back(block(MapBoxKind::Kind14, -30, 13.5F, 0, 3, 2, 0.75F));
    for (const float z : {16.0F, 21.0F, 27.0F, 34.0F, 42.0F, 51.0F, 61.0F, 72.0F}) {
        boxes.push_back(block(MapBoxKind::Kind14, -30, z, 0, 3, 3, 1.5F));
    }

    // A staircase of 32 thin steps to 8 m and the platform at its top.
    for (int i = 0; i < 32; ++i) {
        boxes.push_back(block(MapBoxKind::Kind13, 30, -27.2F - 0.4F * static_cast<float>(i), 0, 4,
                              0.4F, 0.25F * static_cast<float>(i + 1)));
    }
    boxes.push_back(block(MapBoxKind::Kind13, 30, -45, 0, 6, 10, 8));

    // A second climb beside it: a 12 degree ramp, then a 25 degree ramp starting 1 cm below the
    // first one's upper edge and reaching 7.99 m, then a tower whose near face meets it.
    constexpr double first_degrees = 12;
    constexpr double first_length = 14;
    const double first_top_z = -12 - first_length * std::cos(radians(first_degrees));
    const double first_top_y = first_length * std::sin(radians(first_degrees));
    constexpr double second_degrees = 25;
    const double second_length = (8 - first_top_y) / std::sin(radians(second_degrees));
    const double second_top_z = first_top_z - second_length * std::cos(radians(second_degrees));
    boxes.push_back(ramp(MapBoxKind::Kind13, 38, -12, 0, 6, first_length, 0.5, first_degrees));
    boxes.push_back(ramp(MapBoxKind::Kind13, 38, first_top_z, first_top_y - 0.01, 6, second_length,
                         0.5, second_degrees));
    boxes.push_back(
        block(MapBoxKind::Kind13, 38, static_cast<float>(second_top_z - 3), 0, 6, 6, 8));
    boxes.push_back(block(MapBoxKind::Kind13, 34, -45, 7.5F, 4, 6, 0.5F));

    // Posts in a zigzag.
    for (int i = 0; i < 8; ++i) {
        boxes.push_back(block(MapBoxKind::Kind16, i % 2 == 0 ? 16.0F : 19.0F,
                              2.0F - 4.0F * static_cast<float>(i), 0, 0.8F, 0.8F, 3));
    }

    // Two tall parallel walls.
    boxes.push_back(block(MapBoxKind::Kind17, 18, 22, 0, 1, 8, 9));
    boxes.push_back(block(MapBoxKind::Kind17, 22.5F, 22, 0, 1, 8, 9));

    // A low tunnel: two side walls and a roof resting on them.
    boxes.push_back(block(MapBoxKind::Kind15, -2.5F, 24, 0, 1, 14, 1.3F));
    boxes.push_back(block(MapBoxKind::Kind15, 2.5F, 24, 0, 1, 14, 1.3F));
    boxes.push_back(block(MapBoxKind::Kind15, 0, 24, 1.3F, 6, 14, 0.4F));

    // The course is authored around the origin; the map spans 0 to size.
    for (MapBox& box : boxes) {
        box.x += half;
        box.z += half;
    }

    layout.extraction_zones.push_back(
        {.name = "Exit Pad", .x = 98, .z = 100, .size_x = 3, .size_z = 3});
    layout.spawn_points = {{88.5F, 96}, {89.5F, 96}, {90.5F, 96}, {91.5F, 96}};
    return layout;
}

}  // namespace harrowfen_shared
