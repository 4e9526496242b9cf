// Flex layout: small trees and the rectangles computed for them in an 800 x 600 window.
#include "engine/ui/layout.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using namespace engine::ui;
using engine::draw::Rect;

namespace {

// The space offered to roots, and what their percent sizes and offsets refer to.
constexpr glm::vec2 window{800.0f, 600.0f};

// Builds a layout tree; leaves measure like text: `wide` logical pixels on one line, wrapping
// into as many lines of `line` pixels as the width limit needs.
struct Tree {
    // Items refer to each other by index, which stays valid as the vector grows; a reference to an
    // item would not.
    LayoutTree tree;

    // Appends an item and returns its index, so items are numbered in order of creation and the
    // expected rectangles use those numbers. A parent must exist before its children. Without one,
    // the item becomes a root.
    std::size_t node(Node style, std::optional<std::size_t> parent = std::nullopt) {
        const std::size_t i = tree.items.size();
        tree.items.push_back(LayoutItem{style, {}, {}});
        if (parent) {
            tree.items[*parent].children.push_back(i);
        } else {
            tree.roots.push_back(i);
        }
        return i;
    }
    std::size_t leaf(std::size_t parent, float wide, float line, Node style = {}) {
        const std::size_t i = node(style, parent);
        // Captures by value, because the tree calls this long after leaf has returned.
        tree.items[i].measure = [wide, line](float max_width) {
            // A text 2000 wide limited to 768 needs ceil(2.6) = 3 lines. Raising the limit to at
            // least 1 keeps the division finite when no room is left.
            const float lines =
                max_width >= wide ? 1.0f : std::ceil(wide / std::max(max_width, 1.0f));
            return glm::vec2{std::min(wide, max_width), lines * line};
        };
        return i;
    }
    // A leaf that measures like a one-line text cut to its width.
    std::size_t line(std::size_t parent, float wide, float height, Node style = {}) {
        const std::size_t i = node(style, parent);
        // The limit cuts the width but adds no height, so a shrunken item of this kind keeps its
        // row's height.
        tree.items[i].measure = [wide, height](float max_width) {
            return glm::vec2{std::min(wide, max_width), height};
        };
        return i;
    }
};

// Build is a plain function pointer, so the lambdas below cannot capture anything. Expected pairs
// an item's index with its rectangle and may leave items out.
struct Case {
    std::string name;
    void (*build)(Tree&);
    std::vector<std::pair<std::size_t, Rect>> expected;
};

// Takes two corners, not a corner and a size.
Rect r(float x0, float y0, float x1, float y1) {
    return Rect{{x0, y0}, {x1, y1}};
}

Node full_screen_column() {
    return Node{
        .flex_direction = FlexDirection::Column, .width = percent(100), .height = percent(100)};
}

// Each case builds one tree, sometimes with two roots, and works in window coordinates.
const std::vector<Case> cases = {
    {"centred column with a row gap",
     [](Tree& t) {
         Node root = full_screen_column();
         root.justify_content = JustifyContent::Center;
         root.align_items = AlignItems::Center;
         root.row_gap = px(10);
         // The content is 20 + 10 + 30 = 60 high, so it starts at (600 - 60) / 2 = 270 and the
         // second item at 300. Across, each item is centred by its own width.
         const auto n = t.node(root);
         t.leaf(n, 100, 20);
         t.leaf(n, 60, 30);
     },
     {{0, r(0, 0, 800, 600)}, {1, r(350, 270, 450, 290)}, {2, r(370, 300, 430, 330)}}},
    {"row with padding and a column gap stretches its items",
     [](Tree& t) {
         // Padding leaves y from 10 to 90, which both items fill although their text is 20 high.
         // The second starts at 10 + 50 + 5 = 65.
         const auto n = t.node(Node{.width = px(300),
                                    .height = px(100),
                                    .padding = Edges::all(px(10)),
                                    .column_gap = px(5)});
         t.leaf(n, 50, 20);
         t.leaf(n, 70, 20);
     },
     {{0, r(0, 0, 300, 100)}, {1, r(10, 10, 60, 90)}, {2, r(65, 10, 135, 90)}}},
    {"percent sizes are of the parent's content box",
     [](Tree& t) {
         Node root = full_screen_column();
         // The content box is 760 x 560, so half the width is 380 and a quarter of the height is
         // 140, both measured from 20, 20.
         root.padding = Edges::all(px(20));
         const auto n = t.node(root);
         t.node(Node{.width = percent(50), .height = percent(25)}, n);
     },
     {{1, r(20, 20, 400, 160)}}},
    {"absolute offsets from the right and bottom, in pixels and percent",
     [](Tree& t) {
         const auto n = t.node(Node{.width = percent(100), .height = percent(100)});
         // The far edges are fixed first, at 800 - 12 = 788 and 600 - 8 = 592; the measured 100 x
         // 30 then extends back from them.
         t.leaf(n, 100, 30,
                Node{.position_type = PositionType::Absolute, .right = px(12), .bottom = px(8)});
         // Ten percent of 800 puts the right edge at 720, and half of 600 puts the top at 300. The
         // sibling before it has no influence.
         t.node(Node{.position_type = PositionType::Absolute,
                     .width = px(40),
                     .height = px(40),
                     .right = percent(10),
                     .top = percent(50)},
                n);
     },
     {{1, r(688, 562, 788, 592)}, {2, r(680, 300, 720, 340)}}},
    {"negative margins centre an absolute dot on the window's centre",
     [](Tree& t) {
         const auto n = t.node(Node{.width = percent(100), .height = percent(100)});
         // The offset gives 400, 300 and the margin of -2 moves it to 398, 298, so a dot of 4 px
         // straddles the centre.
         t.node(Node{.position_type = PositionType::Absolute,
                     .width = px(4),
                     .height = px(4),
                     .margin = Edges::all(px(-2)),
                     .left = percent(50),
                     .top = percent(50)},
                n);
     },
     {{1, r(398, 298, 402, 302)}}},
    {"a column stretches its items unless they align themselves",
     [](Tree& t) {
         const auto n = t.node(Node{.flex_direction = FlexDirection::Column, .width = px(200)});
         t.leaf(n, 50, 20);
         t.leaf(n, 50, 20, Node{.align_self = AlignSelf::Center});
         // The margin counts toward the column's height, 20 + 20 + 30 = 70, and holds the item 5
         // px off the right edge: 200 - 5 - 50 = 145.
         t.leaf(n, 50, 20, Node{.align_self = AlignSelf::End, .margin = Edges::all(px(5))});
     },
     {{0, r(0, 0, 200, 70)},
      {1, r(0, 0, 200, 20)},
      {2, r(75, 20, 125, 40)},
      {3, r(145, 45, 195, 65)}}},
    {"nested rows and columns size from their content",
     [](Tree& t) {
         // No size is set, so the root fits its content instead of the window: 100 + 16 wide, and
         // 20 + 4 + 15 + 16 = 55 high.
         const auto col = t.node(Node{.flex_direction = FlexDirection::Column,
                                      .padding = Edges::all(px(8)),
                                      .row_gap = px(4)});
         // Its own content is 30 + 6 + 40 = 76 wide, but the column stretches it to the 100 of the
         // widest item. Start alignment keeps the 10 px leaf from stretching to 20.
         const auto row = t.node(Node{.align_items = AlignItems::Start, .column_gap = px(6)}, col);
         t.leaf(row, 30, 10);
         t.leaf(row, 40, 20);
         t.leaf(col, 100, 15);
     },
     {{0, r(0, 0, 116, 55)},
      {1, r(8, 8, 108, 28)},
      {2, r(8, 8, 38, 18)},
      {3, r(44, 8, 84, 28)},
      {4, r(8, 32, 108, 47)}}},
    {"space between and end justification",
     [](Tree& t) {
         // The 150 px left over are split between two gaps, so the items start at 0, 125 and 250.
         const auto a = t.node(Node{.justify_content = JustifyContent::SpaceBetween,
                                    .align_items = AlignItems::Start,
                                    .width = px(300),
                                    .height = px(50)});
         for (int i = 0; i < 3; ++i) {
             t.leaf(a, 50, 10);
         }
         // Another root, placed by its own offset. It takes index 4, which makes its leaf item 5.
         const auto b = t.node(Node{.position_type = PositionType::Absolute,
                                    .justify_content = JustifyContent::End,
                                    .align_items = AlignItems::End,
                                    .width = px(300),
                                    .height = px(50),
                                    .top = px(100)});
         t.leaf(b, 50, 10);
     },
     {{1, r(0, 0, 50, 10)},
      {2, r(125, 0, 175, 10)},
      {3, r(250, 0, 300, 10)},
      {5, r(250, 140, 300, 150)}}},
    {"items grow into free space and shrink by their base size",
     [](Tree& t) {
         const auto a = t.node(Node{.width = px(100), .height = px(10)});
         t.leaf(a, 20, 10);
         // The only item that grows takes all 60 free pixels on top of its 20.
         t.leaf(a, 20, 10, Node{.flex_grow = 1});
         const auto b = t.node(Node{.position_type = PositionType::Absolute,
                                    .width = px(100),
                                    .height = px(10),
                                    .top = px(20)});
         // The two are 20 px too wide together and give way in the ratio 90 to 30, so 15 and 5,
         // leaving 75 and 25.
         t.node(Node{.width = px(90)}, b);
         t.node(Node{.width = px(30)}, b);
     },
     {{1, r(0, 0, 20, 10)},
      {2, r(20, 0, 100, 10)},
      {4, r(0, 20, 75, 30)},
      {5, r(75, 20, 100, 30)}}},
    {"a hidden node takes no space",
     [](Tree& t) {
         const auto n = t.node(Node{.flex_direction = FlexDirection::Column});
         // Hiding covers the subtree: the node and its child get empty boxes but keep their
         // indices, and the next sibling starts at the top.
         const auto hidden = t.leaf(n, 50, 20, Node{.display = Display::None});
         t.leaf(hidden, 10, 10);
         t.leaf(n, 50, 20);
     },
     {{0, r(0, 0, 50, 20)}, {1, r(0, 0, 0, 0)}, {2, r(0, 0, 0, 0)}, {3, r(0, 0, 50, 20)}}},
    {"a long text in a right-aligned box wraps inside the window",
     [](Tree& t) {
         const auto list = t.node(Node{.position_type = PositionType::Absolute,
                                       .flex_direction = FlexDirection::Column,
                                       .align_items = AlignItems::End,
                                       .right = px(12),
                                       .top = px(12),
                                       .row_gap = px(6)});
         // The first padding value is horizontal and the second vertical. Three lines of 19 plus
         // 12 make the box 69 high, from 12 to 81.
         const auto box = t.node(Node{.padding = Edges::axes(px(10), px(6))}, list);
         t.leaf(box, 2000, 19);
         // Fits its text at 100 + 20 = 120 wide and is aligned to the list's right edge, so it
         // starts at 788 - 120 = 668.
         const auto small = t.node(Node{.padding = Edges::axes(px(10), px(6))}, list);
         t.leaf(small, 100, 19);
     },
     // 788 px are left of the right offset; the text gets 768 of them and needs 3 lines.
     {{0, r(0, 12, 788, 118)},
      {1, r(0, 12, 788, 81)},
      {2, r(10, 18, 778, 75)},
      {3, r(668, 87, 788, 118)},
      {4, r(678, 93, 778, 112)}}},
    {"a maximum height bounds a size from content or set, never a smaller one",
     [](Tree& t) {
         const auto n =
             t.node(Node{.align_items = AlignItems::Start, .width = px(300), .height = px(200)});
         const Node bounded{.flex_direction = FlexDirection::Column, .max_height = percent(100)};
         // The node is created before its leaf because its index is an argument, so the boxes are
         // items 1, 3 and 5. Content of 500 is held to the parent's 200, while the 30 px one below
         // is left alone.
         t.leaf(t.node(bounded, n), 50, 500);
         t.leaf(t.node(bounded, n), 50, 30);
         t.node(Node{.width = px(50), .height = px(300), .max_height = px(120)}, n);
     },
     {{1, r(0, 0, 50, 200)}, {3, r(50, 0, 100, 30)}, {5, r(100, 0, 150, 120)}}},
    {"a maximum width bounds a width from content, set or stretching; text wraps inside",
     [](Tree& t) {
         const auto n = t.node(Node{.flex_direction = FlexDirection::Column,
                                    .align_items = AlignItems::Start,
                                    .width = px(500),
                                    .height = px(400)});
         const Node padded{.max_width = px(200), .padding = Edges::axes(px(10), px(0))};
         // Padding comes out of the maximum: 200 - 20 leaves the text 180.
         t.leaf(t.node(padded, n), 1000, 20);
         // The set 300 exceeds half of the parent's 500, so the box is 250 wide.
         t.leaf(t.node(Node{.width = px(300), .max_width = percent(50)}, n), 100, 20);
         // Stretching would give 500; the maximum stops it at 120. The last box, with a maximum of
         // 400, stays at its content's 80.
         const Node stretched{.align_self = AlignSelf::Stretch, .max_width = px(120)};
         t.leaf(t.node(stretched, n), 50, 20);
         t.leaf(t.node(Node{.max_width = px(400)}, n), 80, 20);
     },
     // 180 px of text width: 6 lines.
     {{1, r(0, 0, 200, 120)},
      {2, r(10, 0, 190, 120)},
      {3, r(0, 120, 250, 140)},
      {5, r(0, 140, 120, 160)},
      {7, r(0, 160, 80, 180)}}},
    {"bounded boxes: one right-aligned wraps its text, a row shrinks its one-line text",
     [](Tree& t) {
         const auto list = t.node(Node{.position_type = PositionType::Absolute,
                                       .flex_direction = FlexDirection::Column,
                                       .align_items = AlignItems::End,
                                       .right = px(12),
                                       .top = px(12)});
         const Node box{.max_width = px(300), .padding = Edges::axes(px(10), px(6))};
         t.leaf(t.node(box, list), 2000, 19);
         // A second root whose content needs 1000 + 60 + 30 and two gaps of 10, so 1110 against a
         // maximum of 300. The other two refuse to shrink, so the first gives up all 810 and keeps
         // 190.
         const auto row = t.node(Node{.max_width = px(300), .column_gap = px(10)});
         t.line(row, 1000, 20);
         t.leaf(row, 60, 20, Node{.flex_shrink = 0.0f});
         t.leaf(row, 30, 20, Node{.flex_shrink = 0.0f});
     },
     // The box's text gets 280 px: 8 lines. The row's fixed items keep their widths.
     {{1, r(488, 12, 788, 176)},
      {2, r(498, 18, 778, 170)},
      {3, r(0, 0, 300, 20)},
      {4, r(0, 0, 190, 20)},
      {5, r(200, 0, 260, 20)},
      {6, r(270, 0, 300, 20)}}},
};

const std::vector<Case> minimum_cases = {
    {"a minimum size bounds a size from content or set, and wins over a maximum",
     [](Tree& t) {
         const auto n =
             t.node(Node{.align_items = AlignItems::Start, .width = px(300), .height = px(100)});
         // The minimum widens the box, not the text inside it, which keeps its 50.
         t.leaf(t.node(Node{.min_width = px(80)}, n), 50, 20);
         t.node(Node{.width = px(20), .min_width = percent(10), .min_height = px(35)}, n);
         // The maximum first cuts 40 to 10, then the minimum raises it to 25. In the reverse order
         // the result would be 10.
         t.node(Node{.width = px(40),
                     .height = px(10),
                     .min_width = px(25),
                     .min_height = px(15),
                     .max_width = px(10)},
                n);
     },
     {{1, r(0, 0, 80, 20)}, {2, r(0, 0, 50, 20)}, {3, r(80, 0, 110, 35)}, {4, r(110, 0, 135, 15)}}},
    {"shrinking stops at a minimum size and the others take the rest, along either axis",
     [](Tree& t) {
         const auto row = t.node(Node{.width = px(100), .height = px(10)});
         t.node(Node{.width = px(80), .min_width = px(60)}, row);
         t.node(Node{.width = px(80)}, row);
         const auto column = t.node(Node{.position_type = PositionType::Absolute,
                                         .flex_direction = FlexDirection::Column,
                                         .width = px(10),
                                         .height = px(100),
                                         .top = px(20)});
         // The same along y, with the minimum as a percentage: 70 of the column's 100. This item
         // gives 10 and the other the remaining 50, ending at 30.
         t.node(Node{.height = px(80), .min_height = percent(70)}, column);
         t.node(Node{.height = px(80)}, column);
     },
     // 60 px too many: the first would give half, 30, but stops 20 down, at its minimum.
     {{1, r(0, 0, 60, 10)}, {2, r(60, 0, 100, 10)}, {4, r(0, 20, 10, 90)}, {5, r(0, 90, 10, 120)}}},
};

// Builds and lays out a fresh tree for each case, then compares just the items listed. The trace
// names the case, and the expectations go on after a failure, so one run shows each wrong edge.
void expect_rectangles(const std::vector<Case>& table) {
    for (const Case& c : table) {
        SCOPED_TRACE(c.name);
        Tree t;
        c.build(t);
        const std::vector<LayoutBox> boxes = compute_layout(t.tree, window);
        for (const auto& [item, rect] : c.expected) {
            // Boxes are parallel to the tree's items, so an index from the builder finds its box.
            const Rect got = boxes[item].rect;
            EXPECT_NEAR(got.min.x, rect.min.x, 1e-3f) << "item " << item;
            EXPECT_NEAR(got.min.y, rect.min.y, 1e-3f) << "item " << item;
            EXPECT_NEAR(got.max.x, rect.max.x, 1e-3f) << "item " << item;
            EXPECT_NEAR(got.max.y, rect.max.y, 1e-3f) << "item " << item;
        }
    }
}

}  // namespace

