// The simple menu screens on the real application, run headless: their trees, the name
// input's focus, Enter on the login screen, the connection status line and teardown.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client_app.hpp"
#include "engine/app/state.hpp"
#include "engine/ui/node.hpp"
#include "engine/ui/text.hpp"
#include "engine/ui/utf8.hpp"
#include "engine/ui/widgets.hpp"
#include "engine/window/input.hpp"
#include "engine/window/window.hpp"
#include "headless_client.hpp"
#include "menus/menus.hpp"
#include "menus/style.hpp"
#include "session.hpp"
#include "ui.hpp"

using namespace harrowfen_client;
using engine::draw::Color;
using engine::draw::Rect;
using engine::ecs::Entity;
using engine::window::Key;
using engine::window::KeyEvent;
using harrowfen_shared::RaidOutcome;
using session::Screen;
using namespace engine::ui;

namespace {

// Boots a headless client for each case, moves it between menu screens and compares the spawned
// tree with expected strings, sizes and colours. Lookups start at the entity whose StateScoped
// value matches a screen, so a screen that built nothing reads as an empty tree. An observer
// appends the target of each Activate event to the Activations resource, which lets a test count
// what Enter set off. Input and session changes are followed by a frame before the result is read.
struct Activations {
    std::vector<Entity> targets;
};

// The client with every activation recorded.
struct Client : harrowfen_test::HeadlessClient {
    explicit Client(const std::vector<std::string>& args = {"--name", "Ann"})
        : HeadlessClient(args) {
        // The observer dereferences this resource without a null check, so it has to exist before
        // the first activation.
        app.insert_resource(Activations{});
        app.add_observer<Activate>([](engine::ecs::Trigger<Activate>& t) {
            t.world.resource_mut<Activations>()->targets.push_back(t.target);
        });
    }
    // The request is followed by one frame, which is enough for the old tree to go and the new one
    // to be there; callers read the new tree straight away.
    void go_to(Screen s) {
        engine::app::request_state(world(), s);
        frame();
    }
    session::Session& session() { return *world().resource_mut<session::Session>(); }

    // Returns the first entity scoped to the screen, or nothing when there is none. Tests also use
    // the empty result to prove that a screen was torn down or never built.
    std::optional<Entity> root(Screen s) {
        for (auto [e, scoped] : world().view<engine::app::StateScoped<Screen>>()) {
            if (scoped.value == s) {
                return e;
            }
        }
        return std::nullopt;
    }
    // Each child of the screen's root as "kind: text", top to bottom.
    std::vector<std::string> tree(Screen s) {
        // A missing root gives an empty list rather than a crash, so a comparison with the
        // expected tree fails with a readable difference.
        std::vector<std::string> out;
        const auto r = root(s);
        if (!r) {
            return out;
        }
        for (Entity child : world().children_of(*r)) {
            // The order of the checks decides the prefix: an input is recognised first, then a
            // button, and whatever is left is read as plain text.
            if (const TextInput* in = world().get<TextInput>(child)) {
                out.push_back("input: " + in->value);
            } else if (world().has<Button>(child)) {
                // A button carries its label on its first child, so a button without children
                // would break this lookup.
                out.push_back("button: " +
                              world().get<Text>(world().children_of(child).front())->value);
            } else {
                // A child that is neither input nor button must have a Text, because the pointer
                // is used unchecked.
                out.push_back("text: " + world().get<Text>(child)->value);
            }
        }
        return out;
    }
    // The index counts all children of the root, inputs and buttons included: on the login screen
    // 5 is the line about the save, after the input at 3 and the button at 4. The screen must be
    // up, since the root is dereferenced unchecked.
    const Text& text_at(Screen s, std::size_t i) {
        return world().required_get<Text>(world().children_of(*root(s))[i]);
    }
    std::vector<Entity>& activations() { return world().resource_mut<Activations>()->targets; }
};

}  // namespace

