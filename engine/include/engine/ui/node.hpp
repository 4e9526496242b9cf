// UI nodes: the layout style of an entity (a flexbox subset), what a node shows (background,
// text) and what layout computed for it. An entity is a UI node when it has `Node`; its UI
// parent is its parent in the world's hierarchy when that parent is a node too, otherwise it
// is a root laid out against the primary window. All lengths are logical pixels.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include <glm/vec2.hpp>

#include "engine/draw/color.hpp"
#include "engine/draw/overlay.hpp"

namespace engine::ui {

// A width limit that never binds.
inline constexpr float unbounded = std::numeric_limits<float>::infinity();

// A length: automatic (from content or context), logical pixels, or percent of the parent.
struct Val {
    enum class Kind : std::uint8_t { Auto, Px, Percent };
    Kind kind = Kind::Auto;
    float value = 0.0f;

    friend constexpr bool operator==(const Val&, const Val&) = default;
};
[[nodiscard]] constexpr Val px(float v) {
    return Val{Val::Kind::Px, v};
}
[[nodiscard]] constexpr Val percent(float v) {
    return Val{Val::Kind::Percent, v};
}

// Four edges (padding, margin). Automatic edges count as 0. Percent edges are of the width of
// the parent's content box, for the vertical edges too.
struct Edges {
    Val left;
    Val right;
    Val top;
    Val bottom;

    [[nodiscard]] static constexpr Edges all(Val v) { return Edges{v, v, v, v}; }
    [[nodiscard]] static constexpr Edges axes(Val horizontal, Val vertical) {
        return Edges{horizontal, horizontal, vertical, vertical};
    }
    friend constexpr bool operator==(const Edges&, const Edges&) = default;
};

enum class Display : std::uint8_t { Flex, None };  // None: not laid out, drawn or picked
enum class PositionType : std::uint8_t { Relative, Absolute };
enum class FlexDirection : std::uint8_t { Row, Column };
// Placement along the main axis. With negative free space the space-* kinds fall back like
// the web's flexbox: space-between to start, the others to centre.
enum class JustifyContent : std::uint8_t {
    Start,
    End,
    Center,
    SpaceBetween,
    SpaceAround,
    SpaceEvenly
};
// Placement across the main axis; Stretch fills the line unless the cross size is set.
enum class AlignItems : std::uint8_t { Stretch, Start, End, Center };
enum class AlignSelf : std::uint8_t { Auto, Stretch, Start, End, Center };
// What a node does with children taller than its content box. Scroll lays its children out as
// if its height were unlimited (they keep their content heights, nothing shrinks, overflowing
// content starts at the top whatever the justification), but for the items of a column that have
// a `min_height`: those give way, down to it, as far as the children then fit the content box.
// It shifts the in-flow children up by the node's ScrollPosition, clips all its descendants to
// its content box, and lets the mouse wheel over it move them. Scrolling is vertical only.
enum class Overflow : std::uint8_t { Visible, Scroll };

// Layout style, with the defaults of the web's flexbox: a row, items at the start, stretched
// across, sizes from content.
struct Node {
    Display display = Display::Flex;
    // Absolute nodes are taken out of the flow and placed by `left`/`right`/`top`/`bottom`
    // inside the parent's padding box (a root's: the window). Offsets of relative nodes are
    // ignored.
    PositionType position_type = PositionType::Relative;
    FlexDirection flex_direction = FlexDirection::Row;
    JustifyContent justify_content = JustifyContent::Start;
    AlignItems align_items = AlignItems::Stretch;
    AlignSelf align_self = AlignSelf::Auto;

    // Border-box size. Percent of the parent's content box (a root's: the window); a percent
    // height inside a parent whose height comes from its content counts as automatic.
    Val width;
    Val height;
    // Lower bounds of the border-box width and height, as the maximums below bound them (percent
    // of the parent's content box, ignored where that length is not known); a minimum wins over a
    // maximum, and shrinking stops at it.
    Val min_width;
    Val min_height;
    // Upper bound of the border-box width, whether it comes from `width`, from content or from
    // stretching; percent of the parent's content box, ignored where that width is not known.
    // Content is laid out inside it (texts wrap or are cut there). Growing does not respect it.
    Val max_width;
    // Upper bound of the border-box height, whether it comes from `height`, from content or from
    // stretching; percent of the parent's content box, ignored where that height is not known.
    // Growing does not respect it.
    Val max_height;
    Edges padding;
    Edges margin;  // may be negative
    Val left;
    Val right;
    Val top;
    Val bottom;
    // Gaps between items: `row_gap` between the items of a column, `column_gap` between the
    // items of a row. Percent of the node's own content box along that axis.
    Val row_gap;
    Val column_gap;
    // Share of positive free space an item takes, and its weight (times its base size) when
    // items overflow the line. Items may shrink below their content, down to their minimum size.
    float flex_grow = 0.0f;
    float flex_shrink = 1.0f;

    float corner_radius = 0.0f;  // all four corners, logical pixels
    Overflow overflow = Overflow::Visible;

    friend bool operator==(const Node&, const Node&) = default;
};

// How far a node with Overflow::Scroll has scrolled its children up, in logical pixels. Layout
// keeps it between 0 and the height by which the children overflow the content box; the wheel
// adds it when missing.
struct ScrollPosition {
    float y = 0.0f;
};

struct BackgroundColor {
    draw::Color color = draw::Color::transparent();
};

// Only the regular face of the default font is embedded; other weights draw as regular.
inline constexpr std::uint16_t font_weight_normal = 400;

// How a text meets the width of its node.
enum class TextFit : std::uint8_t {
    // Lines wrap at spaces, or inside a word that alone is too long.
    Wrap,
    // One line ("\n" is not drawn either), cut where it would pass the width and ended with
    // "…": never wider than the room it is given, and a narrower room only cuts it further.
    Ellipsis,
};

// Text shown in the node's content box: any UTF-8 ("\n" breaks the line; other control
// characters are not drawn; code points the font lacks draw as a box), fitted to the node's
// width as `fit` says.
struct Text {
    std::string value;
    float font_size = 16.0f;  // logical pixels per em
    draw::Color color = draw::Color::white();
    std::uint16_t weight = font_weight_normal;
    TextFit fit = TextFit::Wrap;
    // With Wrap: at most this many lines, the last ended with "…" where the text goes on past it;
    // 0 sets no limit. Bounds the height of a text from outside as the width bounds its lines.
    std::uint32_t max_lines = 0;

    friend bool operator==(const Text&, const Text&) = default;
};

// Draws the node and its subtree in a global layer: layers are drawn (and picked) in order of
// this value; layers with equal values, and roots without one (value 0), in the order they
// were first laid out. Inside a layer, a parent is drawn before its children, siblings in
// child order.
struct GlobalZIndex {
    int value = 0;
};

// Written by layout in PostUpdate for every displayed node: the border box in logical pixels
// from the window's top left.
struct ComputedNode {
    draw::Rect rect;
    draw::Rect content;  // inside the padding
    // The part of the window the scrolling ancestors leave visible; drawing and picking stay
    // inside it. None: nothing clips the node.
    std::optional<draw::Rect> clip;
    std::uint64_t first_laid_out = 0;  // order of first layout, breaks ties between layers
};

}  // namespace engine::ui
