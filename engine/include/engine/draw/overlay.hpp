// 2D draw data drawn over every camera's image, in logical pixels with the origin at the
// top left of the window. The UI fills it each frame; the renderer draws it in order.
#pragma once

#include <optional>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include "engine/draw/assets.hpp"
#include "engine/draw/color.hpp"
#include "engine/draw/image.hpp"

namespace engine::draw {

struct Rect {
    glm::vec2 min{0.0f};
    glm::vec2 max{0.0f};
    [[nodiscard]] glm::vec2 size() const { return max - min; }
    friend bool operator==(const Rect&, const Rect&) = default;
};

// One quad. Without a texture it is a filled (optionally rounded) rectangle; with an R8
// texture the colour is multiplied by the texture's coverage (glyphs); with an RGBA texture
// by its colour.
struct OverlayQuad {
    Rect rect;
    Color color;
    float corner_radius = 0.0f;
    std::optional<Handle<Image>> texture;
    Rect uv{{0.0f, 0.0f}, {1.0f, 1.0f}};
    std::optional<Rect> clip;  // drawn only inside this rectangle
};

// Resource, rebuilt every frame by its producers (the UI in PostUpdate).
struct OverlayDrawList {
    std::vector<OverlayQuad> quads;
};

}  // namespace engine::draw