TEST(LoginScreen, HoldsItsTextsAndTheFocusedNameInput) {
    Client c;
    // The "Ann" in the input comes from the default --name argument of Client.
    EXPECT_EQ(c.tree(Screen::Login),
              (std::vector<std::string>{
                  "text: Harrowfen", "text: Loot. Survive. Get out.", "text: Survivor name",
                  "input: Ann", "button: Enter Hideout",
                  "text: Your name is your save: type the same name to get your stash back.",
                  "button: Movement Playground"}));
    const Entity root = *c.root(Screen::Login);
    const Node& style = c.world().required_get<Node>(root);
    EXPECT_EQ(style.width, percent(100));
    EXPECT_EQ(style.height, percent(100));
    EXPECT_EQ(style.flex_direction, FlexDirection::Column);
    EXPECT_EQ(style.justify_content, JustifyContent::Center);
    EXPECT_EQ(style.align_items, AlignItems::Center);
    EXPECT_EQ(style.row_gap, px(14));
    EXPECT_EQ(c.world().get<BackgroundColor>(root)->color, Color::srgb(0.09f, 0.10f, 0.10f));
    // Only the plain text children are listed; 3, 4 and 6 are the input and the two buttons, for
    // which text_at would find no Text on the child itself.
    struct Look {
        std::size_t child;
        float size;
        Color color;
    };
    for (const Look& l : {Look{0, 48, Color::srgb(0.85f, 0.50f, 0.17f)},
                          Look{1, 18, Color::srgb(0.60f, 0.64f, 0.60f)},
                          Look{2, 16, Color::srgb(0.60f, 0.64f, 0.60f)},
                          Look{5, 14, Color::srgb(0.60f, 0.64f, 0.60f)}}) {
        EXPECT_EQ(c.text_at(Screen::Login, l.child).font_size, l.size) << l.child;
        EXPECT_EQ(c.text_at(Screen::Login, l.child).color, l.color) << l.child;
        EXPECT_EQ(c.text_at(Screen::Login, l.child).weight, 400) << l.child;
    }

    const Entity name = *c.world().single<menus::NameInput>();
    const TextInput& input = c.world().required_get<TextInput>(name);
    EXPECT_EQ(input.max_chars, 20u);
    EXPECT_EQ(input.font_size, 20.0f);
    EXPECT_EQ(input.text_color, Color::srgb(0.88f, 0.90f, 0.86f));
    EXPECT_EQ(c.world().get<Node>(name)->width, px(260));
    EXPECT_EQ(c.world().get<Node>(name)->padding, Edges::axes(px(10), px(8)));
    EXPECT_EQ(c.world().get<BackgroundColor>(name)->color, Color::srgb(0.05f, 0.06f, 0.06f));
    EXPECT_TRUE(c.world().has<TabIndex>(name));
    // The focus is there without a click or Tab, which is why the text events below reach the
    // input directly.
    EXPECT_EQ(c.world().resource<InputFocus>()->entity, name);

    c.input(engine::window::TextEvent{"ë"});
    c.frame();
    EXPECT_EQ(c.world().get<TextInput>(name)->value, "Annë") << "typing goes in at once";
    // Four characters are in already, so 16 of these 21 fit and the text ends at "f". The limit
    // counts characters, not bytes: "ë" takes two bytes in UTF-8, so the accepted value is 21
    // bytes long.
    c.input(engine::window::TextEvent{"0123456789abcdefghijk"});
    c.frame();
    EXPECT_EQ(c.world().get<TextInput>(name)->value, "Annë0123456789abcdef") << "20 at most";
}

TEST(LoginScreen, EnterActivatesTheEnterHideoutButtonOncePerPress) {
    // The explicit empty list replaces the default arguments, so no name is passed. Enter still
    // activates the button below although the name is empty.
    Client c(std::vector<std::string>{});
    EXPECT_EQ(c.tree(Screen::Login)[3], "input: ") << "no --name: an empty name";
    c.input(KeyEvent{Key::Enter, true});
    c.frame();
    ASSERT_EQ(c.activations().size(), 1u);
    // The recorded target is the button entity itself, identified by its action rather than by its
    // position in the tree.
    EXPECT_TRUE(
        c.world().get<ui::ButtonAction>(c.activations()[0])->is<ui::ButtonAction::EnterHideout>());
    c.input(KeyEvent{Key::Enter, true, true});  // auto-repeat while held
    c.frame();
    c.frame();
    EXPECT_EQ(c.activations().size(), 1u) << "holding Enter fires once";
    // The key is released before the screen changes, so the next event is a fresh press. Otherwise
    // the unchanged count could be put down to the held key instead of the screen.
    c.input(KeyEvent{Key::Enter, false});
    c.go_to(Screen::Connecting);
    c.input(KeyEvent{Key::Enter, true});
    c.frame();
    EXPECT_EQ(c.activations().size(), 1u) << "Enter does nothing on other screens";
}