TEST(Layout, TreesComputeTheirRectangles) {
    expect_rectangles(cases);
}

TEST(Layout, MinimumSizesBoundSizesAndStopShrinking) {
    expect_rectangles(minimum_cases);
}

TEST(Layout, ContentBoxIsInsideThePadding) {
    Tree t;
    // Four different values reveal the order left, right, top, bottom: x runs from 1 to 100 - 2
    // and y from 3 to 40 - 4.
    t.node(Node{.width = px(100), .height = px(40), .padding = Edges{px(1), px(2), px(3), px(4)}});
    const auto boxes = compute_layout(t.tree, window);
    EXPECT_EQ(boxes[0].content, r(1, 3, 98, 36));
}

TEST(Layout, MeasuringANestedChainCostsInProportionToItsDepth) {
    // Rows and columns nested alternately, each sized by its content, with one text at the
    // bottom: every level asks its child for sizes under several constraints.
    const auto measures = [](int depth) {
        Tree t;
        std::size_t parent = t.node(Node{.padding = Edges::all(px(1))});
        // Starts at 1 because the root is the first level. The root is a row, so odd levels are
        // columns to keep the directions alternating.
        for (int level = 1; level < depth; ++level) {
            parent = t.node(
                Node{.flex_direction = level % 2 == 0 ? FlexDirection::Row : FlexDirection::Column,
                     .padding = Edges::all(px(1))},
                parent);
        }
        const std::size_t text = t.leaf(parent, 100, 20);
        int calls = 0;
        // The capture copies the old function before the assignment replaces it. The counter is
        // held by reference, which works because layout finishes before this lambda returns.
        t.tree.items[text].measure = [&calls, inner = t.tree.items[text].measure](float max) {
            ++calls;
            return inner(max);
        };
        const auto boxes = compute_layout(t.tree, window);
        // Guards against a low count reached by not measuring properly.
        EXPECT_NEAR(boxes[text].rect.size().x, 100.0f, 1e-3f) << depth;
        return calls;
    };
    const int shallow = measures(10);
    const int deep = measures(20);
    // Twice the depth may cost about twice the calls. If each level asked its child twice without
    // remembering the answers, ten more levels would multiply them by 1024.
    EXPECT_LE(deep, 2 * shallow + 10) << shallow << " calls at depth 10, " << deep << " at 20";
}

