// Layout between frames: a frame in which nothing changed measures no text and lays out nothing,
// and after any change the boxes and the draw list are those of a world laid out from scratch.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/app/app.hpp"
#include "engine/ui/node.hpp"
#include "engine/ui/text.hpp"
#include "engine/ui/ui_plugin.hpp"
#include "engine/ui/widgets.hpp"
#include "engine/window/window.hpp"
#include "layout_cache.hpp"

using namespace engine;
using namespace engine::ui;
using draw::Color;
using ecs::Entity;

namespace {

// A complete app without a real window. Each frame advances by the same fixed step, so two of
// these driven alike can be compared exactly.
struct UiApp {
    app::App app;
    UiApp() {
        app.add_plugin(window::HeadlessWindowPlugin{});
        app.add_plugin(UiToolkitPlugin{});
    }
    ecs::World& world() { return app.world(); }
    void frame() { app.update(16'666'666); }
};

// Two roots: a panel with a heading, a wrapping text, a text input and a list that scrolls, and
// a badge in a layer above it. Spawned in this order, so two worlds give the same entities.
struct Screen {
    // Plain handles into the world passed to the constructor. They stay as they were when a change
    // despawns an entity, so a case must know which of them still live.
    Entity panel, heading, body, input, list, badge, badge_text;
    std::vector<Entity> rows;

    explicit Screen(ecs::World& w) {
        // Spawns first and attaches second, so siblings are laid out in the order of the calls
        // below.
        const auto child = [&w](Entity parent, auto... components) {
            const Entity e = w.spawn_with(components...);
            w.set_parent(e, parent);
            return e;
        };
        panel = w.spawn_with(Node{.flex_direction = FlexDirection::Column,
                                  .width = px(300),
                                  .height = percent(100),
                                  .padding = Edges::all(px(10)),
                                  .row_gap = px(6)},
                             BackgroundColor{Color::srgb(0.1f, 0.1f, 0.1f)});
        heading = child(panel, Node{}, Text{.value = "Stash", .font_size = 24});
        body = child(
            panel, Node{},
            Text{.value = "A text long enough to wrap inside the panel's width.", .font_size = 16});
        input = child(panel, Node{.padding = Edges::all(px(4))}, TextInput{.value = "abc"});
        // Six rows need 60 px of padding and 20 px of gaps, which leaves 40 of the 120 px for six
        // texts of size 18. The list therefore overflows and has something to scroll.
        list = child(panel,
                     Node{.flex_direction = FlexDirection::Column,
                          .max_height = px(120),
                          .row_gap = px(4),
                          .overflow = Overflow::Scroll},
                     ScrollPosition{});
        for (int i = 0; i < 6; ++i) {
            rows.push_back(child(list, Node{.padding = Edges::all(px(5))}, Button{},
                                 BackgroundColor{Color::srgb(0.3f, 0.3f, 0.3f)}));
            // The text is its row's first and only child; the larger font case reaches it through
            // children_of(row)[0].
            child(rows.back(), Node{}, Text{.value = "Row " + std::to_string(i), .font_size = 18});
        }
        // Without a parent this is a second root, which lets the tests tell whether one root was
        // laid out while the other was left alone.
        badge =
            w.spawn_with(Node{.position_type = PositionType::Absolute,
                              .padding = Edges::all(px(3)),
                              .right = px(8),
                              .top = px(8)},
                         BackgroundColor{Color::srgb(0.0f, 0.0f, 0.0f, 0.7f)}, GlobalZIndex{10});
        badge_text = child(badge, Node{}, Text{.value = "1 notice", .font_size = 16});
    }
};

// Flattens the result of a frame into lines that compare with == and read well in a failure. Boxes
// come in stack order and quads in draw order, so a wrong order fails just as a wrong rectangle
// does. Entities appear by index, so both worlds must have spawned theirs in the same sequence.
std::vector<std::string> laid_out(ecs::World& w) {
    std::vector<std::string> out;
    for (Entity e : w.resource<UiStack>()->entities) {
        const ComputedNode& c = w.required_get<ComputedNode>(e);
        out.push_back(std::to_string(e.index) + ": " + std::to_string(c.rect.min.x) + "," +
                      std::to_string(c.rect.min.y) + " " + std::to_string(c.rect.max.x) + "," +
                      std::to_string(c.rect.max.y) +
                      (c.clip ? " clip " + std::to_string(c.clip->max.y) : ""));
    }
    for (const draw::OverlayQuad& q : w.resource<draw::OverlayDrawList>()->quads) {
        const glm::vec4 c = q.color.to_srgb();
        out.push_back("quad " + std::to_string(q.rect.min.x) + "," + std::to_string(q.rect.min.y) +
                      " " + std::to_string(c.r) + std::to_string(c.g) + std::to_string(c.b));
    }
    return out;
}

// How often each node's text has been measured or laid out.
std::unordered_map<Entity, std::uint64_t> texts_laid_out(ecs::World& w) {
    std::unordered_map<Entity, std::uint64_t> out;
    for (auto [e, record] : w.view<detail::NodeRecord>()) {
        out[e] = record.texts_laid_out;
    }
    return out;
}

}  // namespace

