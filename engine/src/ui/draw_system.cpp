/*
 * Turns the laid-out UI nodes into a list of overlay quads. Painter walks the UI stack in order
 * and appends each node's background, then its text or input, directly to the draw list's vector.
 * Glyph quads hold atlas pixel positions while painting, since the atlas may still grow; `finish`
 * divides them by the final size. If a glyph finds no room, the atlas is reset and the whole stack
 * painted a second time, so painting must be repeatable.
 */
#include <algorithm>
#include <cmath>

#include <glm/common.hpp>

#include "engine/draw/overlay.hpp"
#include "engine/log/log.hpp"
#include "engine/ui/node.hpp"
#include "engine/ui/text.hpp"
#include "engine/ui/ui_plugin.hpp"
#include "engine/ui/widgets.hpp"
#include "engine/window/window.hpp"
#include "glyph_atlas.hpp"
#include "input_geometry.hpp"
#include "layout_cache.hpp"
#include "rects.hpp"

namespace engine::ui {

namespace {

using draw::Color;
using draw::OverlayQuad;
using draw::Rect;

using detail::intersect;
using detail::overlaps;

// One frame's drawing. Glyph quads carry atlas pixel coordinates as uv until `finish`.
struct Painter {
    ecs::World& w;
    draw::Assets<draw::Image>& images;
    detail::GlyphAtlas& atlas;
    Font& font;
    std::vector<OverlayQuad>& quads;
    float scale;
    Rect window;
    TextLayout scratch;
    bool atlas_full = false;

    // Drops quads that are fully transparent or outside their clip; a node without a clip is
    // tested against the window.
    void rect(const Rect& r, Color color, float radius, const std::optional<Rect>& clip) {
        if (color.linear.a > 0.0f && overlaps(r, clip.value_or(window))) {
            quads.push_back(OverlayQuad{r, color, radius, std::nullopt, {}, clip});
        }
    }

    // Glyphs of `layout` with their top left at `origin`; `color_of` picks each one's colour.
    template <class ColorOf>
    void glyphs(const TextLayout& layout, glm::vec2 origin, float size,
                const std::optional<Rect>& clip, ColorOf color_of) {
        const Rect visible = intersect(clip, window);
        // Pens snap to physical pixels so glyphs stay crisp.
        const glm::vec2 base = glm::round(origin * scale);
        for (const PlacedGlyph& g : layout.glyphs) {
            if (!g.visible) {
                continue;
            }
            // Origin and pen are rounded separately, so the gaps between glyphs do not change as
            // the text moves by fractions of a pixel. At scale 1.25, origin 10.3 gives 13 and a
            // pen of 7.1 gives 9, so the glyph lands on pixel 22.
            const glm::vec2 pen = base + glm::round(g.pen * scale);
            // Cheap cull before touching the atlas: a glyph is within one em of its pen.
            const float em = size * scale;
            // In logical units, like `visible`: at size 16 and scale 2, em is 32 and the box
            // reaches 16 left, 24 up, 32 right and 16 down from the pen.
            const Rect reach{(pen - glm::vec2{em, em * 1.5f}) / scale,
                             (pen + glm::vec2{em * 2.0f, em}) / scale};
            if (!overlaps(reach, visible)) {
                continue;
            }
            const detail::AtlasGlyph* placed = atlas.get(font, images, g.glyph, size * scale);
            if (placed == nullptr) {
                // Only noted here; the remaining glyphs are still tried, and build_draw_list
                // decides whether to paint again.
                atlas_full = true;
                continue;
            }
            if (placed->size.x == 0) {
                continue;
            }
            const glm::vec2 min = (pen + glm::vec2(placed->offset)) / scale;
            const glm::vec2 uv_min(placed->position);
            quads.push_back(OverlayQuad{Rect{min, min + glm::vec2(placed->size) / scale},
                                        color_of(g), 0.0f, atlas.image(),
                                        Rect{uv_min, uv_min + glm::vec2(placed->size)}, clip});
        }
    }

    void text(const ComputedNode& node, const Text& t, detail::NodeRecord& record) {
        const TextLayout& laid = record.text_layout(font, t, node.content.size().x, scratch);
        glyphs(laid, node.content.min, t.font_size, node.clip,
               [&](const PlacedGlyph&) { return t.color; });
    }

