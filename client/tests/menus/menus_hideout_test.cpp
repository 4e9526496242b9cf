// The hideout: the party and inventory panels as views of the session, what every menu button
// does, and the whole flow on the real application with a fake server link, clicked through
// the UI. Session is written here as the network event handler would write it.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "engine/app/state.hpp"
#include "engine/ui/node.hpp"
#include "engine/ui/widgets.hpp"
#include "engine/window/input.hpp"
#include "engine/window/window.hpp"
#include "headless_client.hpp"
#include "menus/menus.hpp"
#include "net/bridge.hpp"
#include "session.hpp"
#include "ui.hpp"

using namespace harrowfen_client;
using engine::draw::Color;
using engine::draw::Rect;
using engine::ecs::Entity;
using harrowfen_shared::ClientMessage;
using harrowfen_shared::InventoryGrid;
using harrowfen_shared::InventoryLocation;
using harrowfen_shared::ItemInstance;
using harrowfen_shared::MapKind;
using harrowfen_shared::PartyLobbyView;
using harrowfen_shared::PlayerProfile;
using menus::ButtonView;
using menus::MemberView;
using menus::PartyView;
using net::NetworkCommand;
using session::Screen;
using ui::ButtonAction;
using namespace engine::ui;
namespace msg = harrowfen_shared::client_message;

namespace {

// Wraps a client message the way the client queues it for the network thread, so an expected list
// can be compared directly with what Client::commands() popped.
NetworkCommand sent(ClientMessage m) {
    return NetworkCommand{NetworkCommand::Send{std::move(m)}};
}

// Ann (7) leads and her stored ready flag is false in both variants, so a view that shows her as
// ready must take that from leader_id and not from the flag.
PartyLobbyView ann_and_bob(bool bob_ready) {
    return PartyLobbyView{.code = "ABC123",
                          .leader_id = 7,
                          .members = {{7, "Ann", false}, {9, "Bob", bob_ready}},
                          .max_members = 4};
}

// Columns and rows are 8-bit, so 255 x 255 is the largest grid that can be described. Nothing here
// checks that the items fit the cells.
InventoryGrid grid(std::uint8_t columns, std::uint8_t rows, std::vector<ItemInstance> items) {
    return InventoryGrid{.columns = columns, .rows = rows, .items = std::move(items)};
}

// With the default quantity of 1 the expected labels carry no count. Higher quantities show as
// "x30" and the like.
ItemInstance item(std::uint32_t id, std::string item_id, std::uint32_t quantity = 1) {
    return ItemInstance{.instance_id = id, .item_id = std::move(item_id), .quantity = quantity};
}

// The client with a fake server link: the network thread's ends are the test's.
struct Client : harrowfen_test::HeadlessClient {
    // What the client sends piles up here until commands() takes it. Nothing on this end answers,
    // so a test that wants a server reaction has to write the Session itself.
    net::NetworkEnds link;

    // The default arguments give the client a name up front. Passing an empty list leaves the name
    // to be typed on the login screen, as the first flow test does.
    explicit Client(const std::vector<std::string>& args = {"--name", "Ann"})
        : HeadlessClient(args) {
        // The two halves belong together: the bridge becomes the app's resource and the other half
        // is kept in the fixture, so both live as long as the client under test.
        auto [bridge, ends] = net::make_bridge();
        app.insert_resource(std::move(bridge));
        link = std::move(ends);
    }
    session::Session& session() { return *world().resource_mut<session::Session>(); }
    Screen screen() { return world().resource<engine::app::State<Screen>>()->current; }
    // The request is made before the frame, so one frame is enough for the transition. Once this
    // returns, the new screen is current and can be inspected.
    void go_to(Screen s) {
        engine::app::request_state(world(), s);
        frame();
    }
    // Empties the queue as it reads. A second call returns what was sent since the first, which is
    // why the flows can expect exactly one command after a click without subtracting earlier ones.
    std::vector<NetworkCommand> commands() {
        std::vector<NetworkCommand> out;
        while (auto c = link.commands.try_pop()) {
            out.push_back(std::move(*c));
        }
        return out;
    }
    // Copies the texts and leaves the entries in place, unlike commands(). A notice seen earlier
    // in a test can therefore show up again in a later call.
    std::vector<std::string> notices() {
        std::vector<std::string> out;
        for (const auto& n : world().resource<session::Notices>()->entries) {
            out.push_back(n.text);
        }
        return out;
    }
    // Activates the entity directly, without pointer or layout, so it also works on bare entities
    // that have no node on screen. The frame afterwards lets queued changes and a requested screen
    // take effect.
    void fire(Entity e) {
        engine::ecs::Commands commands(world());
        activate(commands, e);
        frame();
    }

    // Relies on the button's first child being its Text. A button without children, or with
    // something else in front, must not be passed here.
    std::string label(Entity button) {
        return world().get<Text>(world().children_of(button).front())->value;
    }
    // Compares the whole label and returns the first match in the view's order. If two buttons
    // share a label, which one is found depends on that order, so tests click by text where the
    // label is unique.
    std::optional<Entity> button(const std::string& text) {
        for (auto [e, b] : world().view<Button>()) {
            if (label(e) == text) {
                return e;
            }
        }
        return std::nullopt;
    }
    // A real click in the middle of the node, as laid out in the last frame.
    void click(Entity e) {
        // The position comes from the previous layout, so after changing the session a frame has
        // to run before clicking, or the click goes to where the node used to be. Move, press and
        // release are all handed in before the one frame that follows.
        const Rect r = world().get<ComputedNode>(e)->rect;
        input(engine::window::CursorMovedEvent{(r.min + r.max) * 0.5f});
        input(engine::window::MouseButtonEvent{engine::window::MouseButton::Left, true});
        input(engine::window::MouseButtonEvent{engine::window::MouseButton::Left, false});
        frame();
    }
    void click(const std::string& text) {
        const auto e = button(text);
        // A fatal assertion leaves just this function. The calling test carries on, and usually
        // fails again at its next expectation about commands.
        ASSERT_TRUE(e) << text;
        click(*e);
    }