TEST(Layout, AScrollingNodeKeepsItsChildrenWholeAndClampsItsScroll) {
    struct Case {
        float asked;
        float applied;
    };
    // Three children of 60 px in 80 px of content: 100 px overflow.
    for (const Case& c : {Case{30, 30}, Case{500, 100}, Case{-5, 0}, Case{NAN, 0}}) {
        SCOPED_TRACE(c.asked);
        Tree t;
        // Centring would start the overflowing children 50 px above the content, where scrolling
        // cannot reach. The rectangles below show that they start at its top instead.
        const auto n = t.node(Node{.flex_direction = FlexDirection::Column,
                                   .justify_content = JustifyContent::Center,
                                   .width = px(100),
                                   .height = px(100),
                                   .padding = Edges::all(px(10)),
                                   .overflow = Overflow::Scroll});
        // The request goes in on the item; the clamped offset comes back in the box.
        t.tree.items[n].scroll_y = c.asked;
        for (int i = 0; i < 3; ++i) {
            t.leaf(n, 50, 60);
        }
        const auto boxes = compute_layout(t.tree, window);
        EXPECT_EQ(boxes[n].scroll_y, c.applied);
        for (std::size_t i = 1; i <= 3; ++i) {
            // At the full scroll of 100 the third child runs from 30 to 90, so its bottom meets
            // the bottom of the content box.
            const float top = 10.0f + 60.0f * static_cast<float>(i - 1) - c.applied;
            EXPECT_EQ(boxes[i].rect, r(10, top, 90, top + 60)) << i;
        }
    }
}