    void input(const ComputedNode& node, TextInput& in, bool focused, detail::NodeRecord& record) {
        clamp_selection(in);
        const TextLayout& laid = record.input_layout(font, in, scratch);
        const float width = node.content.size().x;
        // A whole number of physical pixels, at least one, in logical units: scale 1 gives 2,
        // scale 2 gives 3 / 2 = 1.5.
        const float caret_width = std::max(1.0f, std::round(1.5f * scale)) / scale;
        const float caret = detail::caret_x(laid, in.caret);
        // Scroll just enough to keep the caret in view, and no further than the text needs.
        in.scroll = std::min(in.scroll, caret);
        // With width 100, caret at 150, caret width 2 and scroll 0, this gives 52. The clamp below
        // then limits it to 102 for a text 200 wide, and to 0 for a text that fits. The result
        // stays in the component, where place_caret reads it through input_text_origin.
        in.scroll = std::max(in.scroll, caret + caret_width - width);
        in.scroll = std::clamp(in.scroll, 0.0f, std::max(0.0f, laid.size.x + caret_width - width));

        const glm::vec2 origin = detail::input_text_origin(node, in, laid);
        const std::optional<Rect> clip = intersect(node.clip, node.content);
        const std::size_t begin = std::min(in.caret, in.anchor);
        const std::size_t end = std::max(in.caret, in.anchor);
        // Pushed before the glyphs, and the caret after them, so the selection lies behind the
        // text.
        if (focused && begin != end) {
            const float x0 = detail::caret_x(laid, begin);
            const float x1 = detail::caret_x(laid, end);
            rect(Rect{origin + glm::vec2{x0, 0.0f}, origin + glm::vec2{x1, laid.line_height}},
                 in.cursor.selection, 0.0f, clip);
        }
        // Half-open range: caret 2 and anchor 5 recolour the glyphs at bytes 2, 3 and 4.
        glyphs(laid, origin, in.font_size, clip, [&](const PlacedGlyph& g) {
            return focused && g.byte >= begin && g.byte < end ? in.cursor.selected_text
                                                              : in.text_color;
        });
        if (focused) {
            const float x = std::round((origin.x + caret) * scale) / scale;
            rect(Rect{{x, origin.y}, {x + caret_width, origin.y + laid.line_height}},
                 in.cursor.caret, 0.0f, clip);
        }
    }

    void paint(const std::vector<ecs::Entity>& stack, std::optional<ecs::Entity> focus) {
        // A second paint must not append to the first one's quads.
        quads.clear();
        atlas_full = false;
        for (ecs::Entity e : stack) {
            const ComputedNode* node = w.get<ComputedNode>(e);
            const Node* style = w.get<Node>(e);
            detail::NodeRecord* record = w.get<detail::NodeRecord>(e);
            if (node == nullptr || style == nullptr || record == nullptr) {
                continue;
            }
            if (const BackgroundColor* bg = w.get<BackgroundColor>(e)) {
                rect(node->rect, bg->color, style->corner_radius, node->clip);
            }
            if (TextInput* in = w.get<TextInput>(e)) {
                input(*node, *in, focus == e, *record);
            } else if (const Text* t = w.get<Text>(e)) {
                text(*node, *t, *record);
            }
        }
    }

    // Atlas coordinates become normalised once the atlas' final size for the frame is known.
    void finish() {
        const float size = static_cast<float>(atlas.size());
        for (OverlayQuad& q : quads) {
            // Quads without the atlas texture keep their uv. This runs once, after the last paint,
            // as a second run would divide again. Pixel 256 becomes 0.5 in a 512 atlas and 0.25 in
            // a 1024 one.
            if (q.texture && *q.texture == atlas.image()) {
                q.uv.min /= size;
                q.uv.max /= size;
            }
        }
    }
};

}  // namespace

void build_draw_list(app::SystemContext& ctx) {
    ecs::World& w = ctx.world;
    const auto window_entity = w.single<window::Window, window::PrimaryWindow>();
    const auto& stack = w.required_resource<UiStack>();
    auto& list = w.required_resource_mut<draw::OverlayDrawList>();
    auto& images = w.required_resource_mut<draw::Assets<draw::Image>>();
    auto& atlas = w.required_resource_mut<detail::GlyphAtlas>();
    auto& font = w.required_resource_mut<Font>();
    if (!window_entity) {
        return;
    }
    const window::Window& win = w.required_get<window::Window>(*window_entity);
    // Painter divides by the scale, so zero, negative or non-finite values fall back to 1.
    const float scale =
        std::isfinite(win.scale_factor) && win.scale_factor > 0.0f ? win.scale_factor : 1.0f;
    const std::optional<ecs::Entity> focus = w.required_resource<InputFocus>().entity;
    Painter painter{w, images, atlas, font, list.quads, scale, Rect{{0.0f, 0.0f}, win.logical_size},
                    {}};
    painter.paint(stack.entities, focus);
    // A full atlas starts over once per frame with only this frame's glyphs; what still does
    // not fit is left out of this frame.
    if (painter.atlas_full && atlas.reset(images)) {
        painter.paint(stack.entities, focus);
    }
    if (painter.atlas_full && !atlas.overflowing) {
        log::logger("engine::ui")
            ->warn("the glyph atlas cannot hold this frame's glyphs; some text is left out");
    }
    // Cleared again by the first frame that fits, so a later overflow is logged anew.
    atlas.overflowing = painter.atlas_full;
    painter.finish();
}

}  // namespace engine::ui