    // The texts and button labels under `e`, depth first, inputs as "[text]".
    std::vector<std::string> texts(Entity e) {
        std::vector<std::string> out;
        // The order of the checks matters. Inputs and buttons are reported as one entry and not
        // descended into, so a button's label does not appear a second time as plain text. An
        // entity that is none of the three adds nothing itself; its children's entries are spliced
        // in at its place.
        for (Entity child : world().children_of(e)) {
            if (const TextInput* in = world().get<TextInput>(child)) {
                out.push_back("[" + in->value + "]");
            } else if (world().has<Button>(child)) {
                out.push_back("button: " + label(child));
            } else if (const Text* t = world().get<Text>(child)) {
                out.push_back(t->value);
            } else {
                const auto inner = texts(child);
                out.insert(out.end(), inner.begin(), inner.end());
            }
        }
        return out;
    }
    // Dereferences the lookup, so the hideout has to be on screen with exactly one such panel.
    // Tests index into the result: in the form shown without a party, entry 3 is the code input.
    std::vector<std::string> party_panel() { return texts(*world().single<menus::PartyPanel>()); }
    std::vector<std::string> inventory_panel() {
        return texts(*world().single<menus::InventoryPanel>());
    }
};

// The three counters have different values, so a profile line that mixed them up would not match.
PlayerProfile ann_profile(std::vector<ItemInstance> stash, std::vector<ItemInstance> backpack) {
    return PlayerProfile{.display_name = "Ann",
                         .stash = grid(8, 6, std::move(stash)),
                         .backpack = grid(4, 2, std::move(backpack)),
                         .extractions = 3,
                         .deaths = 1,
                         .kills = 42};
}

}  // namespace

