// The notice list and the button kit on the real application, run headless with manual time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client_app.hpp"
#include "engine/ui/node.hpp"
#include "engine/ui/text.hpp"
#include "engine/ui/utf8.hpp"
#include "engine/ui/widgets.hpp"
#include "engine/window/input.hpp"
#include "headless_client.hpp"
#include "palette.hpp"
#include "session.hpp"
#include "ui.hpp"

using namespace harrowfen_client;
using engine::draw::Color;
using engine::draw::Rect;
using engine::ecs::Entity;
using namespace engine::ui;

namespace {

// Started with --name alone. Notices go straight into the session's Notices resource, so a test
// needs no server link to raise one.
struct Client : harrowfen_test::HeadlessClient {
    Client() : HeadlessClient({"--name", "Ann"}) {}
    void push(std::string text) { world().resource_mut<session::Notices>()->push(std::move(text)); }

    // The result of single is dereferenced unchecked, so call this only while exactly one list
    // exists.
    Entity notice_list() { return *world().single<ui::NoticeList>(); }
    // The text of each notice box, top to bottom.
    std::vector<std::string> notice_texts() {
        std::vector<std::string> texts;
        for (Entity box : world().children_of(notice_list())) {
            // Relies on the text being the first child of its box.
            texts.push_back(world().get<Text>(world().children_of(box).front())->value);
        }
        return texts;
    }
    // Returns the first button whose action satisfies the predicate, or null_entity when none
    // does.
    Entity button_with(auto predicate) {
        for (auto [e, action] : world().view<ui::ButtonAction>()) {
            if (predicate(action)) {
                return e;
            }
        }
        return engine::ecs::null_entity;
    }
};

}  // namespace

// Follows the list on a hand-driven clock: six pushes at 0 s, one more at 0.25 s, then expiry at 4
// s and 4.25 s. Each step must stay within max_frame_delta, because App::update caps longer deltas
// and the clock would fall behind these sums.
TEST(NoticeList, ShowsAtMostFiveOldestFirstUntilEachIsFourSecondsOld) {
    Client c;
    const Node list = c.world().required_get<Node>(c.notice_list());
    EXPECT_EQ(list.position_type, PositionType::Absolute);
    EXPECT_EQ(list.top, px(12));
    EXPECT_EQ(list.right, px(12));
    // Left stays unset, so the list is anchored by its top and right edges alone.
    EXPECT_EQ(list.left, Val{});
    EXPECT_EQ(list.flex_direction, FlexDirection::Column);
    EXPECT_EQ(list.row_gap, px(6));
    EXPECT_EQ(list.align_items, AlignItems::End);
    EXPECT_EQ(c.world().get<GlobalZIndex>(c.notice_list())->value, 10);
    EXPECT_TRUE(c.notice_texts().empty());

    // Six pushes are one over the limit, so "one" is missing below. The repeated "three" shows
    // that equal texts are kept as separate notices.
    for (const char* text : {"one", "two", "three", "three", "five", "six"}) {
        c.push(text);
    }
    c.frame(250'000'000);
    EXPECT_EQ(c.notice_texts(), (std::vector<std::string>{"two", "three", "three", "five", "six"}));
    const Entity box = c.world().children_of(c.notice_list()).front();
    EXPECT_EQ(c.world().get<Node>(box)->padding, Edges::axes(px(10), px(6)));
    EXPECT_EQ(c.world().get<Node>(box)->corner_radius, 4.0f);
    EXPECT_EQ(c.world().get<BackgroundColor>(box)->color, Color::srgb(0, 0, 0, 0.7f));
    const Text& text = c.world().required_get<Text>(c.world().children_of(box).front());
    EXPECT_EQ(text.font_size, 16.0f);
    EXPECT_EQ(text.color, Color::srgb(0.88f, 0.90f, 0.86f));

    c.push("seven");
    // 14 frames of 0.25 s make 3.5 s, and the frame before them brings the clock to 3.75 s.
    for (int i = 0; i < 14; ++i) {
        c.frame(250'000'000);
    }
    EXPECT_EQ(c.notice_texts().size(), 5u) << "3.75 s after the first pushes";
    c.frame(250'000'000);
    EXPECT_EQ(c.notice_texts(), std::vector<std::string>{"seven"}) << "4 s: the first five go";
    // "seven" was pushed at 0.25 s, so it reaches its own four seconds at 4.25 s.
    c.frame(250'000'000);
    EXPECT_TRUE(c.notice_texts().empty());
}

