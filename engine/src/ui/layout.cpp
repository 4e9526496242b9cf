/*
 * Computes a box for the nodes of a UI tree in a flexbox-like way, working in two directions.
 * measure asks upwards from content how large a node wants to be, while place and arrange go
 * downwards, fixing a node's rectangle and then those of its children. Both directions size a
 * container's children through resolve_items and flex, so a measured size and the later
 * arrangement follow the same rules. A missing optional length stands for a size not yet known,
 * which callers replace with content size or zero. Sizes found on the way are remembered for one
 * compute_layout call, and working lists are shared between nesting levels.
 */
#include "engine/ui/layout.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>
#include <optional>

namespace engine::ui {

namespace {

using draw::Rect;
using Opt = std::optional<float>;

// A percentage of an unknown basis gives no value, just like Auto, so callers fall back in one way
// for both. 50 percent of 200 gives 100.
Opt resolve(Val v, Opt basis) {
    switch (v.kind) {
        case Val::Kind::Px:
            return v.value;
        case Val::Kind::Percent:
            return basis ? Opt(*basis * v.value / 100.0f) : std::nullopt;
        case Val::Kind::Auto:
            break;
    }
    return std::nullopt;
}

struct Sides {
    float left = 0.0f;
    float right = 0.0f;
    float top = 0.0f;
    float bottom = 0.0f;
    [[nodiscard]] float horizontal() const { return left + right; }
    [[nodiscard]] float vertical() const { return top + bottom; }
};

// Percentages on all four sides use the width, top and bottom included: 10 percent in a 400 wide
// container is 40 on each side. Auto sides and percentages without a known width count as zero.
Sides sides(const Edges& e, Opt basis_width) {
    return Sides{
        resolve(e.left, basis_width).value_or(0.0f), resolve(e.right, basis_width).value_or(0.0f),
        resolve(e.top, basis_width).value_or(0.0f), resolve(e.bottom, basis_width).value_or(0.0f)};
}

AlignItems alignment_of(const Node& item, const Node& container) {
    switch (item.align_self) {
        case AlignSelf::Auto:
            return container.align_items;
        case AlignSelf::Stretch:
            return AlignItems::Stretch;
        case AlignSelf::Start:
            return AlignItems::Start;
        case AlignSelf::End:
            return AlignItems::End;
        case AlignSelf::Center:
            return AlignItems::Center;
    }
    return container.align_items;
}

// Hidden and absolute children take no room in the line, nor a gap. arrange hands the absolute
// ones to place once the line is done.
bool in_flow(const Node& n) {
    return n.display != Display::None && n.position_type == PositionType::Relative;
}

// One in-flow child of a container, sized along the container's main and cross axes.
struct FlexItem {
    // Index into tree_.items, not the position among the container's children.
    std::size_t index = 0;
    Sides margin;
    // Size before flexing, margins excluded. Shrinking is weighted by it, so it must stay
    // unchanged while main moves.
    float base = 0.0f;
    float main = 0.0f;
    float cross = 0.0f;
    // Cross size known without measuring content, from the style or from stretching, with the
    // style's limits already applied. When empty, the content decides.
    Opt cross_fixed;
    Opt min_main;         // the item's minimum size along the main axis, when it has one
    bool frozen = false;  // shrinking stopped at the item's floor
};

// How far an item without a minimum size of its own may shrink.
enum class Floor : std::uint8_t { Zero, Content };

// The space a container offers its items: its content box, each axis definite or not, and an
// upper bound for content that can wrap.
struct Space {
    Opt width;
    Opt height;
    float max_width = unbounded;
    // Floats are compared exactly, as this serves as the lookup key in content_in. Two nearly
    // equal spaces only cost a second measurement.
    friend bool operator==(const Space&, const Space&) = default;
};

// Holds the state of one layout pass. The tree and the output are held by reference and must
// outlive it, and out needs one slot per tree item before place runs.
class Layout {
public:
    Layout(const LayoutTree& tree, std::vector<LayoutBox>& out)
        : tree_(tree), out_(out), measured_(tree.items.size()) {}