TEST(ConnectingScreen, StatusLineFollowsTheSessionAndLeavingDespawnsTheLogin) {
    Client c;
    // The entity is kept from before the change, because root() could no longer find it
    // afterwards.
    const Entity login = *c.root(Screen::Login);
    // Set before entering, so the first tree already shows this text.
    c.session().status = "Connecting...";
    c.go_to(Screen::Connecting);
    EXPECT_FALSE(c.world().alive(login));
    EXPECT_EQ(c.world().count<menus::NameInput>(), 0u);
    EXPECT_EQ(c.tree(Screen::Connecting),
              (std::vector<std::string>{"text: Connecting...",
                                        "text: If you were in a raid, your character holds its "
                                        "position for up to 5 minutes.",
                                        "button: Cancel"}));
    EXPECT_EQ(c.text_at(Screen::Connecting, 0).font_size, 24.0f);
    EXPECT_EQ(c.text_at(Screen::Connecting, 0).color, Color::srgb(0.88f, 0.90f, 0.86f));
    EXPECT_EQ(c.text_at(Screen::Connecting, 1).font_size, 14.0f);

    // No state change happens here: one frame alone must carry the new status into the existing
    // tree.
    c.session().status = "Reconnecting... (attempt 2)";
    c.frame();
    EXPECT_EQ(c.tree(Screen::Connecting)[0], "text: Reconnecting... (attempt 2)");
    const Entity cancel = c.world().children_of(*c.root(Screen::Connecting))[2];
    EXPECT_TRUE(c.world().get<ui::ButtonAction>(cancel)->is<ui::ButtonAction::BackToLogin>());

    c.go_to(Screen::Login);
    // The login tree was despawned above, so the name has to come from outside it.
    EXPECT_EQ(c.tree(Screen::Login)[3], "input: Ann") << "a fresh tree from the session";
    EXPECT_FALSE(c.root(Screen::Connecting));
}

TEST(DisconnectedScreen, ShowsTheStatusAsItWasOnEntry) {
    Client c;
    // The status is taken over on entry. Unlike the connecting screen, this one must not follow
    // later changes, so the original reason stays readable.
    c.session().status = "connection refused";
    c.go_to(Screen::Disconnected);
    EXPECT_EQ(c.tree(Screen::Disconnected),
              (std::vector<std::string>{"text: Disconnected", "text: connection refused",
                                        "button: Back"}));
    EXPECT_EQ(c.text_at(Screen::Disconnected, 0).font_size, 40.0f);
    EXPECT_EQ(c.text_at(Screen::Disconnected, 0).color, Color::srgb(0.85f, 0.50f, 0.17f));
    EXPECT_EQ(c.text_at(Screen::Disconnected, 1).font_size, 18.0f);
    c.session().status = "later";
    c.frame();
    EXPECT_EQ(c.tree(Screen::Disconnected)[1], "text: connection refused");
}