TEST(Layout, AScrollingColumnGivesWayOnlyByItsItemsWithAMinimumHeight) {
    // A heading and a footer of 40 px around a list that scrolls on its own: at most 150 px of
    // its 300, at least 60.
    struct Case {
        float height;
        float list;
        float overflow;
    };
    // The list wants its maximum of 150, for 230 in all. A height of 300 holds that, 200 makes the
    // list give up 30, and at 120 it stops at its minimum of 60, leaving 140 - 120 = 20 to scroll.
    for (const Case& c : {Case{300, 150, 0}, Case{200, 120, 0}, Case{120, 60, 20}}) {
        SCOPED_TRACE(c.height);
        Tree t;
        const auto n = t.node(Node{.flex_direction = FlexDirection::Column,
                                   .width = px(100),
                                   .height = px(c.height),
                                   .overflow = Overflow::Scroll});
        // Far beyond any overflow here, so the clamped result equals the overflow itself.
        t.tree.items[n].scroll_y = 1000.0f;
        const auto heading = t.leaf(n, 50, 40);
        // The minimum height is what allows this item to shrink inside a scrolling column; the
        // heading and footer have none and keep their 40 px.
        const auto list = t.node(Node{.flex_direction = FlexDirection::Column,
                                      .min_height = px(60),
                                      .max_height = px(150),
                                      .overflow = Overflow::Scroll},
                                 n);
        const auto rows = t.leaf(list, 50, 300);
        const auto footer = t.leaf(n, 50, 40);
        const auto boxes = compute_layout(t.tree, window);
        EXPECT_EQ(boxes[n].scroll_y, c.overflow);
        // Scrolling moves the children up by the applied offset, so the heading's top goes above
        // the node.
        EXPECT_EQ(boxes[heading].rect, r(0, -c.overflow, 100, 40 - c.overflow));
        const float list_top = 40 - c.overflow;
        EXPECT_EQ(boxes[list].rect, r(0, list_top, 100, list_top + c.list));
        EXPECT_EQ(boxes[rows].rect.size().y, 300.0f) << "the list's own rows stay whole";
        // The footer follows the list's reduced height, and in the last case ends at 120, the
        // bottom of the node.
        EXPECT_EQ(boxes[footer].rect, r(0, list_top + c.list, 100, list_top + c.list + 40));
    }
}