    // The border-box size of item i from its style and content. `fixed` sizes override the
    // style; `cb` is the containing content box for percentages; text wraps at `max_width`.
    glm::vec2 measure(std::size_t i, Opt cb_width, Opt cb_height, Opt fixed_width, Opt fixed_height,
                      float max_width) {
        const LayoutItem& item = tree_.items[i];
        const Node& n = item.style;
        const Opt w =
            fixed_width ? fixed_width : bounded_width(n, resolve(n.width, cb_width), cb_width);
        const Opt h = fixed_height ? fixed_height
                                   : bounded_height(n, resolve(n.height, cb_height), cb_height);
        // With both sizes known the content cannot matter, so the whole subtree is left
        // unmeasured.
        if (w && h) {
            return {*w, *h};
        }
        const Sides pad = sides(n.padding, cb_width);
        // The limit on wrapping is itself held to the node's own width limits before padding comes
        // off. With room for 300, a maximum of 200 and padding of 10 on each side, content may be
        // 180 wide. The dereference is valid because bounded_width returns a value whenever it is
        // given one.
        const float inner_max =
            std::max(0.0f, (w ? *w : *bounded_width(n, max_width, cb_width)) - pad.horizontal());
        // A leaf's content depends on its width bound alone.
        const Space inner =
            item.measure
                ? Space{std::nullopt, std::nullopt, inner_max}
                : Space{w ? Opt(std::max(0.0f, *w - pad.horizontal())) : std::nullopt,
                        h ? Opt(std::max(0.0f, *h - pad.vertical())) : std::nullopt, inner_max};
        const glm::vec2 content = content_in(i, inner);
        // Padding is added before the limits apply, since minimum and maximum sizes describe the
        // border box.
        return {w ? *w : *bounded_width(n, std::max(0.0f, content.x) + pad.horizontal(), cb_width),
                h ? *h : *bounded_height(n, std::max(0.0f, content.y) + pad.vertical(), cb_height)};
    }

    // Positions a root or an absolute child. Offsets and percentages refer to `containing`, while
    // an axis without offsets starts at `content_start`, so such a child begins where its parent's
    // content begins.
    void place(std::size_t i, Rect containing, Rect content_start) {
        const Node& n = tree_.items[i].style;
        if (n.display == Display::None) {
            return;
        }
        const glm::vec2 cb = containing.size();
        const Sides m = sides(n.margin, cb.x);
        const Opt l = resolve(n.left, cb.x);
        const Opt r = resolve(n.right, cb.x);
        const Opt t = resolve(n.top, cb.y);
        const Opt b = resolve(n.bottom, cb.y);
        Opt w = resolve(n.width, cb.x);
        Opt h = resolve(n.height, cb.y);
        // Opposite offsets define a size only when the style gives none: in a width of 300, left
        // 20 and right 30 leave 250 before margins.
        if (!w && l && r) {
            w = std::max(0.0f, cb.x - *l - *r - m.horizontal());
        }
        // The limits go on here because measure takes a fixed width as it is.
        w = bounded_width(n, w, cb.x);
        if (!h && t && b) {
            h = std::max(0.0f, cb.y - *t - *b - m.vertical());
        }
        // Offsets and margins reduce the room for wrapping, which matters only while the width is
        // still open.
        const float max_width =
            std::max(0.0f, cb.x - l.value_or(0.0f) - r.value_or(0.0f) - m.horizontal());
        const glm::vec2 size = measure(i, cb.x, cb.y, w, h, max_width);
        glm::vec2 at;
        // Left wins over right when both are set. Anchoring to the right needs the measured size:
        // right 10 in a container 300 wide puts a 50 wide box at 240.
        at.x = l   ? containing.min.x + *l + m.left
               : r ? containing.max.x - *r - m.right - size.x
                   : content_start.min.x + m.left;
        at.y = t   ? containing.min.y + *t + m.top
               : b ? containing.max.y - *b - m.bottom - size.y
                   : content_start.min.y + m.top;
        arrange(i, Rect{at, at + size}, cb.x);
    }

private:
    // The maximum is applied first and the minimum second, so the minimum wins a conflict: a
    // length of 150 with maximum 100 and minimum 120 becomes 120. An unknown length stays unknown,
    // and a limit that does not resolve is skipped.
    static Opt bounded(Val min, Val max, Opt length, Opt basis) {
        if (!length) {
            return length;
        }
        float bounded = *length;
        if (const Opt upper = resolve(max, basis)) {
            bounded = std::min(bounded, *upper);
        }
        if (const Opt lower = resolve(min, basis)) {
            bounded = std::max(bounded, *lower);
        }
        return std::max(0.0f, bounded);
    }
    static Opt bounded_width(const Node& n, Opt width, Opt cb_width) {
        return bounded(n.min_width, n.max_width, width, cb_width);
    }
    static Opt bounded_height(const Node& n, Opt height, Opt cb_height) {
        return bounded(n.min_height, n.max_height, height, cb_height);
    }

