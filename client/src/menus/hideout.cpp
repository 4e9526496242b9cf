// The Hideout screen and its party card.
#include <algorithm>

#include <fmt/format.h>

#include "engine/app/state.hpp"
#include "engine/ui/text.hpp"
#include "menus/list_view.hpp"
#include "menus/menus.hpp"
#include "menus/style.hpp"
#include "session.hpp"

namespace harrowfen_client::menus {

using engine::app::SystemContext;
using harrowfen_shared::MapKind;
using harrowfen_shared::PartyLobbyView;
using session::Screen;
using session::Session;
using ui::ButtonAction;
using namespace engine::ui;

std::string profile_line(const std::optional<harrowfen_shared::PlayerProfile>& profile) {
    if (!profile) {
        return {};
    }
    return fmt::format("{}   |   Extracted {}   |   Lost {}   |   Kills {}",
                       ui::shown_name(profile->display_name), profile->extractions, profile->deaths,
                       profile->kills);
}

void spawn_hideout_screen(SystemContext& ctx) {
    const auto& session = ctx.required_resource<Session>();
    auto root = ctx.commands.spawn(Node{.flex_direction = FlexDirection::Column,
                                        .width = percent(100),
                                        .height = percent(100),
                                        .padding = Edges::all(px(24)),
                                        .row_gap = px(16)},
                                   BackgroundColor{palette::screen_background()},
                                   engine::app::StateScoped<Screen>{Screen::Hideout});
    // The texts keep their height; only the row of panels gives way when the window is short,
    // and the inventory cards scroll inside what is left.
    root.spawn_child(Node{.flex_shrink = 0.0f}, menu_text("Hideout", 36, palette::title()));
    root.spawn_child(Node{.flex_shrink = 0.0f},
                     menu_line(profile_line(session.profile), 16, palette::secondary()));
    auto row = root.spawn_child(Node{.flex_direction = FlexDirection::Row,
                                     .align_items = AlignItems::Start,
                                     .column_gap = px(16)});
    row.spawn_child(Node{.flex_direction = FlexDirection::Row,
                         .align_items = AlignItems::Start,
                         .align_self = AlignSelf::Stretch,
                         .column_gap = px(16)},
                    InventoryPanel{});
    // As tall as the row, so that a party card taller than that scrolls inside it.
    row.spawn_child(Node{.align_items = AlignItems::Start, .align_self = AlignSelf::Stretch},
                    PartyPanel{});
}

MemberView member_view(const PartyLobbyView& party, const harrowfen_shared::PartyMemberView& member,
                       std::optional<std::uint32_t> me) {
    MemberView row{.name = ui::shown_name(member.display_name) +
                           (me == member.player_id ? " (you)" : "")};
    if (member.player_id == party.leader_id) {
        row.state = "Leader";
        row.highlighted = true;
    } else if (member.ready) {
        row.state = "Ready";
        row.highlighted = true;
    } else {
        row.state = "Not ready";
    }
    return row;
}

PartyView party_view(const PartyLobbyView& party, std::optional<std::uint32_t> me) {
    PartyView view{.heading = fmt::format("Party {}", ui::shown_name(party.code)),
                   .count = fmt::format("{}/{}", party.members.size(), party.max_members)};
    const auto launch = [](MapKind kind) { return ButtonAction{ButtonAction::LaunchRaid{kind}}; };
    if (me && *me == party.leader_id) {
        const bool all_ready =
            std::all_of(party.members.begin(), party.members.end(),
                        [&](const auto& m) { return m.player_id == party.leader_id || m.ready; });
        if (all_ready) {
            view.buttons.push_back({"Start Raid", launch(MapKind::Raid)});
            view.buttons.push_back({"Start Movement Playground", launch(MapKind::Playground)});
        } else {
            view.buttons.push_back({"Waiting for everyone to ready up", launch(MapKind::Raid)});
        }
    } else {
        const bool ready =
            me && std::any_of(party.members.begin(), party.members.end(),
                              [&](const auto& m) { return m.player_id == *me && m.ready; });
        view.buttons.push_back(
            ready ? ButtonView{"Not Ready", ButtonAction{ButtonAction::ToggleReady{false}}}
                  : ButtonView{"Ready", ButtonAction{ButtonAction::ToggleReady{true}}});
    }
    view.buttons.push_back({"Leave Party", ButtonAction{ButtonAction::QuitParty{}}});
    return view;
}

namespace {

constexpr float member_text_size = 17.0f;
const Edges member_padding{.top = px(4), .bottom = px(4)};

float member_gap() {
    return card_node().row_gap.value;
}

bool member_list_scrolls(std::size_t members) {
    return members > party_rows_in_view;
}

// From one member row's top to the next one's: a line of its texts in its padding, and the gap.
float member_pitch(const Font& font) {
    return font.line_height() * member_text_size + member_padding.top.value +
           member_padding.bottom.value + member_gap();
}

// In the header and the member rows only the texts from the server give way when the card is too
// narrow for them.
Node fixed_node() {
    return Node{.flex_shrink = 0.0f};
}

void spawn_member_row(engine::ecs::EntityCommands& list, const MemberView& member) {
    auto row = list.spawn_child(Node{.flex_direction = FlexDirection::Row,
                                     .padding = member_padding,
                                     .column_gap = px(12),
                                     // A row keeps its height in a list whose padding, added and
                                     // taken away again, may leave it short by a rounding.
                                     .flex_shrink = 0.0f},
                                BackgroundColor{palette::card_background()});
    spawn_text(row, menu_line(member.name, member_text_size, palette::primary_text()));
    row.spawn_child(fixed_node(),
                    menu_text(member.state, member_text_size,
                              member.highlighted ? palette::success() : palette::secondary()));
}

// Replaces the member rows of the list with those of `range`, made from `party`, which may hold
// fewer members than the list did when it was built: the card is being rebuilt then.
void build_member_rows(engine::ecs::EntityCommands& node, MemberList& list, ItemRange range,
                       const PartyLobbyView& party, std::optional<std::uint32_t> me) {
    list.built = range;
    node.despawn_children();
    for (std::size_t i = range.first; i < range.end && i < party.members.size(); ++i) {
        spawn_member_row(node, member_view(party, party.members[i], me));
    }
    node.insert(list_node(list.count, range, list.pitch, member_gap()));
}

// The height of a view of `rows` member rows and half of the next, so that the list is seen to go
// on.
float members_view_height(std::size_t rows, float pitch) {
    return (static_cast<float>(rows) + 0.5f) * pitch - member_gap();
}

// The card's members: every row, or in a longer list a view that scrolls on its own (scrolled down
// by `scroll`) and takes the card's whole width, which does not depend on the rows in view. The
// view shows party_rows_in_view rows and a half where the window has room for them, and gives way
// to the card's header and buttons in a shorter one, down to party_rows_in_view_at_least.
void spawn_member_list(engine::ecs::EntityCommands& card, const PartyLobbyView& party,
                       std::optional<std::uint32_t> me, float pitch, float scroll) {
    MemberList list{.count = party.members.size(), .pitch = pitch};
    Node frame{.flex_direction = FlexDirection::Column};
    ItemRange range{0, list.count};
    const bool scrolls = member_list_scrolls(list.count);
    if (scrolls) {
        const float height = members_view_height(party_rows_in_view, pitch);
        frame.min_height = px(members_view_height(party_rows_in_view_at_least, pitch));
        frame.max_height = px(height);
        frame.overflow = Overflow::Scroll;
        range =
            rows_to_build(list.count, RowView{.pitch = pitch, .scroll = scroll, .height = height});
    }
    auto members = card.spawn_child(frame);
    if (scrolls) {
        members.insert(ScrollPosition{scroll});
    }
    auto rows = members.spawn_child(Node{});
    build_member_rows(rows, list, range, party, me);
    rows.insert(list);
}

void spawn_party_card(engine::ecs::EntityCommands& card, const PartyLobbyView& party,
                      std::optional<std::uint32_t> me, float member_pitch, float member_scroll) {
    const PartyView view = party_view(party, me);
    auto header = card.spawn_child(Node{.flex_direction = FlexDirection::Row,
                                        .align_items = AlignItems::Center,
                                        .column_gap = px(10)});
    spawn_text(header, menu_line(view.heading, 22, palette::primary_text()));
    ui::ButtonBundle copy =
        button_bundle("Copy", ButtonAction{ButtonAction::CopyPartyCode{party.code}});
    copy.node.flex_shrink = 0.0f;
    copy.spawn_as_child(header);
    header.spawn_child(fixed_node(), menu_text(view.count, 16, palette::secondary()));
    if (!party.members.empty()) {
        spawn_member_list(card, party, me, member_pitch, member_scroll);
    }
    for (const ButtonView& button : view.buttons) {
        button_bundle(button.label, button.action).spawn_as_child(card);
    }
}

void spawn_party_form(engine::ecs::EntityCommands& card) {
    spawn_text(card, menu_text("Raid party", 22, palette::primary_text()));
    spawn_text(card, menu_text("Create a party and share its code, or join a friend's.", 14,
                               palette::secondary()));
    button_bundle("Create Party", ButtonAction{ButtonAction::CreateParty{}}).spawn_as_child(card);
    const TextInputBundle input = text_input_bundle("", party_code_max_chars);
    card.spawn_child(input.node, input.background, input.input, input.tab_index, PartyCodeInput{});
    button_bundle("Join Party", ButtonAction{ButtonAction::JoinWithCode{}}).spawn_as_child(card);
    spawn_text(card,
               menu_text("Your backpack is locked in when the raid starts. Die, and it's gone.", 13,
                         palette::title()));
}

// How far the party card and its member list had scrolled.
struct PartyScroll {
    float card = 0.0f;
    float members = 0.0f;
};

PartyScroll party_scroll(engine::ecs::World& w, engine::ecs::Entity panel) {
    PartyScroll scroll;
    const auto& cards = w.children_of(panel);
    if (const auto* position = cards.empty() ? nullptr : w.get<ScrollPosition>(cards.front())) {
        scroll.card = position->y;
    }
    for (auto [e, list] : w.view<MemberList>()) {
        const auto frame = w.parent_of(e);
        if (const auto* position = frame ? w.get<ScrollPosition>(*frame) : nullptr) {
            scroll.members = position->y;
        }
    }
    return scroll;
}

}  // namespace

void build_party_panel(SystemContext& ctx, ShownParty& shown) {
    const auto panel = ctx.world.single<PartyPanel>();
    const auto& session = ctx.required_resource<Session>();
    if (!panel) {
        return;
    }
    if (!ctx.world.children_of(*panel).empty() &&
        (shown.stamp == session.party.stamp() || shown.party == session.party.as_optional())) {
        shown.stamp = session.party.stamp();
        return;
    }
    shown = {session.party.as_optional(), session.party.stamp()};
    // A rebuilt card keeps its scroll and its member list's, as the inventory cards do.
    const PartyScroll scroll = party_scroll(ctx.world, *panel);
    auto container = ctx.commands.entity(*panel);
    container.despawn_children();
    // Wide enough for every text of ordinary length; a card taller than the window scrolls.
    Node node = card_node();
    node.max_width = px(480);
    node.max_height = percent(100);
    node.overflow = Overflow::Scroll;
    if (session.party && member_list_scrolls(session.party->members.size())) {
        // As wide as it may be, whichever members are in view; narrower only in a narrow window.
        node.width = node.max_width;
    }
    auto card = spawn_card(container, node);
    card.insert(ScrollPosition{scroll.card});
    if (session.party) {
        const float pitch = member_pitch(ctx.world.required_resource<Font>());
        spawn_party_card(card, *session.party, session.player_id, pitch, scroll.members);
    } else {
        spawn_party_form(card);
    }
}

void show_members_in_view(SystemContext& ctx) {
    const auto& session = ctx.required_resource<Session>();
    if (!session.party) {
        return;  // the card goes with the rebuild that follows
    }
    for (auto [e, list] : ctx.world.view<MemberList>()) {
        if (const auto range = rows_to_rebuild(ctx.world, e, list.count, list.built, list.pitch)) {
            auto node = ctx.commands.entity(e);
            build_member_rows(node, list, *range, *session.party, session.player_id);
        }
    }
}

}  // namespace harrowfen_client::menus