// Fills the list with five oversized notices that are long in different ways, then checks the cut
// text, the box sizes and the room left for the login controls.
TEST(NoticeList, LongNoticesAreCutAndWrapInBoxesThatKeepToTheirCorner) {
    Client c;
    std::string text;
    // 60 repeats of 36 characters give 2160, with spaces to wrap at.
    for (int i = 0; i < 60; ++i) {
        text += "a server error told at great length ";
    }
    text += "\nand on a second line \x07 with a bell";
    for (int i = 0; i < 3; ++i) {
        c.push(text);
    }
    // 242 code points, nearly all line breaks, so this one is tall rather than wide.
    c.push("Bye" + std::string(236, '\n') + "end");
    // A single word with no space in it, so wrapping cannot rely on word boundaries.
    c.push(std::string(1'000'000, 'x'));
    c.frame();
    c.frame();

    for (const std::string& shown : c.notice_texts()) {
        EXPECT_LE(utf8::count(shown), session::notice_max_code_points);
        // These three bytes are the UTF-8 form of U+2026, the ellipsis that marks a cut text.
        EXPECT_TRUE(shown.ends_with("\xE2\x80\xA6")) << shown;
    }
    const Rect list = c.world().get<ComputedNode>(c.notice_list())->rect;
    EXPECT_LE(list.max.y, 720.0f) << "five of the longest notices fit in the window";
    for (Entity box : c.world().children_of(c.notice_list())) {
        const Rect r = c.world().get<ComputedNode>(box)->rect;
        // The right edge belongs at 1268: the window's width of 1280 less the list's inset of 12.
        EXPECT_NEAR(r.max.x, 1280.0f - 12.0f, 0.01f);
        EXPECT_LE(r.size().x, 420.0f + 0.01f);
        EXPECT_GT(r.size().y, 60.0f) << "several lines";
        // Six lines at font size 16, plus 6 px of padding above and below, plus 0.01 of tolerance.
        EXPECT_LE(r.size().y, 6.0f * Font::default_font().line_height() * 16.0f + 12.01f)
            << "at most 6 lines";
    }
    // The login screen's controls stay clear of the notices.
    std::size_t controls = 0;
    for (auto [e, node, computed] : c.world().view<Node, ComputedNode>()) {
        if (c.world().has<Button>(e) || c.world().has<TextInput>(e)) {
            ++controls;
            // The list sits in the top right corner, so a control is clear of it when it lies
            // wholly to the left or wholly below.
            EXPECT_TRUE(computed.rect.max.x < list.min.x || computed.rect.min.y > list.max.y)
                << computed.rect.min.x << "," << computed.rect.min.y;
        }
    }
    // Keeps the loop above from passing merely because it found no controls.
    EXPECT_EQ(controls, 3u);
}