    // Every level of nesting asks its children for their sizes under several constraints, and
    // they ask theirs in turn: without remembering the answers the work would double with each
    // level. Content depends only on the item and the space it is offered.
    glm::vec2 content_in(std::size_t i, const Space& inner) {
        // This reference survives the recursion below, because nested calls append to the lists of
        // other items and the outer vector keeps its size.
        auto& known = measured_[i];
        for (const auto& [space, content] : known) {
            if (space == inner) {
                return content;
            }
        }
        const glm::vec2 content = tree_.items[i].measure ? tree_.items[i].measure(inner.max_width)
                                                         : content_size(i, inner);
        known.emplace_back(inner, content);
        return content;
    }

    // The flex item lists of the calls in progress, one per nesting level, kept for reuse.
    class ScratchItems {
    public:
        // Takes the list at the current depth and adds one only when nesting goes deeper than
        // before. Release follows scope order, so a parent's list stays untouched while its
        // children use deeper ones.
        explicit ScratchItems(Layout& layout) : layout_(layout) {
            if (layout_.depth_ == layout_.scratch_.size()) {
                layout_.scratch_.emplace_back();
            }
            items_ = &layout_.scratch_[layout_.depth_++];
        }
        // A copy would lower depth_ a second time on destruction and hand a list still in use to
        // another call.
        ScratchItems(const ScratchItems&) = delete;
        ScratchItems& operator=(const ScratchItems&) = delete;
        ~ScratchItems() { --layout_.depth_; }
        std::vector<FlexItem>& operator*() { return *items_; }

    private:
        Layout& layout_;
        std::vector<FlexItem>* items_;
    };

    glm::vec2 content_size(std::size_t i, const Space& inner) {
        const Node& n = tree_.items[i].style;
        const bool row = n.flex_direction == FlexDirection::Row;
        ScratchItems scratch(*this);
        std::vector<FlexItem>& items = *scratch;
        const float gap = resolve_items(i, inner, items);
        // The empty case needs its own branch because size() - 1 would wrap around to a huge
        // unsigned number. Three items with a gap of 8 give 16.
        float main = items.empty() ? 0.0f : gap * static_cast<float>(items.size() - 1);
        float cross = 0.0f;
        for (const FlexItem& it : items) {
            main += it.main + (row ? it.margin.horizontal() : it.margin.vertical());
            cross =
                std::max(cross, it.cross + (row ? it.margin.vertical() : it.margin.horizontal()));
        }
        return row ? glm::vec2{main, cross} : glm::vec2{cross, main};
    }