TEST(PartyPanel, ShowsMembersStatesAndTheButtonsOfWhoIsLooking) {
    const ButtonView start{"Start Raid", ButtonAction{ButtonAction::LaunchRaid{MapKind::Raid}}};
    const ButtonView playground{"Start Movement Playground",
                                ButtonAction{ButtonAction::LaunchRaid{MapKind::Playground}}};
    // Carries the same action as the start button and differs in its label alone. The cases below
    // also show that the playground button is absent while someone is not ready.
    const ButtonView waiting{"Waiting for everyone to ready up",
                             ButtonAction{ButtonAction::LaunchRaid{MapKind::Raid}}};
    // The flag is the state to ask for, not the current one. A member who is not ready sees
    // "Ready", which sends true; a ready member sees "Not Ready", which sends false.
    const ButtonView ready{"Ready", ButtonAction{ButtonAction::ToggleReady{true}}};
    const ButtonView not_ready{"Not Ready", ButtonAction{ButtonAction::ToggleReady{false}}};
    const ButtonView leave{"Leave Party", ButtonAction{ButtonAction::QuitParty{}}};
    struct Case {
        std::string name;
        PartyLobbyView party;
        std::optional<std::uint32_t> me;
        std::vector<MemberView> members;
        std::vector<ButtonView> buttons;
    };
    // Dropping Bob leaves the leader, whose own flag is false. The start buttons are still
    // expected, since a leader does not wait for herself.
    PartyLobbyView alone = ann_and_bob(false);
    alone.members.pop_back();
    const std::vector<Case> cases = {
        {"the leader with everyone ready; the leader counts as ready",
         ann_and_bob(true),
         7,
         {{"Ann (you)", "Leader", true}, {"Bob", "Ready", true}},
         {start, playground, leave}},
        {"the leader waiting for Bob",
         ann_and_bob(false),
         7,
         {{"Ann (you)", "Leader", true}, {"Bob", "Not ready", false}},
         {waiting, leave}},
        {"Bob, ready",
         ann_and_bob(true),
         9,
         {{"Ann", "Leader", true}, {"Bob (you)", "Ready", true}},
         {not_ready, leave}},
        {"Bob, not ready",
         ann_and_bob(false),
         9,
         {{"Ann", "Leader", true}, {"Bob (you)", "Not ready", false}},
         {ready, leave}},
        {"a leader alone", alone, 7, {{"Ann (you)", "Leader", true}}, {start, playground, leave}},
        {"no player id yet: nobody is you, never the leader",
         ann_and_bob(true),
         std::nullopt,
         {{"Ann", "Leader", true}, {"Bob", "Ready", true}},
         {ready, leave}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PartyView view = menus::party_view(c.party, c.me);
        EXPECT_EQ(view.heading, "Party ABC123");
        // The numerator is the number of members present: "2/4" for Ann and Bob, "1/4" for the
        // leader alone.
        EXPECT_EQ(view.count, fmt::format("{}/4", c.party.members.size()));
        std::vector<MemberView> members;
        for (const auto& member : c.party.members) {
            // Rows are made one member at a time, apart from party_view, which supplies the
            // heading, count and buttons. The viewer's id decides who gets "(you)", so with no id
            // nobody does.
            members.push_back(menus::member_view(c.party, member, c.me));
        }
        EXPECT_EQ(members, c.members);
        EXPECT_EQ(view.buttons, c.buttons);
    }
    EXPECT_EQ(menus::profile_line(ann_profile({}, {})),
              "Ann   |   Extracted 3   |   Lost 1   |   Kills 42");
    // No profile gives an empty line, not zeros, so the text can be asked for before the server
    // has sent one.
    EXPECT_EQ(menus::profile_line(std::nullopt), "");
}

TEST(InventoryPanels, ListItemsInGridOrderByCatalogNameWithTheirActions) {
    // The ids 5, 2, 9, 1 are deliberately unsorted, so sorting by id would be caught. Two entries
    // share an item id the catalog does not know: the raw id then serves as the name, and the
    // quantity is added when it is above 1.
    const auto stash =
        menus::inventory_card_view("Stash", "click to pack",
                                   grid(8, 6,
                                        {item(5, "rifle"), item(2, "ammo_9mm", 30),
                                         item(9, "mystery_box", 2), item(1, "mystery_box")}),
                                   menus::pack_item_action);
    EXPECT_EQ(stash.heading, "Stash (8x6)");
    EXPECT_EQ(stash.hint, "click to pack");
    const std::vector<ButtonView> items = {
        {"AR-15 Rifle", ButtonAction{ButtonAction::PackItem{5}}},
        {"9mm Rounds x30", ButtonAction{ButtonAction::PackItem{2}}},
        {"mystery_box x2", ButtonAction{ButtonAction::PackItem{9}}},
        {"mystery_box", ButtonAction{ButtonAction::PackItem{1}}},
    };
    EXPECT_EQ(stash.items, items);

    // An empty grid still yields its heading but no item entries. The word "Empty" seen in the
    // panel tests is therefore not part of this view.
    const auto backpack = menus::inventory_card_view("Raid backpack", "click to unpack",
                                                     grid(4, 2, {}), menus::unpack_item_action);
    EXPECT_EQ(backpack.heading, "Raid backpack (4x2)");
    EXPECT_TRUE(backpack.items.empty());
    EXPECT_EQ(menus::unpack_item_action(3), ButtonAction{ButtonAction::UnpackItem{3}});
}

TEST(InputText, TrimsUnicodeWhiteSpaceAndUpperCasesEveryCodePoint) {
    struct Case {
        std::string typed;
        std::string trimmed;
        std::string upper;
    };
    // Casing can change the length: the single code point U+00DF becomes the two letters "SS". An
    // invalid byte passes through trimming untouched, but casing turns it into U+FFFD, so the two
    // steps must be checked separately.
    const std::vector<Case> cases = {
        {"  Ann ", "Ann", "ANN"},
        {"abc123 ", "abc123", "ABC123"},
        {"\u3000\u00a0\t\nab c\u2003", "ab c", "AB C"},  // ideographic, no-break, em spaces
        {"   ", "", ""},
        {"", "", ""},
        {"stra\u00dfe", "stra\u00dfe", "STRASSE"},
        {"\u00e4\u00e7\u0113", "\u00e4\u00e7\u0113", "\u00c4\u00c7\u0112"},
        {"\xff a", "\xff a", "\ufffd A"},  // not UTF-8: kept by trimming, replaced by casing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(menus::input_text(c.typed), c.trimmed);
        // Casing gets the expected trimmed text, not the actual result, so an error in trimming
        // does not also show up as one in casing.
        EXPECT_EQ(menus::upper_case(c.trimmed), c.upper);
    }
}

TEST(ButtonActions, EachSendsWritesAndRequestsWhatItSays) {
    struct Case {
        std::string name;
        std::optional<ButtonAction> action;  // none: an entity without an action
        Screen from;
        std::string name_input;
        std::string code_input;
        std::vector<NetworkCommand> commands;
        std::vector<std::string> notices;
        Screen to;
    };
    // Wraps one alternative in a ButtonAction and then in an optional, so the table can use the
    // same field for "no action".
    const auto act = [](auto a) { return std::optional<ButtonAction>(ButtonAction{a}); };
    const std::vector<Case> cases = {
        {"enter with a name",
         act(ButtonAction::EnterHideout{}),
         Screen::Login,
         "  Ann ",
         "",
         {NetworkCommand{NetworkCommand::Connect{"Ann"}}},
         {},
         Screen::Connecting},
        {"enter with blanks",
         act(ButtonAction::EnterHideout{}),
         Screen::Login,
         " \u3000 ",
         "",
         {},
         {"Type a name first."},
         Screen::Login},
        {"create a party",
         act(ButtonAction::CreateParty{}),
         Screen::Hideout,
         "",
         "XYZ",
         {sent(msg::JoinParty{""})},
         {},
         Screen::Hideout},
        {"join, trimmed and upper-cased",
         act(ButtonAction::JoinWithCode{}),
         Screen::Hideout,
         "",
         "abc123 ",
         {sent(msg::JoinParty{"ABC123"})},
         {},
         Screen::Hideout},
        {"join keeps inner blanks",
         act(ButtonAction::JoinWithCode{}),
         Screen::Hideout,
         "",
         " ab c1",
         {sent(msg::JoinParty{"AB C1"})},
         {},
         Screen::Hideout},
        {"join without a code",
         act(ButtonAction::JoinWithCode{}),
         Screen::Hideout,
         "",
         "  ",
         {},
         {"Type a party code first."},
         Screen::Hideout},
        {"ready",
         act(ButtonAction::ToggleReady{true}),
         Screen::Hideout,
         "",
         "",
         {sent(msg::SetReady{true})},
         {},
         Screen::Hideout},
        {"not ready",
         act(ButtonAction::ToggleReady{false}),
         Screen::Hideout,
         "",
         "",
         {sent(msg::SetReady{false})},
         {},
         Screen::Hideout},
        {"start the playground",
         act(ButtonAction::LaunchRaid{MapKind::Playground}),
         Screen::Hideout,
         "",
         "",
         {sent(msg::StartRaid{MapKind::Playground})},
         {},
         Screen::Hideout},
        {"leave the party",
         act(ButtonAction::QuitParty{}),
         Screen::Hideout,
         "",
         "",
         {sent(msg::LeaveParty{})},
         {},
         Screen::Hideout},
        {"pack",
         act(ButtonAction::PackItem{5}),
         Screen::Hideout,
         "",
         "",
         {sent(msg::MoveItemBetweenStashAndBackpack{InventoryLocation::Stash, 5})},
         {},
         Screen::Hideout},
        {"unpack",
         act(ButtonAction::UnpackItem{6}),
         Screen::Hideout,
         "",
         "",
         {sent(msg::MoveItemBetweenStashAndBackpack{InventoryLocation::Backpack, 6})},
         {},
         Screen::Hideout},
        {"back to the hideout",
         act(ButtonAction::BackToHideout{}),
         Screen::RaidSummary,
         "",
         "",
         {},
         {},
         Screen::Hideout},
        {"cancel",
         act(ButtonAction::BackToLogin{}),
         Screen::Connecting,
         "",
         "",
         {NetworkCommand{NetworkCommand::Disconnect{}}},
         {},
         Screen::Login},
        {"the playground needs no server",
         act(ButtonAction::OpenPlayground{}),
         Screen::Login,
         "",
         "",
         {},
         {},
         Screen::Playground},
        {"no action", std::nullopt, Screen::Login, "Bob", "", {}, {}, Screen::Login},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new client for each case keeps commands, notices and screen changes from leaking into
        // the next. It starts as "Bea" so that a login overwriting the name with "Ann" can be told
        // from one that left it alone.
        Client client({"--name", "Bea"});
        client.go_to(c.from);
        // The name input exists on some screens and not on others, so it is filled in only where
        // it is found.
        if (const auto name = client.world().single<menus::NameInput>()) {
            client.world().get<TextInput>(*name)->value = c.name_input;
        }
        if (const auto code = client.world().single<menus::PartyCodeInput>()) {
            client.world().get<TextInput>(*code)->value = c.code_input;
        } else {
            // On a screen without a code input one is spawned, so the case's code is there to be
            // read whatever the starting screen. Exactly one then exists, which keeps single()
            // lookups valid.
            client.world().spawn_with(TextInput{.value = c.code_input}, menus::PartyCodeInput{});
        }
        // The action sits on a bare entity, so the result depends on the action and the input
        // values and not on how a button is built. Without an action, firing has to change
        // nothing, even with "Bob" typed as the name.
        const Entity e = client.world().spawn();
        if (c.action) {
            client.world().insert(e, *c.action);
        }
        // Set after go_to, so anything that entering the screen does to the status is overwritten.
        // If "before" is still there at the end, the action left the status alone.
        client.session().status = "before";
        client.fire(e);
        EXPECT_EQ(client.commands(), c.commands);
        EXPECT_EQ(client.notices(), c.notices);
        EXPECT_EQ(client.screen(), c.to);
        // Of the cases above, just the successful login ends in Connecting. It has to store the
        // trimmed "Ann" and set the status; the refused login with blanks must leave both as they
        // were.
        const bool logs_in = c.to == Screen::Connecting;
        EXPECT_EQ(client.session().name, logs_in ? "Ann" : "Bea");
        EXPECT_EQ(client.session().status, logs_in ? "Connecting..." : "before");
    }
}

TEST(ButtonActions, CopyPutsTheCodeOnTheClipboardOrSaysItCouldNot) {
    struct Case {
        std::string name;
        std::optional<bool> clipboard_works;  // none: no clipboard at all
        std::string notice;
    };
    for (const Case& c :
         {Case{"a working clipboard", true, "Copied ABC123"},
          Case{"a refusing clipboard", false, "Couldn't copy. Read the code out instead."},
          Case{"no clipboard", std::nullopt, "Couldn't copy. Read the code out instead."}}) {
        SCOPED_TRACE(c.name);
        Client client;
        std::string copied;
        // Removes whatever clipboard the client came with, so that the third case really has none
        // and the others use the fake below.
        client.world().remove_resource<engine::window::Clipboard>();
        if (c.clipboard_works) {
            client.world().insert_resource(engine::window::Clipboard{
                .set_text =
                    [&copied, works = *c.clipboard_works](const std::string& text) {
                        // The text is stored before the result is returned, so a refusing
                        // clipboard still records what it was offered.
                        copied = text;
                        return works;
                    },
                .get_text = [] { return std::string(); }});
        }
        client.fire(client.world().spawn_with(ButtonAction{ButtonAction::CopyPartyCode{"ABC123"}}));
        EXPECT_EQ(client.notices(), std::vector<std::string>{c.notice});
        // Tests whether a clipboard exists, not whether it works. The refusing one holds false but
        // is present, so "ABC123" is expected there too, and an empty string just when there is
        // none.
        EXPECT_EQ(copied, c.clipboard_works ? "ABC123" : "");
        EXPECT_TRUE(client.commands().empty());
    }
}

TEST(HideoutFlow, LogInFormAPartyReadyStartAndMoveItemsByClicking) {
    // Starts without a name, so the login input has to supply it. The text is typed with no click
    // first, which requires the input to have the focus when the screen opens.
    Client c(std::vector<std::string>{});
    c.input(engine::window::TextEvent{"Ann"});
    c.input(engine::window::KeyEvent{engine::window::Key::Enter, true});
    c.frame();
    c.frame();  // the screen changes at the next transition point
    EXPECT_EQ(c.screen(), Screen::Connecting);
    EXPECT_EQ(c.commands(), std::vector<NetworkCommand>{{NetworkCommand::Connect{"Ann"}}});

    // Welcome.
    c.session().player_id = 7;
    // Two stash items and an empty backpack exercise both forms of an inventory card: item buttons
    // and the "Empty" text.
    c.session().profile = ann_profile({item(1, "pistol"), item(2, "ammo_9mm", 30)}, {});
    // The test switches the screen itself, after the id and profile are in the session, so the
    // hideout is built with both already known.
    c.go_to(Screen::Hideout);
    const Entity root = *c.world().single<engine::app::StateScoped<Screen>>();
    EXPECT_EQ(c.texts(root)[0], "Hideout");
    EXPECT_EQ(c.texts(root)[1], "Ann   |   Extracted 3   |   Lost 1   |   Kills 42");
    EXPECT_EQ(c.inventory_panel(),
              (std::vector<std::string>{"Stash (8x6)", "click to pack", "button: M9 Pistol",
                                        "button: 9mm Rounds x30", "Raid backpack (4x2)",
                                        "click to unpack", "Empty"}));
    EXPECT_EQ(c.party_panel(),
              (std::vector<std::string>{
                  "Raid party", "Create a party and share its code, or join a friend's.",
                  "button: Create Party", "[]", "button: Join Party",
                  "Your backpack is locked in when the raid starts. Die, and it's gone."}));

    c.click("Create Party");
    EXPECT_EQ(c.commands(), std::vector<NetworkCommand>{sent(msg::JoinParty{""})});

    // A code typed into the input survives the profile update that follows a move.
    c.click(*c.world().single<menus::PartyCodeInput>());
    c.input(engine::window::TextEvent{"xyz9"});
    c.frame();
    c.click("M9 Pistol");
    EXPECT_EQ(c.commands(), std::vector<NetworkCommand>{sent(msg::MoveItemBetweenStashAndBackpack{
                                InventoryLocation::Stash, 1})});
    // Clicking an item just sends a request; the panel changes when the profile does. This writes
    // the state after the move, with the pistol now in the backpack.
    c.session().profile = ann_profile({item(2, "ammo_9mm", 30)}, {item(1, "pistol")});
    c.frame();
    EXPECT_EQ(
        c.inventory_panel(),
        (std::vector<std::string>{"Stash (8x6)", "click to pack", "button: 9mm Rounds x30",
                                  "Raid backpack (4x2)", "click to unpack", "button: M9 Pistol"}));
    EXPECT_EQ(c.party_panel()[3], "[xyz9]");
    // The same label now belongs to a backpack item, so the same click has to name Backpack as the
    // source.
    c.click("M9 Pistol");
    EXPECT_EQ(c.commands(), std::vector<NetworkCommand>{sent(msg::MoveItemBetweenStashAndBackpack{
                                InventoryLocation::Backpack, 1})});
    // The input still shows "xyz9" as typed. Upper-casing happens when the code is sent, giving
    // "XYZ9".
    c.click("Join Party");
    EXPECT_EQ(c.commands(), std::vector<NetworkCommand>{sent(msg::JoinParty{"XYZ9"})});

    // In Bob's party: ready up.
    c.session().party = PartyLobbyView{.code = "XYZ9",
                                       .leader_id = 9,
                                       .members = {{9, "Bob", false}, {7, "Ann", false}},
                                       .max_members = 4};
    c.frame();
    // Members are listed in the order of the party, with Bob first here, each name followed by its
    // state. Ann is not the leader, so she gets the ready toggle and no start button.
    EXPECT_EQ(c.party_panel(), (std::vector<std::string>{"Party XYZ9", "button: Copy", "2/4", "Bob",
                                                         "Leader", "Ann (you)", "Not ready",
                                                         "button: Ready", "button: Leave Party"}));
    c.click("Ready");
    EXPECT_EQ(c.commands(), std::vector<NetworkCommand>{sent(msg::SetReady{true})});
    c.click("Copy");
    EXPECT_EQ(c.notices(), std::vector<std::string>{"Copied XYZ9"});

    // Leading a party of one: start.
    c.session().party = PartyLobbyView{
        .code = "XYZ9", .leader_id = 7, .members = {{7, "Ann", false}}, .max_members = 4};
    c.frame();
    c.click("Start Raid");
    EXPECT_EQ(c.commands(), std::vector<NetworkCommand>{sent(msg::StartRaid{MapKind::Raid})});
}

TEST(HideoutFlow, ServerTextsOfAnyLengthAndAPartyOfAnySizeLeaveEveryButtonInTheWindow) {
    Client c;
    // One word of 5,000 wide letters offers no space to wrap at, so the layout has to cut or clip
    // it to keep its neighbours in place.
    const std::string huge(5000, 'W');
    c.session().player_id = 7;
    c.session().profile = ann_profile({item(1, "pistol"), item(2, huge, 2)}, {item(3, huge)});
    c.session().profile->display_name = huge;
    // 100,000 members, the first 40 with huge names; all but the leader and the last ready.
    PartyLobbyView party{.code = huge, .leader_id = 7, .max_members = 99};
    // Ids run from 7 to 100,006, which makes 100,000 members. Those below 47, that is 7 to 46, get
    // the huge name.
    constexpr std::uint32_t last = 7 + 100'000 - 1;
    for (std::uint32_t id = 7; id <= last; ++id) {
        party.members.push_back({id, id < 47 ? huge : fmt::format("P{}", id), id != last});
    }
    c.session().party = party;
    c.go_to(Screen::Hideout);
    c.frame();
    const auto rect = [&](Entity e) { return c.world().get<ComputedNode>(e)->rect; };
    const Entity members = *c.world().single<menus::MemberList>();
    const auto member_rows = [&] { return c.world().children_of(members).size(); };

    std::size_t buttons = 0;
    for (auto [e, button] : c.world().view<Button>()) {
        ++buttons;
        EXPECT_GE(rect(e).min.x, 24.0f) << c.label(e);
        EXPECT_LE(rect(e).max.x, 1280.0f - 24.0f) << c.label(e);
        EXPECT_LE(rect(e).max.y, 720.0f - 24.0f) << c.label(e) << ": seen without scrolling";
    }
    // The last member is not ready, so the leader is offered the single waiting button and no
    // playground button. That makes 3 + 1 + 1 + 1 = 6.
    EXPECT_EQ(buttons, 6u) << "three items, Copy, the one start and Leave Party";
    EXPECT_LT(member_rows(), 30u) << "rows for the members in view, not for all of them";
    const Entity copy = *c.button("Copy");
    // However little of the label fits on the card, the copy action has to hold the full code.
    EXPECT_EQ(std::get<ButtonAction::CopyPartyCode>(c.world().get<ButtonAction>(copy)->value).code,
              huge);
    c.click("Leave Party");
    EXPECT_EQ(c.commands(), std::vector<NetworkCommand>{sent(msg::LeaveParty{})});

    // The members scroll in a list of their own, to the last one.
    const Entity list = *c.world().parent_of(members);
    const Rect list_rect = rect(list);
    c.input(engine::window::CursorMovedEvent{(list_rect.min + list_rect.max) * 0.5f});
    // Far more than the length of the list, so the scroll has to stop at the end by itself.
    c.input(engine::window::MouseWheelEvent{{0.0f, -1e9f}});
    c.frame();
    c.frame();
    EXPECT_LT(member_rows(), 30u);
    // Rows exist just around the visible part, so the last child is the last row built. It shows
    // the last member's name only if the scroll really reached the end.
    const Entity last_row = c.world().children_of(members).back();
    const Text* last_name = c.world().get<Text>(c.world().children_of(last_row).front());
    EXPECT_EQ(last_name->value, fmt::format("P{}", last));
    const Rect visible = c.world().get<ComputedNode>(list)->content;
    // Positions are single-precision floats, whose steps grow with the distance scrolled, so
    // 100,000 rows down an exact comparison would be too strict. Four units of slack allow for
    // that.
    EXPECT_GE(rect(last_row).min.y, visible.min.y - 4.0f);
    EXPECT_LE(rect(last_row).max.y, visible.max.y + 4.0f) << "in view, to a rounding at this depth";
    EXPECT_EQ(rect(list).min.y, list_rect.min.y) << "the card itself stays";

    // A rebuilt card keeps its member list's scroll.
    const float scrolled = c.world().get<ScrollPosition>(list)->y;
    EXPECT_GT(scrolled, 0.0f);
    // Changing one member is enough to replace the card and its list with new entities. The old
    // ones must not be used after the frames below, so the list is looked up again.
    c.session().party.modify([](auto& view) { view->members[1].ready = false; });
    c.frame();
    c.frame();
    const Entity rebuilt = *c.world().parent_of(*c.world().single<menus::MemberList>());
    EXPECT_NE(rebuilt, list);
    // The new list starts with the old offset, compared exactly. Otherwise a member toggling ready
    // would throw the viewer back to the top.
    EXPECT_EQ(c.world().get<ScrollPosition>(rebuilt)->y, scrolled);
}

TEST(HideoutFlow, ThePartyCardGivesWayToTheWindowAndKeepsItsButtonsAndMemberStatesInSight) {
    // The player leads and everyone else is ready: the card shows all of its buttons. Every
    // other name is long enough to be cut.
    const auto party_of = [](std::uint32_t count) {
        // The limit stays at 4 while 9 or 5,000 members are added, so the card has to lay out what
        // it is given and not what the limit suggests.
        PartyLobbyView party{.code = "QK7X2M", .leader_id = 7, .max_members = 4};
        for (std::uint32_t id = 7; id < 7 + count; ++id) {
            party.members.push_back(
                {id,
                 fmt::format("{} Bartholomew Ødegaard{}", id, id % 2 == 0 ? "-Bartholomew" : ""),
                 true});
        }
        return party;
    };
    // Allows a hundredth of a unit on each side for rounding in the layout; anything beyond that
    // counts as sticking out.
    const auto inside = [](Rect r, Rect in) {
        constexpr float rounding = 0.01f;
        return r.min.x >= in.min.x - rounding && r.min.y >= in.min.y - rounding &&
               r.max.x <= in.max.x + rounding && r.max.y <= in.max.y + rounding;
    };
    // Listed in the order they are tried. Copy sends no command, so its effect is checked through
    // the notice at the end. With no server answering, the party stays the same and later buttons
    // remain available.
    const std::vector<std::pair<std::string, std::vector<NetworkCommand>>> clicks = {
        {"Copy", {}},
        {"Start Raid", {sent(msg::StartRaid{MapKind::Raid})}},
        {"Start Movement Playground", {sent(msg::StartRaid{MapKind::Playground})}},
        {"Leave Party", {sent(msg::LeaveParty{})}},
    };
    // 640 x 400 is too short even for the card's header, its buttons and two rows and a half.
    for (const glm::vec2 window :
         {glm::vec2{1280, 720}, glm::vec2{1024, 600}, glm::vec2{900, 600}, glm::vec2{640, 400}}) {
        for (const std::uint32_t count : {9u, 5000u}) {
            SCOPED_TRACE(fmt::format("{} members at {}x{}", count, window.x, window.y));
            Client c;
            // The size is set before entering the hideout, so the screen is laid out for this
            // window from the start.
            engine::window::primary_window(c.world())->logical_size = window;
            c.session().player_id = 7;
            c.session().profile = ann_profile({item(1, "pistol"), item(2, "ammo_9mm", 30)}, {});
            c.session().party = party_of(count);
            c.go_to(Screen::Hideout);
            c.frame();
            const auto box = [&](Entity e) { return *c.world().get<ComputedNode>(e); };
            const Entity card =
                c.world().children_of(*c.world().single<menus::PartyPanel>()).front();
            // The content area, inside the card's padding, is the measure for being in sight. A
            // button that reaches beyond it does not count as visible.
            const Rect seen = box(card).content;
            ASSERT_TRUE(inside(box(card).rect, Rect{{0, 0}, window}));
            // Each button is clicked once it is in sight; in a window too short for the card the
            // wheel turns over the card's lowest part, where the buttons are.
            std::size_t clicked = 0;
            int notches = 0;
            for (;; ++notches) {
                // Clicks the buttons in sight until one is not, then leaves the rest for after the
                // next wheel turn. The index carries over, so none is clicked twice. The limit of
                // 10 turns ends the loop if a button stays out of reach.
                for (; clicked < clicks.size(); ++clicked) {
                    const auto& [label, commands] = clicks[clicked];
                    if (!inside(box(*c.button(label)).rect, seen)) {
                        break;
                    }
                    c.click(label);
                    EXPECT_EQ(c.commands(), commands) << label;
                }
                if (clicked == clicks.size() || notches == 10) {
                    break;
                }
                // Two units above the lower edge of the content keeps the pointer over the card's
                // buttons, so the turn scrolls the card and not the member list inside it.
                c.input(engine::window::CursorMovedEvent{
                    {(seen.min.x + seen.max.x) / 2.0f, seen.max.y - 2.0f}});
                c.input(engine::window::MouseWheelEvent{{0.0f, -1.0f}});
                c.frame();
            }
            EXPECT_EQ(clicked, clicks.size());
            EXPECT_EQ(c.notices(), std::vector<std::string>{"Copied QK7X2M"});
            // Just the 400-high window may need the wheel, at most three turns. In the taller ones
            // every button must have been in sight at once.
            EXPECT_LE(notches, window.y < 600 ? 3 : 0) << "turns of the wheel";

            const Entity rows = *c.world().single<menus::MemberList>();
            const Rect list = box(*c.world().parent_of(rows)).content;
            EXPECT_NEAR(list.min.x, seen.min.x, 0.01f) << "the list is as wide as the card";
            EXPECT_NEAR(list.max.x, seen.max.x, 0.01f);
            std::size_t rows_in_view = 0;
            for (const Entity row : c.world().children_of(rows)) {
                // Skips rows entirely above or below the list. A row that is partly visible still
                // counts, which is how two and a half rows give 3 below.
                if (box(row).rect.min.y >= list.max.y || box(row).rect.max.y <= list.min.y) {
                    continue;
                }
                ++rows_in_view;
                const Entity name = c.world().children_of(row)[0];
                const Entity state = c.world().children_of(row)[1];
                // The space in the prefix matters: "7 " matches the leader's name but not that of
                // member 70 or 700, which can occur in the party of 5,000.
                const bool leader = c.world().get<Text>(name)->value.starts_with("7 ");
                EXPECT_EQ(c.world().get<Text>(state)->value, leader ? "Leader" : "Ready");
                // The state is held to the card's width but to its own row's height, so a row half
                // scrolled out of the list can still pass. Together with the next check this means
                // a long name is cut before it reaches the state.
                EXPECT_TRUE(inside(box(state).rect, Rect{{seen.min.x, box(row).rect.min.y},
                                                         {seen.max.x, box(row).rect.max.y}}))
                    << c.world().get<Text>(name)->value;
                EXPECT_LE(box(name).rect.max.x, box(state).rect.min.x);
            }
            // At 720 high, 9 means the smaller party fits in view completely. The lower windows
            // must still show at least part of three rows.
            EXPECT_GE(rows_in_view, window.y < 720 ? 3u : 9u) << "two and a half at least";
        }
    }
}

TEST(HideoutFlow, PanelsFollowTheSessionAndTheTwoPartyBuildersKeepTheirOwnMemory) {
    Client c;
    c.session().player_id = 7;
    c.session().party = ann_and_bob(true);
    c.go_to(Screen::Hideout);
    EXPECT_TRUE(c.inventory_panel().empty()) << "no profile yet: nothing to show";
    const Entity card = c.world().children_of(*c.world().single<menus::PartyPanel>()).front();
    const Entity hideout_card_style = card;
    EXPECT_EQ(c.world().get<Node>(hideout_card_style)->padding, Edges::all(px(16)));
    EXPECT_EQ(c.world().get<Node>(hideout_card_style)->row_gap, px(10));
    EXPECT_EQ(c.world().get<BackgroundColor>(card)->color, Color::srgb(0.14f, 0.16f, 0.16f));

    // Changes the session but not the party. The card must be the same entity afterwards, since a
    // rebuild triggered by each session change would discard what the player typed or scrolled.
    c.session().status = "unrelated";
    c.frame();
    EXPECT_EQ(c.world().children_of(*c.world().single<menus::PartyPanel>()).front(), card)
        << "the same party keeps the panel";
    c.session().profile = ann_profile({}, {});
    c.frame();
    EXPECT_EQ(c.inventory_panel()[2], "Empty");
    // The panel was empty before the first profile came, but taking the profile away again does
    // not return it to that state: the last cards remain.
    c.session().profile.reset();
    c.frame();
    EXPECT_EQ(c.inventory_panel()[2], "Empty") << "without a profile the cards stay";

    // A raid clears the party. Back in the hideout, the on-enter builder shows the form; the
    // per-frame one still remembers the party, so it builds the form once more in that frame.
    // After that a typed code is kept.
    struct OnEnterCard {
        std::optional<Entity> card;
    };
    c.app.insert_resource(OnEnterCard{});
    // Registered after the hideout was first entered, so it records the card of the next entry. It
    // needs the panel already filled when it runs, since it takes the panel's first child.
    c.app.add_systems(engine::app::on_enter(Screen::Hideout), [](engine::app::SystemContext& ctx) {
        const auto panel = ctx.world.single<menus::PartyPanel>();
        ctx.resource_mut<OnEnterCard>()->card = ctx.world.children_of(*panel).front();
    });
    c.go_to(Screen::Raid);
    // Cleared while the hideout is not on screen, so the per-frame builder gets no chance to see
    // the change until the return.
    c.session().party.reset();
    c.go_to(Screen::RaidSummary);
    c.go_to(Screen::Hideout);
    ASSERT_EQ(c.party_panel()[0], "Raid party");
    const Entity on_enter_card = *c.world().resource<OnEnterCard>()->card;
    // The card seen on entry is gone by the end of that same frame, replaced by the per-frame
    // builder's own. The input below must therefore be looked up after go_to.
    EXPECT_FALSE(c.world().alive(on_enter_card));
    const Entity input = *c.world().single<menus::PartyCodeInput>();
    c.world().get<TextInput>(input)->value = "abc";
    // A profile change rebuilds the inventory but has to leave the party form alone, so the same
    // input entity survives with "abc" in it.
    c.session().profile = ann_profile({item(1, "pistol")}, {});
    c.frame();
    c.frame();
    EXPECT_TRUE(c.world().alive(input));
    EXPECT_EQ(c.party_panel()[3], "[abc]");
    EXPECT_EQ(c.inventory_panel()[2], "button: M9 Pistol");
}

TEST(InventoryPanels, AFullStashBuildsOnlyTheButtonsInViewAndTheWheelReachesItsLastItem) {
    // 255 x 255 cells, one item each: the most a grid can hold. The last two are told apart.
    std::vector<ItemInstance> stash;
    // Fills ids 1 to 65,023 of 65,025, alternating single bandages with stacks of 30 rounds so
    // that neighbouring labels differ.
    for (std::uint32_t id = 1; id <= 255 * 255 - 2; ++id) {
        stash.push_back(item(id, id % 2 == 0 ? "bandage" : "ammo_9mm", id % 2 == 0 ? 1 : 30));
    }
    stash.push_back(item(255 * 255 - 1, "next_to_last"));
    stash.push_back(item(255 * 255, "last"));
    // The id 70,000 lies above the stash's range, so the backpack item shares an id with none of
    // the stash items.
    PlayerProfile profile = ann_profile(std::move(stash), {item(70'000, "rifle")});
    profile.stash.columns = profile.stash.rows = 255;

    Client c;
    c.session().profile = profile;
    c.go_to(Screen::Hideout);
    c.frame();
    // Looked up on each call because the card is replaced when the profile changes. The stash is
    // the panel's first child, ahead of the backpack.
    const auto stash_card = [&] {
        return c.world().children_of(*c.world().single<menus::InventoryPanel>()).front();
    };
    EXPECT_LT(c.world().count<Button>(), 100u) << "a window's worth of items, not all of them";

    const Rect card = c.world().get<ComputedNode>(stash_card())->rect;
    c.input(engine::window::CursorMovedEvent{(card.min + card.max) * 0.5f});
    // Farther than the list is long, so the view has to stop at its end.
    c.input(engine::window::MouseWheelEvent{{0.0f, -1e6f}});
    c.frame();
    EXPECT_LT(c.world().count<Button>(), 100u);
    // The label is compared as a whole, so "next_to_last" does not match. The button is found only
    // if scrolling caused the end of the list to be built.
    c.click("last");
    EXPECT_EQ(c.commands(), std::vector<NetworkCommand>{sent(msg::MoveItemBetweenStashAndBackpack{
                                InventoryLocation::Stash, 255 * 255})});

    // The server moves it: the rebuilt card stays at the end of the list.
    profile.backpack.items.push_back(profile.stash.items.back());
    profile.stash.items.pop_back();
    c.session().profile = profile;
    c.frame();
    // No wheel turn comes before this click. The button is there just because the rebuilt card
    // kept its place near the end, although the list is now one item shorter.
    c.click("next_to_last");
    EXPECT_EQ(c.commands(), std::vector<NetworkCommand>{sent(msg::MoveItemBetweenStashAndBackpack{
                                InventoryLocation::Stash, 255 * 255 - 1})});
}