// Without exactly one notice list the notices wait: nothing is built into any list, nothing
// stops, and once there is one list again it shows them.
TEST(NoticeList, WithNoneOrSeveralListsNoticesWaitForTheOne) {
    // Each count gets a fresh client: 0 removes the client's own list, 1 leaves it alone, and 3
    // adds two more beside it.
    for (const int lists : {0, 1, 3}) {
        Client c;
        auto& w = c.world();
        const Entity first = c.notice_list();
        std::vector<Entity> extra;
        if (lists == 0) {
            w.despawn(first);
        }
        for (int i = 1; i < lists; ++i) {
            extra.push_back(w.spawn_with(Node{}, ui::NoticeList{}));
        }
        c.push("hello");
        c.frame();
        c.frame();
        // Counts boxes over all lists, since notice_list() needs exactly one.
        std::size_t boxes = 0;
        for (auto [e, list] : w.view<ui::NoticeList>()) {
            boxes += w.children_of(e).size();
        }
        EXPECT_EQ(boxes, lists == 1 ? 1U : 0U) << lists << " lists";

        // Both branches lead back to one list: a new entity after 0, the original after 3. The id
        // in first is stale once its list has been despawned, so notice_texts() looks the list up
        // again.
        if (lists == 0) {
            w.spawn_with(Node{}, ui::NoticeList{});
        }
        for (Entity e : extra) {
            w.despawn(e);
        }
        // Only three short frames, about 50 ms, have passed since the push, so the notice is far
        // from its four-second expiry.
        c.frame();
        EXPECT_EQ(c.notice_texts(), std::vector<std::string>{"hello"}) << lists << " lists";
    }
}

// Checks the bundle's values on their own first, then drives a real button with window events and
// reads its colour after each frame.
TEST(ButtonKit, BundleLooksAndColoursFollowHoverAndPress) {
    const ui::ButtonBundle b =
        ui::button_bundle("Copy", ui::ButtonAction{ui::ButtonAction::CopyPartyCode{"ABC123"}});
    EXPECT_EQ(b.node.padding, Edges::axes(px(16), px(8)));
    EXPECT_EQ(b.node.corner_radius, 4.0f);
    EXPECT_EQ(b.node.justify_content, JustifyContent::Center);
    EXPECT_EQ(b.node.align_items, AlignItems::Center);
    EXPECT_EQ(b.background.color, Color::srgb(0.24f, 0.27f, 0.27f));
    EXPECT_EQ(b.label.value, "Copy");
    EXPECT_EQ(b.label.font_size, 18.0f);
    EXPECT_EQ(b.label.color, Color::srgb(0.88f, 0.90f, 0.86f));
    EXPECT_EQ(std::get<ui::ButtonAction::CopyPartyCode>(b.action.value).code, "ABC123");

    Client c;
    c.frame();
    const Entity button = c.button_with(
        [](const ui::ButtonAction& a) { return a.is<ui::ButtonAction::EnterHideout>(); });
    // Read once and used for the cursor position below, so the button has to stay in place during
    // the steps.
    const auto rect = c.world().get<ComputedNode>(button)->rect;
    // Looks the component up on each call, because the colour changes from frame to frame.
    const auto color = [&] { return c.world().get<BackgroundColor>(button)->color; };
    using engine::window::CursorMovedEvent;
    using engine::window::MouseButton;
    using engine::window::MouseButtonEvent;
    // The events are queued together before one frame, and the expected colour is the one after
    // that frame.
    struct Step {
        std::vector<engine::window::InputEvent> events;
        Color expected;
    };
    // The button is pressed at its centre and the cursor then leaves for (5, 5) with the mouse
    // button still down: the pressed colour holds until release. As the release happens off the
    // button, the colour goes back to normal, not to hovered.
    const std::vector<Step> steps = {
        {{}, palette::button_normal()},
        {{CursorMovedEvent{(rect.min + rect.max) / 2.0f}}, palette::button_hovered()},
        {{MouseButtonEvent{MouseButton::Left, true}}, palette::button_pressed()},
        {{CursorMovedEvent{{5, 5}}}, palette::button_pressed()},
        {{MouseButtonEvent{MouseButton::Left, false}}, palette::button_normal()},
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        for (const auto& e : steps[i].events) {
            c.input(e);
        }
        c.frame();
        EXPECT_EQ(color(), steps[i].expected) << "step " << i;
    }
}