    // Sizes the in-flow children of i inside `inner` and returns the main-axis gap. A main
    // axis without a definite size takes its content, up to the wrap bound for a row.
    float resolve_items(std::size_t i, const Space& inner, std::vector<FlexItem>& items) {
        const LayoutItem& container = tree_.items[i];
        const Node& n = container.style;
        const bool row = n.flex_direction == FlexDirection::Row;
        const Opt main_definite = row ? inner.width : inner.height;
        const Opt cross_definite = row ? inner.height : inner.width;
        const float main_bound = row ? inner.max_width : unbounded;
        const float cross_bound = row ? unbounded : inner.max_width;
        // A percentage gap on an axis of unknown size counts as zero.
        const float gap = resolve(row ? n.column_gap : n.row_gap, main_definite).value_or(0.0f);

        items.clear();
        for (std::size_t c : container.children) {
            const Node& child = tree_.items[c].style;
            if (!in_flow(child)) {
                continue;
            }
            FlexItem it;
            it.index = c;
            it.margin = sides(child.margin, inner.width);
            const float m_main = row ? it.margin.horizontal() : it.margin.vertical();
            const float m_cross = row ? it.margin.vertical() : it.margin.horizontal();
            it.cross_fixed =
                resolve(row ? child.height : child.width, row ? inner.height : inner.width);
            // Stretching applies only where the style gives no usable size and the container's
            // cross size is known. Margins come off first: 100 with margins of 5 and 5 leaves 90.
            if (!it.cross_fixed && cross_definite &&
                alignment_of(child, n) == AlignItems::Stretch) {
                it.cross_fixed = std::max(0.0f, *cross_definite - m_cross);
            }
            it.cross_fixed = row ? bounded_height(child, it.cross_fixed, inner.height)
                                 : bounded_width(child, it.cross_fixed, inner.width);
            // A row item is measured for its width alone here. Its height has to wait, since
            // flexing can change the width and with it the wrapping.
            if (row) {
                const Opt w = bounded_width(child, resolve(child.width, inner.width), inner.width);
                it.base = w ? *w
                            : measure(c, inner.width, inner.height, std::nullopt, it.cross_fixed,
                                      std::max(0.0f, main_bound - m_main))
                                  .x;
            } else {
                // In a column the width comes first, because the height of wrapped content depends
                // on it. The measurement below then takes this width as fixed.
                it.cross = it.cross_fixed
                               ? *it.cross_fixed
                               : measure(c, inner.width, inner.height, std::nullopt, std::nullopt,
                                         std::max(0.0f, cross_bound - m_cross))
                                     .x;
                const Opt h =
                    bounded_height(child, resolve(child.height, inner.height), inner.height);
                it.base =
                    h ? *h
                      : measure(c, inner.width, inner.height, it.cross, std::nullopt, it.cross).y;
            }
            it.main = it.base;
            it.min_main =
                resolve(row ? child.min_width : child.min_height, row ? inner.width : inner.height);
            items.push_back(it);
        }
        // Returning here also keeps the subtraction of one from the item count below from
        // wrapping.
        if (items.empty()) {
            return gap;
        }

        float used = gap * static_cast<float>(items.size() - 1);
        for (const FlexItem& it : items) {
            used += it.main + (row ? it.margin.horizontal() : it.margin.vertical());
        }
        // Without a definite size the target never exceeds what the items use, so they cannot
        // grow. They shrink only when a row passes its bound: items using 500 with a bound of 400
        // must give up 100.
        const float target = main_definite ? *main_definite : std::min(used, main_bound);
        flex(items, target - used, Floor::Zero);

        if (row) {
            for (FlexItem& it : items) {
                // Heights are taken at the final widths, so text squeezed by flexing gets the
                // extra lines it needs.
                it.cross = it.cross_fixed ? *it.cross_fixed
                                          : measure(it.index, inner.width, inner.height, it.main,
                                                    std::nullopt, it.main)
                                                .y;
            }
        }
        return gap;
    }

