// The UI on a headless app: hover, press and click activation, focus, tab navigation, typing,
// stacking order and the draw list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/app/app.hpp"
#include "engine/scene/transform.hpp"
#include "engine/ui/node.hpp"
#include "engine/ui/text.hpp"
#include "engine/ui/ui_plugin.hpp"
#include "engine/ui/widgets.hpp"
#include "engine/window/input.hpp"
#include "engine/window/window.hpp"

using namespace engine;
using namespace engine::ui;
using draw::Color;
using draw::Rect;
using ecs::Entity;
using window::InputEvents;
using window::Key;
using window::KeyEvent;
using window::MouseButton;

namespace {

// Tests drive a headless app from outside: they spawn nodes, queue input events, run whole frames,
// and then read interaction state, focus, text, layout rects or the draw list from the world. One
// frame handles everything queued before it, in order, so which events share a frame is part of
// what is tested. Picking uses the rects of an earlier layout, so a frame runs between spawning a
// node and pointing at it. An observer appends the target of every Activate event to Activations,
// a list that grows across frames until a test clears it.
struct Activations {
    std::vector<Entity> targets;
};

class UiApp {
public:
    UiApp() {
        app.add_plugin(window::HeadlessWindowPlugin{});
        app.add_plugin(UiToolkitPlugin{});
        // Inserted before any event can fire, because the observer below dereferences the resource
        // without a check.
        app.insert_resource(Activations{});
        app.add_observer<Activate>([](ecs::Trigger<Activate>& t) {
            t.world.resource_mut<Activations>()->targets.push_back(t.target);
        });
    }

    ecs::World& world() { return app.world(); }
    // The step is fixed, so results do not depend on the speed of the machine.
    void frame() { app.update(16'666'666); }
    void push(window::InputEvent e) { world().resource_mut<InputEvents>()->push(std::move(e)); }
    void move_to(glm::vec2 p) { push(window::CursorMovedEvent{p}); }
    void mouse(bool down) { push(window::MouseButtonEvent{MouseButton::Left, down}); }
    // `held` is what the event itself reports as modifiers. Nothing here derives it from earlier
    // key() calls, so a test that holds Shift must pass it again with each key pressed meanwhile.
    void key(Key k, bool down = true, window::Modifiers held = {}) {
        push(KeyEvent{k, down, false, held});
    }
    // Both events land in the same frame, so by the end of that frame the key is up again.
    void tap(Key k, window::Modifiers held = {}) {
        key(k, true, held);
        key(k, false, held);
    }
    // Text arrives apart from key events: tapping a letter key inserts no letter, a test has to
    // call this as well.
    void type(std::string text) { push(window::TextEvent{std::move(text)}); }

    // An absolutely placed node at (x, y) of w x h.
    Entity spawn_at(float x, float y, float w, float h) {
        return world().spawn_with(Node{.position_type = PositionType::Absolute,
                                       .width = px(w),
                                       .height = px(h),
                                       .left = px(x),
                                       .top = px(y)});
    }
    // The size is fixed at 100 by 40, so buttons at x = 0 and x = 200 leave a gap from 100 to 200
    // that belongs to neither.
    Entity button_at(float x, float y) {
        const Entity e = spawn_at(x, y, 100, 40);
        world().insert(e, Button{});
        return e;
    }
    // No test inserts Interaction; adding Button has to bring it along, or this lookup has nothing
    // to return.
    Interaction interaction(Entity e) { return world().required_get<Interaction>(e); }
    // A mutable reference, so a test can clear the list between clicks.
    std::vector<Entity>& activations() { return world().resource_mut<Activations>()->targets; }
    // Holds the quads of the latest frame, not a running total: the clicked-button test still
    // counts four after five frames.
    const std::vector<draw::OverlayQuad>& quads() {
        return world().resource<draw::OverlayDrawList>()->quads;
    }

    app::App app;
};

}  // namespace

