// The Hideout screen and its party card.
#include <algorithm>

#include <fmt/format.h>

#include "engine/app/state.hpp"
#include "engine/ui/text.hpp"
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
                       cut_text(profile->display_name, ui::shown_name_max_code_points),
                       profile->extractions, profile->deaths, profile->kills);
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

PartyView party_view(const PartyLobbyView& party, std::optional<std::uint32_t> me) {
    PartyView view{
        .heading = fmt::format("Party {}", cut_text(party.code, ui::shown_name_max_code_points)),
        .count = fmt::format("{}/{}", party.members.size(), party.max_members)};
    for (const auto& member : party.members) {
        PartyView::Member row{.name =
                                  cut_text(member.display_name, ui::shown_name_max_code_points) +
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
        view.members.push_back(std::move(row));
    }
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

void spawn_party_card(engine::ecs::EntityCommands& card, const PartyLobbyView& party,
                      std::optional<std::uint32_t> me) {
    const PartyView view = party_view(party, me);
    // In the header and the member rows only the texts from the server give way when the card
    // is too narrow for them.
    const Node fixed{.flex_shrink = 0.0f};
    auto header = card.spawn_child(Node{.flex_direction = FlexDirection::Row,
                                        .align_items = AlignItems::Center,
                                        .column_gap = px(10)});
    spawn_text(header, menu_line(view.heading, 22, palette::primary_text()));
    ui::ButtonBundle copy =
        button_bundle("Copy", ButtonAction{ButtonAction::CopyPartyCode{party.code}});
    copy.node.flex_shrink = 0.0f;
    copy.spawn_as_child(header);
    header.spawn_child(fixed, menu_text(view.count, 16, palette::secondary()));
    for (const PartyView::Member& member : view.members) {
        auto row = card.spawn_child(Node{.flex_direction = FlexDirection::Row,
                                         .padding = Edges{.top = px(4), .bottom = px(4)},
                                         .column_gap = px(12)},
                                    BackgroundColor{palette::card_background()});
        spawn_text(row, menu_line(member.name, 17, palette::primary_text()));
        row.spawn_child(fixed,
                        menu_text(member.state, 17,
                                  member.highlighted ? palette::success() : palette::secondary()));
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

}  // namespace

void build_party_panel(SystemContext& ctx, std::optional<PartyLobbyView>& shown_party) {
    const auto panel = ctx.world.single<PartyPanel>();
    const auto& session = ctx.required_resource<Session>();
    if (!panel) {
        return;
    }
    if (!ctx.world.children_of(*panel).empty() && shown_party == session.party) {
        return;
    }
    shown_party = session.party;
    // A party card keeps its scroll through a rebuild, as the inventory cards do.
    float scroll = 0.0f;
    const auto& old_cards = ctx.world.children_of(*panel);
    if (const auto* position =
            old_cards.empty() ? nullptr : ctx.world.get<ScrollPosition>(old_cards.front())) {
        scroll = position->y;
    }
    auto container = ctx.commands.entity(*panel);
    container.despawn_children();
    // Wide enough for every text of ordinary length; a long list of members scrolls.
    Node node = card_node();
    node.max_width = px(480);
    node.max_height = percent(100);
    node.overflow = Overflow::Scroll;
    auto card = spawn_card(container, node);
    card.insert(ScrollPosition{scroll});
    if (session.party) {
        spawn_party_card(card, *session.party, session.player_id);
    } else {
        spawn_party_form(card);
    }
}

}  // namespace harrowfen_client::menus