    // Changes main in place and expects it to equal base on entry. Positive `free` is handed out,
    // negative `free` is taken away.
    void flex(std::vector<FlexItem>& items, float free, Floor floor) {
        if (free > 0.0f) {
            float grow = 0.0f;
            for (const FlexItem& it : items) {
                grow += tree_.items[it.index].style.flex_grow;
            }
            if (grow > 0.0f) {
                for (FlexItem& it : items) {
                    // Dividing by the sum hands out all the free space, even when the factors add
                    // up to less than one. Factors 1 and 3 split 80 into 20 and 60.
                    it.main += free * tree_.items[it.index].style.flex_grow / grow;
                }
            }
            return;
        }
        // Shrink in proportion to shrink factor times base size; an item that would go below its
        // floor stops there and the rest is shared again among the others.
        const auto floor_of = [floor](const FlexItem& it) {
            // A minimum size in the style takes precedence over `floor`. Under Content, an item
            // without one stops at its base and so gives up nothing.
            return it.min_main ? *it.min_main : floor == Floor::Content ? it.base : 0.0f;
        };
        float remaining = -free;
        // Bases 100 and 300 with equal factors and 200 to lose would become 50 and 150. If the
        // first has a minimum of 80 it freezes there, giving 20, and the next round takes the
        // other 180 from the second, leaving 120. A round either freezes at least one item or
        // finishes, so the loop ends.
        while (remaining > 0.0f) {
            float weight = 0.0f;
            for (const FlexItem& it : items) {
                if (!it.frozen) {
                    weight += tree_.items[it.index].style.flex_shrink * it.base;
                }
            }
            // No unfrozen item can shrink further, so the remainder stays as overflow.
            if (weight <= 0.0f) {
                return;
            }
            bool clamped = false;
            for (FlexItem& it : items) {
                const float share = tree_.items[it.index].style.flex_shrink * it.base / weight;
                // Items with a zero share are passed over, so a shrink factor of zero keeps an
                // item at its base size.
                if (!it.frozen && share > 0.0f && it.main - remaining * share <= floor_of(it)) {
                    remaining -= it.main - floor_of(it);
                    it.main = floor_of(it);
                    it.frozen = true;
                    clamped = true;
                }
            }
            if (!clamped) {
                for (FlexItem& it : items) {
                    if (!it.frozen) {
                        it.main -=
                            remaining * tree_.items[it.index].style.flex_shrink * it.base / weight;
                    }
                }
                return;
            }
        }
    }