// Each change is applied to a world that already has cached layout and to one that has never run a
// frame. The two must agree, so anything kept too long after a change shows up as a difference.
TEST(LayoutCache, AfterEveryKindOfChangeTheScreenIsAsIfLaidOutAfresh) {
    struct Case {
        std::string name;
        // Runs once in each of the two worlds, so it must work through its arguments alone and
        // hold no state between calls.
        std::function<void(ecs::World&, const Screen&)> change;
    };
    const std::vector<Case> cases = {
        {"a longer text",
         [](ecs::World& w, const Screen& s) {
             w.get<Text>(s.heading)->value = "Stash (255x255), a heading that has to wrap";
         }},
        {"a larger font",
         [](ecs::World& w, const Screen& s) {
             w.get<Text>(w.children_of(s.rows[2])[0])->font_size = 30;
         }},
        {"a text on one line, cut to its room",
         [](ecs::World& w, const Screen& s) {
             // The ellipsis needs a text wider than its room, so the panel is narrowed too: 180 px
             // less 20 of padding leaves 160.
             w.get<Text>(s.body)->fit = TextFit::Ellipsis;
             w.get<Node>(s.panel)->width = px(180);
         }},
        {"another colour only",
         [](ecs::World& w, const Screen& s) { w.get<Text>(s.badge_text)->color = Color::white(); }},
        {"less room for the texts",
         [](ecs::World& w, const Screen& s) { w.get<Node>(s.panel)->width = px(180); }},
        {"a smaller window",
         [](ecs::World& w, const Screen&) {
             for (auto [e, win] : w.view<window::Window>()) {
                 // The panel is as tall as the window, so this changes its height and the room for
                 // the list without touching any node.
                 win.logical_size = {640, 200};
             }
         }},
        {"typing",
         [](ecs::World& w, const Screen& s) { type_text(*w.get<TextInput>(s.input), "defgh"); }},
        {"a new row",
         [](ecs::World& w, const Screen& s) {
             // Unlike the other rows, this one carries its text on the row entity itself and has a
             // set height.
             const Entity row = w.spawn_with(Node{.height = px(50)}, Text{.value = "Row 6"});
             w.set_parent(row, s.list);
         }},
        {"a row despawned", [](ecs::World& w, const Screen& s) { w.despawn(s.rows[0]); }},
        {"a row that is no longer a node",
         [](ecs::World& w, const Screen& s) { w.remove<Node>(s.rows[1]); }},
        {"a text moved to the other root",
         [](ecs::World& w, const Screen& s) { w.set_parent(s.body, s.badge); }},
        {"the badge despawned", [](ecs::World& w, const Screen& s) { w.despawn(s.badge); }},
        {"scrolled", [](ecs::World& w, const Screen& s) { w.get<ScrollPosition>(s.list)->y = 70; }},
        {"the panel raised over the badge",
         [](ecs::World& w, const Screen& s) { w.insert(s.panel, GlobalZIndex{20}); }},
        {"the list hidden",
         [](ecs::World& w, const Screen& s) { w.get<Node>(s.list)->display = Display::None; }},
        {"a text removed", [](ecs::World& w, const Screen& s) { w.remove<Text>(s.heading); }},
        {"a new font",
         [](ecs::World& w, const Screen&) { w.insert_resource(Font::default_font()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UiApp kept;
        const Screen screen(kept.world());
        // Two frames let the screen settle, so the change meets a cache with nothing left to do.
        kept.frame();
        kept.frame();
        c.change(kept.world(), screen);
        kept.frame();

        UiApp fresh;
        // The change comes before the first frame, so no layout of the old state ever exists here.
        // The temporary Screen lives until the call returns.
        c.change(fresh.world(), Screen(fresh.world()));
        fresh.frame();
        EXPECT_EQ(laid_out(kept.world()), laid_out(fresh.world()));
    }
}

TEST(LayoutCache, AStillFrameMeasuresNoTextAndAChangeLaysOutOnlyItsOwnRoot) {
    UiApp ui;
    const Screen screen(ui.world());
    ui.frame();
    ui.frame();  // the input's caret is placed
    const auto* cache = ui.world().resource<detail::LayoutCache>();
    const auto root_laid_out = [&](Entity root) {
        // A record keeps the number of the pass that last laid its node out, so equality with the
        // cache's current pass means the latest frame did it.
        return ui.world().get<detail::NodeRecord>(root)->laid_out == cache->pass;
    };
    const auto before = texts_laid_out(ui.world());
    // Without this, counters that never move would make the equal snapshots below prove nothing.
    EXPECT_GT(before.at(screen.heading), 0u);

    // Values written again as they were, as a display refreshed every frame does.
    for (int i = 0; i < 3; ++i) {
        // Writing through the pointer and inserting a whole component are both tried with equal
        // values; neither may count as a change.
        ui.world().get<Text>(screen.badge_text)->value = "1 notice";
        const Node style = ui.world().required_get<Node>(screen.panel);
        ui.world().insert(screen.panel, style);
        ui.frame();
    }
    // Comparing whole maps also fails if a node record appeared or vanished during the three
    // frames.
    EXPECT_EQ(texts_laid_out(ui.world()), before);
    EXPECT_FALSE(root_laid_out(screen.panel));
    EXPECT_FALSE(root_laid_out(screen.badge));

    ui.world().get<Text>(screen.badge_text)->value = "2 notices";
    ui.frame();
    EXPECT_TRUE(root_laid_out(screen.badge));
    EXPECT_FALSE(root_laid_out(screen.panel));
    auto after = texts_laid_out(ui.world());
    EXPECT_GT(after.at(screen.badge_text), before.at(screen.badge_text));
    // With the one expected difference put back, a single comparison of the maps covers the rest
    // of the texts.
    after[screen.badge_text] = before.at(screen.badge_text);
    EXPECT_EQ(after, before) << "no other text is measured again";
}