TEST(StatusScreens, AServersReasonOfAnyLengthOrShapeLeavesTitleAndButtonInTheWindow) {
    std::string words;
    // The sentence has 42 characters, so the loop stops after 2381 rounds at 100,002 characters.
    while (words.size() < 100'000) {
        words += "The server is going away for maintenance. ";
    }
    // Only 242 characters, but 237 lines if each break counts. It tests the limit on lines, where
    // the text above tests the limit on length.
    const std::string line_breaks = "Bye" + std::string(236, '\n') + "end";
    for (const glm::vec2 size : {glm::vec2{1280.0f, 720.0f}, glm::vec2{1024.0f, 600.0f}}) {
        for (const std::string& reason : {words, line_breaks}) {
            for (const Screen screen : {Screen::Connecting, Screen::Disconnected}) {
                SCOPED_TRACE(std::string(session::screen_name(screen)) + " at " +
                             std::to_string(size.x) + ", " + reason.substr(0, 8));
                Client c;
                // The size is set before the screen is entered, so its tree is laid out for this
                // window and not for the default one.
                engine::window::primary_window(c.world())->logical_size = size;
                c.session().status = reason;
                c.go_to(screen);
                c.frame();
                // The connecting screen has the status as its first child; the disconnected screen
                // puts its title before it.
                const std::size_t at = screen == Screen::Connecting ? 0 : 1;
                const Text& shown = c.text_at(screen, at);
                EXPECT_LE(utf8::count(shown.value), menus::shown_status_max_code_points);
                // The line height is scaled by the font size of the text shown, so the same six
                // line limit holds for the 24 of one screen and the 18 of the other.
                const float line = Font::default_font().line_height() * shown.font_size;
                std::vector<Rect> rects;
                for (const Entity child : c.world().children_of(*c.root(screen))) {
                    rects.push_back(c.world().get<ComputedNode>(child)->rect);
                }
                EXPECT_LE(rects[at].size().y, 6.0f * line + 0.01f) << "at most 6 lines";
                // The rects are in child order, so comparing neighbours is enough to show that
                // nothing overlaps. Touching edges are allowed.
                for (std::size_t i = 0; i < rects.size(); ++i) {
                    EXPECT_GE(rects[i].min.y, 0.0f) << i;
                    EXPECT_LE(rects[i].max.y, size.y) << i;
                    if (i > 0) {
                        EXPECT_GE(rects[i].min.y, rects[i - 1].max.y) << i << " overlaps";
                    }
                }
            }
        }
    }
}

TEST(RaidSummaryScreen, EachOutcomeHasItsTitleTextAndColour) {
    struct Case {
        RaidOutcome outcome;
        std::uint32_t kills;
        std::vector<std::string> tree;
        Color title_color;
    };
    const Color success = Color::srgb(0.50f, 0.84f, 0.50f);
    const Color title = Color::srgb(0.85f, 0.50f, 0.17f);
    // The four outcomes differ in title and text, and only Extracted gets the success colour. The
    // kill counts include 0, which must still be printed as a line of its own.
    const std::vector<Case> cases = {
        {RaidOutcome::Extracted,
         3,
         {"text: Extracted", "text: You made it out with everything in your backpack.",
          "text: Zombies killed: 3", "button: Back to Hideout"},
         success},
        {RaidOutcome::KilledInAction,
         0,
         {"text: Killed in Action", "text: Your backpack is lost.", "text: Zombies killed: 0",
          "button: Back to Hideout"},
         title},
        {RaidOutcome::MissingInAction,
         1,
         {"text: Missing in Action", "text: You were gone too long. Your backpack is lost.",
          "text: Zombies killed: 1", "button: Back to Hideout"},
         title},
        {RaidOutcome::LeftBehind,
         12,
         {"text: Left Behind",
          "text: Your squad voted to go on without you while you were disconnected. Your "
          "backpack is lost.",
          "text: Zombies killed: 12", "button: Back to Hideout"},
         title},
    };
    for (const Case& k : cases) {
        Client c;
        // The result has to be stored before the screen is entered, as the tree is built from it
        // on entry. Each case uses a new client, so no result carries over to the next.
        c.session().last_raid = session::LastRaid{k.outcome, k.kills};
        c.go_to(Screen::RaidSummary);
        EXPECT_EQ(c.tree(Screen::RaidSummary), k.tree);
        EXPECT_EQ(c.text_at(Screen::RaidSummary, 0).font_size, 44.0f);
        EXPECT_EQ(c.text_at(Screen::RaidSummary, 0).color, k.title_color);
        EXPECT_EQ(c.text_at(Screen::RaidSummary, 1).color, Color::srgb(0.88f, 0.90f, 0.86f));
        EXPECT_EQ(c.text_at(Screen::RaidSummary, 2).color, Color::srgb(0.60f, 0.64f, 0.60f));
    }
    Client none;
    none.go_to(Screen::RaidSummary);
    EXPECT_FALSE(none.root(Screen::RaidSummary)) << "no stored result builds nothing";
    // The count covers the whole world, so it also shows that no button of the login screen
    // outlived the change.
    EXPECT_EQ(none.world().count<ui::ButtonAction>(), 0u);
}