    // Takes the rectangle as final, records it and lays out the children inside it. `cb_width`
    // serves only to resolve percentage padding.
    void arrange(std::size_t i, Rect rect, Opt cb_width) {
        const LayoutItem& container = tree_.items[i];
        const Node& n = container.style;
        const Sides pad = sides(n.padding, cb_width);
        Rect content{rect.min + glm::vec2{pad.left, pad.top},
                     rect.max - glm::vec2{pad.right, pad.bottom}};
        // Padding larger than the box would turn the content inside out. In a box 10 wide with
        // padding 8 and 6 the edges fall at 8 and 4, and raising the second to 8 gives width zero.
        content.max = glm::max(content.max, content.min);
        out_[i] = LayoutBox{rect, content};
        const glm::vec2 inner = content.size();

        ScratchItems scratch(*this);
        std::vector<FlexItem>& items = *scratch;
        // A scrolling node's children are laid out as if its height had no limit.
        const bool scrolls = n.overflow == Overflow::Scroll;
        // The height is left open for scrolling nodes, so column items keep their base heights and
        // row items are not stretched vertically.
        const float gap =
            resolve_items(i, Space{inner.x, scrolls ? Opt() : Opt(inner.y), inner.x}, items);
        const bool row = n.flex_direction == FlexDirection::Row;
        const float main_size = row ? inner.x : inner.y;
        const float cross_size = row ? inner.y : inner.x;

        const auto used_by_items = [&] {
            float used = items.empty() ? 0.0f : gap * static_cast<float>(items.size() - 1);
            for (const FlexItem& it : items) {
                used += it.main + (row ? it.margin.horizontal() : it.margin.vertical());
            }
            return used;
        };
        float used = used_by_items();
        // The column was sized without a height limit, so its items arrive here unfrozen and at
        // base size, as flex expects. With 200 of room, a 40 high item without a minimum stays at
        // 40, and a 400 high one with minimum 100 and a positive shrink factor drops to 160.
        if (scrolls && !row && used > main_size) {
            // Those with a minimum height give way, so that the others stay in view.
            flex(items, main_size - used, Floor::Content);
            used = used_by_items();
        }
        float tallest = 0.0f;
        for (const FlexItem& it : items) {
            tallest = std::max(tallest, it.cross + it.margin.vertical());
        }
        float free = main_size - used;
        float scroll = 0.0f;
        if (scrolls) {
            // Overflowing content starts at the top, where scrolling can reach it.
            free = std::max(0.0f, free);
            // The scroll range is what sticks out past the content box: 500 of content in 200
            // allows 0 to 300, so a request for 1000 becomes 300. Infinite and NaN requests become
            // 0, and the result is stored for the caller.
            const float overflow = std::max(0.0f, (row ? tallest : used) - inner.y);
            scroll = std::isfinite(container.scroll_y)
                         ? std::clamp(container.scroll_y, 0.0f, overflow)
                         : 0.0f;
            out_[i].scroll_y = scroll;
        }
        const auto count = static_cast<float>(items.size());
        float offset = 0.0f;
        float spacing = 0.0f;
        // With 60 free and three items, SpaceBetween adds 30 between neighbours, SpaceAround adds
        // 20 with 10 at the ends, and SpaceEvenly uses 15 throughout. When items overflow, free is
        // negative: End then pushes them out past the start, while Center, SpaceAround and
        // SpaceEvenly spill equally on both sides.
        switch (n.justify_content) {
            case JustifyContent::Start:
                break;
            case JustifyContent::End:
                offset = free;
                break;
            case JustifyContent::Center:
                offset = free / 2.0f;
                break;
            case JustifyContent::SpaceBetween:
                if (free > 0.0f && items.size() > 1) {
                    spacing = free / (count - 1.0f);
                }
                break;
            case JustifyContent::SpaceAround:
                if (free > 0.0f) {
                    spacing = free / count;
                    offset = spacing / 2.0f;
                } else {
                    offset = free / 2.0f;
                }
                break;
            case JustifyContent::SpaceEvenly:
                if (free > 0.0f) {
                    spacing = free / (count + 1.0f);
                    offset = spacing;
                } else {
                    offset = free / 2.0f;
                }
                break;
        }

        float pos = (row ? content.min.x : content.min.y) + offset;
        const float cross_start = row ? content.min.y : content.min.x;
        for (const FlexItem& it : items) {
            const Sides& m = it.margin;
            pos += row ? m.left : m.top;
            const float m_start = row ? m.top : m.left;
            const float m_end = row ? m.bottom : m.right;
            float cross_pos = cross_start + m_start;
            switch (alignment_of(tree_.items[it.index].style, n)) {
                case AlignItems::Stretch:
                case AlignItems::Start:
                    break;
                case AlignItems::End:
                    cross_pos = cross_start + cross_size - m_end - it.cross;
                    break;
                case AlignItems::Center:
                    // Centres the item together with its margins: in a cross size of 100, an item
                    // of 40 with a leading margin of 10 starts at 10 + 25 = 35.
                    cross_pos += (cross_size - m_start - m_end - it.cross) / 2.0f;
                    break;
            }
            // Scrolling moves items vertically in rows and columns alike.
            const glm::vec2 at = (row ? glm::vec2{pos, cross_pos} : glm::vec2{cross_pos, pos}) -
                                 glm::vec2{0.0f, scroll};
            const glm::vec2 size =
                row ? glm::vec2{it.main, it.cross} : glm::vec2{it.cross, it.main};
            // The recursion claims deeper scratch lists, so `items` stays valid through the loop.
            arrange(it.index, Rect{at, at + size}, inner.x);
            pos += it.main + (row ? m.right : m.bottom) + gap + spacing;
        }

        for (std::size_t c : container.children) {
            const Node& child = tree_.items[c].style;
            if (child.display != Display::None && child.position_type == PositionType::Absolute) {
                // Absolute children measure from the whole border box, and `content` is passed
                // without the scroll shift, so they stay put while in-flow items scroll.
                place(c, rect, content);
            }
        }
    }

    const LayoutTree& tree_;
    std::vector<LayoutBox>& out_;
    std::vector<std::vector<std::pair<Space, glm::vec2>>> measured_;  // per item
    std::deque<std::vector<FlexItem>> scratch_;  // a deque: growing keeps lists in place
    std::size_t depth_ = 0;
};

}  // namespace

// Boxes share the indices of tree.items. Items that no root reaches, and those under a hidden
// node, keep a default LayoutBox.
std::vector<LayoutBox> compute_layout(const LayoutTree& tree, glm::vec2 viewport) {
    std::vector<LayoutBox> out(tree.items.size());
    Layout layout(tree, out);
    const Rect window{{0.0f, 0.0f}, viewport};
    for (std::size_t root : tree.roots) {
        layout.place(root, window, window);
    }
    return out;
}

}  // namespace engine::ui