// Each step is one frame: move the pointer, press or release if asked, update, then check both
// buttons. Activations are compared only once the whole case has run, so a click at the wrong step
// shows up through the states rather than through the list.
TEST(Button, HoverPressAndClickFollowThePointer) {
    enum class Do { Move, Press, Release, Click };  // Click: press and release in one frame
    struct Step {
        Do action;
        glm::vec2 at;
        Interaction a;
        Interaction b;
    };
    struct Case {
        std::string name;
        std::vector<Step> steps;
        // Compared in order; an empty list means that no button may fire.
        std::vector<int> activated;  // 0 for A, 1 for B
    };
    // A covers x 0..100 and B x 200..300, both y 0..40, so the first two points are their centres
    // and `off` lies below both.
    const glm::vec2 on_a{50, 20};
    const glm::vec2 on_b{250, 20};
    const glm::vec2 off{150, 300};
    using I = Interaction;
    // A press belongs to the button it began on: that button stays Pressed while the pointer
    // wanders, even when the other one turns Hovered. The release then decides by position: over
    // the same button it activates, anywhere else it does not.
    const std::vector<Case> cases = {
        {"press and release on one button activates it",
         {{Do::Move, on_a, I::Hovered, I::None},
          {Do::Press, on_a, I::Pressed, I::None},
          {Do::Release, on_a, I::Hovered, I::None}},
         {0}},
        {"press and release on different buttons activates neither",
         {{Do::Move, on_a, I::Hovered, I::None},
          {Do::Press, on_a, I::Pressed, I::None},
          {Do::Move, on_b, I::Pressed, I::Hovered},
          {Do::Release, on_b, I::None, I::Hovered}},
         {}},
        {"a press that began off every button activates nothing",
         {{Do::Press, off, I::None, I::None},
          {Do::Move, on_a, I::Hovered, I::None},
          {Do::Release, on_a, I::Hovered, I::None}},
         {}},
        {"leaving and coming back before the release still clicks",
         {{Do::Press, on_b, I::None, I::Pressed},
          {Do::Move, off, I::None, I::Pressed},
          {Do::Move, on_b, I::None, I::Pressed},
          {Do::Release, on_b, I::None, I::Hovered}},
         {1}},
        {"a press and release within one frame clicks",
         {{Do::Click, on_a, I::Hovered, I::None}},
         {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new app for each case, so no pointer position, held button or activation carries over.
        UiApp ui;
        const Entity a = ui.button_at(0, 0);
        const Entity b = ui.button_at(200, 0);
        ui.frame();  // laid out: pickable from now on
        for (const Step& s : c.steps) {
            ui.move_to(s.at);
            // A Click passes through both branches, which queues the press ahead of the release in
            // the same frame.
            if (s.action == Do::Press || s.action == Do::Click) {
                ui.mouse(true);
            }
            if (s.action == Do::Release || s.action == Do::Click) {
                ui.mouse(false);
            }
            ui.frame();
            EXPECT_EQ(ui.interaction(a), s.a);
            EXPECT_EQ(ui.interaction(b), s.b);
            // The Pressed marker is a component of its own and must be there exactly while
            // Interaction says Pressed.
            EXPECT_EQ(ui.world().has<Pressed>(a), s.a == I::Pressed);
            // Hovered follows the pointer alone. When a press on B is dragged to `off`, B's
            // Interaction stays Pressed while its Hovered value is false.
            EXPECT_EQ(ui.world().get<Hovered>(b)->value, s.at == on_b);
        }
        // The table names buttons by index because the entities exist only after the case's own
        // app has spawned them.
        std::vector<Entity> expected;
        for (int i : c.activated) {
            expected.push_back(i == 0 ? a : b);
        }
        EXPECT_EQ(ui.activations(), expected);
    }
}

TEST(Button, CodeFiresTheSameActivationAsAQueuedCommand) {
    UiApp ui;
    const Entity a = ui.button_at(0, 0);
    // activate() only queues a command, so the observer has not run when the inner check looks at
    // the list. The command is applied later in the same update, which is why a single frame is
    // enough. The emptiness test keeps the system from queuing a second activation if it runs
    // again.
    ui.app.add_systems(app::Stage::Update, [a](app::SystemContext& ctx) {
        if (ctx.world.resource<Activations>()->targets.empty()) {
            activate(ctx.commands, a);
            EXPECT_TRUE(ctx.world.resource<Activations>()->targets.empty()) << "queued, not run";
        }
    });
    ui.frame();
    EXPECT_EQ(ui.activations(), std::vector<Entity>{a});
}

TEST(Stacking, HigherLayersDrawLaterAndTakeThePointer) {
    UiApp ui;
    // Spawned first on purpose: order of creation alone would not put this button on top, so its
    // place must come from GlobalZIndex.
    const Entity over = ui.button_at(0, 0);
    ui.world().insert(over, GlobalZIndex{10});
    ui.world().insert(over, BackgroundColor{Color::srgb(1, 0, 0)});
    const Entity under = ui.button_at(50, 0);
    ui.world().insert(under, BackgroundColor{Color::srgb(0, 0, 1)});
    ui.frame();
    // An assertion that stops the test, since the next lines index both quads. Later quads cover
    // earlier ones, so the blue lower button comes first.
    ASSERT_EQ(ui.quads().size(), 2u);
    EXPECT_EQ(ui.quads()[0].color, Color::srgb(0, 0, 1));
    EXPECT_EQ(ui.quads()[1].color, Color::srgb(1, 0, 0));
    // `over` spans x 0..100 and `under` 50..150, so x = 75 is inside both and only the stacking
    // order can pick a winner.
    ui.move_to({75, 20});  // where both overlap
    ui.frame();
    EXPECT_EQ(ui.interaction(over), Interaction::Hovered);
    EXPECT_EQ(ui.interaction(under), Interaction::None);
    // Children draw over their parent, in child order.
    const std::vector<Entity> stack = ui.world().resource<UiStack>()->entities;
    // The stack runs from back to front, the same order as the quads, so the last entry is the one
    // the pointer meets first.
    EXPECT_EQ(stack, (std::vector<Entity>{under, over}));
}

TEST(TextInputFocus, ClickTabAndTypeEditTheFocusedInput) {
    UiApp ui;
    // Filled in advance so that the Ctrl+V below has something to paste.
    ui.world().resource_mut<window::Clipboard>()->set_text("pasted");
    // The inputs cover y 0..30 and 50..80 with tab indices 0 and 1. The limit of 8 characters is
    // what cuts the typed text short further down.
    const auto spawn_input = [&](float y, int tab) {
        const Entity e = ui.spawn_at(0, y, 200, 30);
        ui.world().insert(e, TextInput{.max_chars = 8});
        ui.world().insert(e, TabIndex{tab});
        return e;
    };
    const Entity first = spawn_input(0, 0);
    const Entity second = spawn_input(50, 1);
    const auto value = [&](Entity e) { return ui.world().get<TextInput>(e)->value; };
    const auto focus = [&] { return ui.world().resource<InputFocus>()->entity; };
    const window::Modifiers ctrl{.ctrl = true};
    const window::Modifiers shift{.shift = true};
    ui.frame();

    // y = 60 falls in the second input. Click and text share one frame, so the focus has to change
    // before the text is handed out.
    ui.move_to({10, 60});
    ui.mouse(true);
    ui.mouse(false);
    ui.type("hé");
    ui.frame();
    EXPECT_EQ(focus(), second);
    EXPECT_EQ(value(second), "hé") << "typing in the frame of the click goes to the new focus";

    // The second input has the highest tab index, so Tab finds nothing after it and continues at
    // index 0.
    ui.tap(Key::Tab);
    ui.frame();
    EXPECT_EQ(focus(), first) << "tab order wraps around";
    ui.key(Key::ControlLeft, true, ctrl);
    ui.tap(Key::KeyV, ctrl);
    ui.frame();
    // The value is "pasted" at this point, 6 characters. "!!!" would make 9, so the limit keeps 8,
    // "pasted!!", and Backspace then leaves "pasted!". Were keys handled before text, Backspace
    // would eat the "d" instead, although it is queued first.
    ui.key(Key::ControlLeft, false);
    ui.tap(Key::Backspace);
    ui.type("!!!");
    ui.frame();
    EXPECT_EQ(value(first), "pasted!") << "text first (up to the limit), then the keys";

    // From tab index 0, going back passes the start and wraps to the last input.
    ui.key(Key::ShiftLeft, true, shift);
    ui.tap(Key::Tab, shift);
    ui.frame();
    ui.key(Key::ShiftLeft, false);
    EXPECT_EQ(focus(), second) << "Shift+Tab goes back";

    // The point is outside both inputs. The focus is gone before the text is handled, so "x"
    // reaches neither input.
    ui.move_to({400, 400});
    ui.mouse(true);
    ui.mouse(false);
    ui.type("x");
    ui.frame();
    EXPECT_EQ(focus(), std::nullopt) << "a click on nothing takes the focus away";
    EXPECT_EQ(value(second), "hé");

    // Despawning leaves the focus resource naming an entity that no longer exists. The next frame
    // must drop that reference and must not try to edit the missing input.
    ui.world().resource_mut<InputFocus>()->set(first);
    ui.world().despawn(first);
    ui.type("y");
    ui.frame();
    EXPECT_EQ(focus(), std::nullopt) << "a despawned focus counts as none";
}

TEST(TextInputFocus, AHiddenFocusedInputTakesNoTyping) {
    for (const bool hide_parent : {false, true}) {
        SCOPED_TRACE(hide_parent ? "parent hidden" : "input hidden");
        UiApp ui;
        const Entity panel = ui.world().spawn_with(Node{});
        const Entity input =
            ui.world().spawn_with(Node{.width = px(200), .height = px(30)}, TextInput{});
        ui.world().set_parent(input, panel);
        // Focus is set directly, so the test depends on neither picking nor tab order.
        ui.world().resource_mut<InputFocus>()->set(input);
        ui.frame();
        ui.type("a");
        ui.frame();
        // With the panel hidden, the input's own Node still has its usual display value; it must
        // count as hidden through its parent.
        const Entity hidden = hide_parent ? panel : input;
        ui.world().get<Node>(hidden)->display = Display::None;
        // This frame lets layout take in the new display value before the next text arrives;
        // typing in the same frame as the change would test something else.
        ui.frame();
        ui.type("b");
        ui.frame();
        EXPECT_EQ(ui.world().get<TextInput>(input)->value, "a");
        ui.world().get<Node>(hidden)->display = Display::Flex;
        ui.frame();
        // The final "ac" also shows that "b" was dropped, not kept back until the input became
        // visible again.
        ui.type("c");
        ui.frame();
        EXPECT_EQ(ui.world().get<TextInput>(input)->value, "ac") << "shown again, still focused";
    }
}

TEST(TextInputFocus, AClickFocusesANodeWithATabIndex) {
    UiApp ui;
    const Entity focusable = ui.spawn_at(0, 0, 100, 40);
    // The node is neither a Button nor a TextInput, so the tab index alone makes it take focus on
    // a click, and a negative one is enough.
    ui.world().insert(focusable, TabIndex{-1});
    ui.frame();
    ui.move_to({50, 20});
    ui.mouse(true);
    ui.mouse(false);
    ui.frame();
    EXPECT_EQ(ui.world().resource<InputFocus>()->entity, focusable);
}

TEST(TextInputFocus, AClickPlacesTheCaretAndTheTextScrollsAndClips) {
    UiApp ui;
    const Entity e = ui.spawn_at(0, 0, 60, 30);
    // The text is far too wide for a 60 px node and the caret starts behind the last letter, so
    // the first layout already has to scroll.
    ui.world().insert(e, TextInput{.value = "abcdefghijklmnop", .font_size = 16});
    ui.world().resource_mut<InputFocus>()->set(e);
    ui.frame();
    // The reference is read again after later frames, so each check sees the live value. It relies
    // on the component staying where it is meanwhile.
    TextInput& in = ui.world().required_get<TextInput>(e);
    EXPECT_GT(in.scroll, 0.0f) << "the caret at the end is kept in view";
    // Everything drawn here belongs to the input, so each quad must be clipped to its content
    // rect, which keeps scrolled-out letters from showing beside it.
    for (const draw::OverlayQuad& q : ui.quads()) {
        ASSERT_TRUE(q.clip.has_value());
        EXPECT_EQ(*q.clip, ui.world().get<ComputedNode>(e)->content);
    }
    // Home brings the caret to 0 and the scroll back with it, so the clicks below are measured
    // against unscrolled text.
    ui.tap(Key::Home);
    ui.frame();
    EXPECT_EQ(in.scroll, 0.0f);

    ui.move_to({1, 15});
    ui.mouse(true);
    ui.mouse(false);
    ui.frame();
    EXPECT_EQ(in.caret, 0u);
    // Close to the right edge the exact index depends on glyph widths. The checks therefore only
    // ask that the caret is past the third letter and, as the text overflows, short of its end.
    ui.move_to({59, 15});
    ui.mouse(true);
    ui.mouse(false);
    ui.frame();
    EXPECT_GT(in.caret, 3u);
    EXPECT_LT(in.caret, in.value.size());
}

TEST(TextInputFocus, AModifierPressedAndReleasedWithinOneFrameStillCounts) {
    UiApp ui;
    const Entity e = ui.spawn_at(0, 0, 200, 30);
    ui.world().insert(e, TextInput{.value = "abcd"});
    ui.world().resource_mut<InputFocus>()->set(e);
    const TextInput& in = ui.world().required_get<TextInput>(e);
    const window::Modifiers shift{.shift = true};
    const window::Modifiers ctrl{.ctrl = true};
    ui.frame();

    // Shift is up again before the frame runs, so only the modifiers inside the ArrowLeft event
    // can tell that it was held. The anchor stays at 4, the end of "abcd", while the caret moves
    // to 3.
    ui.key(Key::ShiftLeft, true, shift);
    ui.tap(Key::ArrowLeft, shift);
    ui.key(Key::ShiftLeft, false);
    ui.frame();
    EXPECT_EQ(in.anchor, 4u) << "Shift+Left selects";
    EXPECT_EQ(in.caret, 3u);

    ui.key(Key::ControlRight, true, ctrl);
    ui.tap(Key::KeyA, ctrl);
    ui.key(Key::ControlRight, false);
    ui.frame();
    // Typed one frame later because a frame applies text before keys; in the same frame "z" would
    // be inserted before Ctrl+A had selected anything.
    ui.type("z");
    ui.frame();
    EXPECT_EQ(in.value, "z") << "Ctrl+A selected all before the typing replaced it";

    // The reverse case: Shift stays down across frames but the arrow's own event does not carry
    // it. The event wins, so anchor and caret both move.
    ui.key(Key::ShiftLeft, true, shift);
    ui.frame();
    ui.tap(Key::ArrowLeft);
    ui.frame();
    EXPECT_EQ(in.anchor, in.caret) << "a key whose event carries no Shift moves without selecting";
}

TEST(Drawing, BackgroundThenGlyphsFromTheAtlas) {
    UiApp ui;
    // The control character and the line break draw nothing, and the last character has no glyph
    // in the font, so the text yields three quads on top of the background's one.
    const Entity root = ui.world().spawn_with(
        Node{.padding = Edges::all(px(4)), .corner_radius = 6},
        BackgroundColor{Color::srgb(0.1f, 0.2f, 0.3f)},
        Text{.value = "A\x01\nB\xEE\x80\x80", .font_size = 20, .color = Color::srgb(1, 1, 0)});
    ui.frame();
    const auto& quads = ui.quads();
    ASSERT_EQ(quads.size(), 4u) << "background, A, B and a box for the missing glyph";
    EXPECT_EQ(quads[0].rect, ui.world().get<ComputedNode>(root)->rect);
    EXPECT_EQ(quads[0].corner_radius, 6.0f);
    const auto* images = ui.world().resource<draw::Assets<draw::Image>>();
    // Glyph quads start at index 1. The atlas has a single channel, so the text colour has to come
    // from the quad itself.
    for (std::size_t i = 1; i < quads.size(); ++i) {
        ASSERT_TRUE(quads[i].texture.has_value());
        const draw::Image* atlas = images->get(*quads[i].texture);
        ASSERT_NE(atlas, nullptr);
        EXPECT_EQ(atlas->format, draw::ImageFormat::R8);
        EXPECT_EQ(quads[i].color, Color::srgb(1, 1, 0));
        EXPECT_GE(quads[i].uv.min.x, 0.0f);
        EXPECT_LE(quads[i].uv.max.y, 1.0f);
    }
    // Quad 1 is A and quad 2 is B. y grows downwards, so B must start about where A ends; one
    // pixel of overlap is allowed.
    EXPECT_GT(quads[2].rect.min.y, quads[1].rect.max.y - 1.0f) << "B sits on the second line";
}

TEST(Drawing, TheGlyphAtlasStaysBoundedWhateverTheTexts) {
    UiApp ui;
    const Entity e = ui.world().spawn_with(Node{}, Text{});
    std::uint32_t width = 0;
    for (int frame = 0; frame < 40; ++frame) {
        std::string text;
        // `c % 58` keeps the characters between 0x41 and 0x7A. At 200 characters each frame uses
        // all 58 of them, and every frame has a new font size, from 40 up to 313, so 40 frames ask
        // for 2320 different glyphs.
        for (char32_t c = 0x41 + static_cast<char32_t>(frame) * 40; text.size() < 200; ++c) {
            text += static_cast<char>(0x41 + c % 58);
        }
        ui.world().required_get<Text>(e) =
            Text{.value = text, .font_size = 40.0f + static_cast<float>(frame) * 7};
        ui.frame();
        const auto& quads = ui.quads();
        ASSERT_FALSE(quads.empty());
        const auto* images = ui.world().resource<draw::Assets<draw::Image>>();
        // The node has no background, so the last quad is a glyph and has a texture. The image
        // count must stay at one: new sizes may not leave further atlases behind.
        width = std::max(width, images->get(*quads.back().texture)->width);
        EXPECT_EQ(images->size(), 1u);
    }
    EXPECT_LE(width, 2048u);
}

TEST(Drawing, HeadlessAppWithRendererDrawsAClickedButton) {
    UiApp ui;
    // The root fills the window, so centring its only child puts the button's middle at (640,
    // 360), half of 1280 by 720.
    const Entity root = ui.world().spawn_with(Node{.flex_direction = FlexDirection::Column,
                                                   .justify_content = JustifyContent::Center,
                                                   .align_items = AlignItems::Center,
                                                   .width = percent(100),
                                                   .height = percent(100)},
                                              BackgroundColor{Color::srgb(0.09f, 0.1f, 0.1f)});
    const Entity button =
        ui.world().spawn_with(Node{.padding = Edges::axes(px(16), px(8))}, Button{},
                              BackgroundColor{Color::srgb(0.24f, 0.27f, 0.27f)});
    const Entity label = ui.world().spawn_with(Node{}, Text{.value = "Go", .font_size = 18});
    ui.world().set_parent(button, root);
    ui.world().set_parent(label, button);
    for (int i = 0; i < 3; ++i) {
        ui.frame();
    }
    const Rect r = ui.world().get<ComputedNode>(button)->rect;
    EXPECT_NEAR((r.min.x + r.max.x) / 2.0f, 640.0f, 0.01f);
    EXPECT_NEAR((r.min.y + r.max.y) / 2.0f, 360.0f, 0.01f);
    // The middle of the button is covered by its label, so the pointer meets the child first, yet
    // the activation must name the button.
    ui.move_to((r.min + r.max) / 2.0f);
    ui.mouse(true);
    ui.frame();
    ui.mouse(false);
    ui.frame();
    EXPECT_EQ(ui.activations(), std::vector<Entity>{button});
    EXPECT_EQ(ui.quads().size(), 4u);  // two backgrounds, two glyphs
}

TEST(UiToolkit, LayoutRunsAfterTransformsWhicheverPluginComesFirst) {
    for (const bool ui_first : {true, false}) {
        app::App app;
        app.add_plugin(window::HeadlessWindowPlugin{});
        if (ui_first) {
            app.add_plugin(UiToolkitPlugin{});
        }
        app.add_plugin(scene::TransformPlugin{});
        if (!ui_first) {
            app.add_plugin(UiToolkitPlugin{});
        }
        const Entity placed = app.world().spawn_with(scene::Transform{});
        bool placed_before_layout = false;
        // A probe inside the layout set. It finds GlobalTransform only if the transform step has
        // already run in this same update, since the entity was spawned with Transform alone.
        app.add_systems(app::Stage::PostUpdate,
                        app::system([&](app::SystemContext& ctx) {
                            placed_before_layout = ctx.world.has<scene::GlobalTransform>(placed);
                        }).in_set(UiSet::Layout));
        // One update only: in a second one GlobalTransform would be left from the first, and a
        // wrong order would go unnoticed.
        app.update(0);
        EXPECT_TRUE(placed_before_layout) << (ui_first ? "UI first" : "transforms first");
    }
}

TEST(Scrolling, TheWheelScrollsTheNodeUnderThePointerWhichClipsDrawingAndPicking) {
    UiApp ui;
    // Five 40 px buttons in a 100 px box: 100 px to scroll.
    const Entity box = ui.spawn_at(0, 0, 200, 100);
    // Both fields change before the first frame, so the first layout already sees a scrolling
    // column.
    ui.world().get<Node>(box)->flex_direction = FlexDirection::Column;
    ui.world().get<Node>(box)->overflow = Overflow::Scroll;
    std::vector<Entity> buttons;
    for (int i = 0; i < 5; ++i) {
        buttons.push_back(ui.world().spawn_with(Node{.height = px(40)}, Button{},
                                                BackgroundColor{Color::white()}));
        ui.world().set_parent(buttons.back(), box);
    }
    // The top edge as laid out with the scroll applied, so it turns negative once the first button
    // has moved above the box.
    const auto top_of = [&](int i) {
        return ui.world().get<ComputedNode>(buttons[static_cast<std::size_t>(i)])->rect.min.y;
    };
    // Move and wheel share a frame, so the wheel must act on the node at the new position.
    // Negative notches scroll down.
    const auto wheel = [&](glm::vec2 at, float notches) {
        ui.move_to(at);
        ui.push(window::MouseWheelEvent{{0.0f, notches}});
        ui.frame();
    };
    ui.frame();

    wheel({50, 250}, -1.0f);
    EXPECT_EQ(top_of(0), 0.0f) << "the wheel away from the box scrolls nothing";
    wheel({50, 50}, -1.0f);
    EXPECT_EQ(top_of(0), -wheel_step) << "one notch down, over a child of the box";
    EXPECT_EQ(ui.world().resource<window::MouseWheel>()->delta, glm::vec2(0.0f, -1.0f));
    ui.frame();
    EXPECT_EQ(ui.world().resource<window::MouseWheel>()->delta, glm::vec2(0.0f))
        << "the wheel counts for one frame";
    // Already at 40, ten more notches would ask for 440, but only 100 px are hidden.
    wheel({50, 50}, -10.0f);
    EXPECT_EQ(top_of(0), -100.0f) << "no further than the last child";
    EXPECT_EQ(ui.world().get<ScrollPosition>(box)->y, 100.0f);
    // The stored position must have been limited too. If it had kept the excess, this notch would
    // only shrink that excess and nothing would move.
    wheel({50, 50}, 1.0f);
    EXPECT_EQ(top_of(0), -100.0f + wheel_step) << "up again from where layout stopped it";

    // Scrolled by 60: button 3 spans 60..100, button 4 100..140 below the box's edge.
    for (const auto& [y, hit] : {std::pair{70.0f, 3}, {110.0f, -1}}) {
        // At y = 110 the pointer is within button 4's own rect but below the box, so only the clip
        // can turn the click away.
        ui.move_to({50, y});
        ui.mouse(true);
        ui.mouse(false);
        ui.frame();
        if (hit < 0) {
            EXPECT_TRUE(ui.activations().empty()) << "no click outside the box";
        } else {
            ASSERT_EQ(ui.activations().size(), 1u);
            EXPECT_EQ(ui.activations()[0], buttons[static_cast<std::size_t>(hit)]);
        }
        // Emptied so that the second click is judged alone.
        ui.activations().clear();
    }
    const Rect clip{{0, 0}, {200, 100}};
    for (Entity b : buttons) {
        EXPECT_EQ(ui.world().get<ComputedNode>(b)->clip, clip);
    }
    // The tops are now at -60, -20, 20, 60 and 100. The first button ends at -20 and the last
    // begins at the box's edge, so neither is drawn, though both still carry the clip.
    std::size_t drawn = 0;
    for (const draw::OverlayQuad& q : ui.quads()) {
        EXPECT_EQ(q.clip, clip);
        ++drawn;
    }
    EXPECT_EQ(drawn, 3u) << "the buttons that reach into the box";
}
