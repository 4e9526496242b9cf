/*
 * Builds the widget trees of four screens: login, connecting, disconnected and raid summary. The
 * spawn functions share one pattern: read the Session, spawn a root scoped to the screen, then add
 * texts and buttons below it in display order. Buttons carry only a ButtonAction as data, which
 * handle_button_action acts on when one is activated. Marker components on the name input and the
 * connecting status let other systems find those nodes later; the remaining content is fixed when
 * the screen is entered.
 */
#include <fmt/format.h>

#include "engine/app/state.hpp"
#include "engine/ui/text.hpp"
#include "menus/menus.hpp"
#include "menus/style.hpp"
#include "session.hpp"
#include "ui.hpp"

namespace harrowfen_client::menus {

using engine::app::SystemContext;
using harrowfen_shared::RaidOutcome;
using session::Screen;
using session::Session;
using ui::button_bundle;
using ui::ButtonAction;

OutcomeTexts outcome_texts(RaidOutcome outcome) {
    switch (outcome) {
        case RaidOutcome::Extracted:
            return {"Extracted", "You made it out with everything in your backpack."};
        case RaidOutcome::KilledInAction:
            return {"Killed in Action", "Your backpack is lost."};
        case RaidOutcome::MissingInAction:
            return {"Missing in Action", "You were gone too long. Your backpack is lost."};
        case RaidOutcome::LeftBehind:
            return {"Left Behind",
                    "Your squad voted to go on without you while you were disconnected. Your "
                    "backpack is lost."};
    }
    // A value that matches no case gives empty strings rather than null pointers, because callers
    // build a std::string from both members.
    return {"", ""};
}

std::string shown_status(const Session& session) {
    return engine::ui::cut_text(session.status, shown_status_max_code_points);
}

namespace {

// The status as a text of at most ui::server_text_max_lines lines.
engine::ui::Text status_text(const Session& session, float size) {
    // The cut in shown_status bounds the length but not the height: a short status made of many
    // line breaks would still push the buttons down, so the lines are capped as well.
    engine::ui::Text text = menu_text(shown_status(session), size, palette::primary_text());
    text.max_lines = ui::server_text_max_lines;
    return text;
}

}  // namespace

void spawn_login_screen(SystemContext& ctx) {
    const auto& session = ctx.required_resource<Session>();
    auto root = spawn_screen_root(ctx.commands, Screen::Login);
    spawn_text(root, menu_text("Harrowfen", 48, palette::title()));
    spawn_text(root, menu_text("Loot. Survive. Get out.", 18, palette::secondary()));
    spawn_text(root, menu_text("Survivor name", 16, palette::secondary()));
    const TextInputBundle input = text_input_bundle(session.name, name_max_chars);
    // focus_name_input looks for exactly one NameInput, so a second node with this marker would
    // leave the screen without initial focus.
    root.spawn_child(input.node, input.background, input.input, input.tab_index, NameInput{});
    button_bundle("Enter Hideout", ButtonAction{ButtonAction::EnterHideout{}}).spawn_as_child(root);
    spawn_text(root, menu_text("Your name is your save: type the same name to get your stash back.",
                               14, palette::secondary()));
    button_bundle("Movement Playground", ButtonAction{ButtonAction::OpenPlayground{}})
        .spawn_as_child(root);
}

void spawn_connecting_screen(SystemContext& ctx) {
    const auto& session = ctx.required_resource<Session>();
    auto root = spawn_screen_root(ctx.commands, Screen::Connecting);
    // The marker lets update_connection_status_text replace this text while the screen is open.
    // The Disconnected screen sets no marker, so its status stays as it was on entry.
    spawn_text(root, status_text(session, 24)).insert(ConnectionStatusText{});
    spawn_text(root, menu_text("If you were in a raid, your character holds its position for up "
                               "to 5 minutes.",
                               14, palette::secondary()));
    button_bundle("Cancel", ButtonAction{ButtonAction::BackToLogin{}}).spawn_as_child(root);
}

void spawn_disconnected_screen(SystemContext& ctx) {
    const auto& session = ctx.required_resource<Session>();
    auto root = spawn_screen_root(ctx.commands, Screen::Disconnected);
    spawn_text(root, menu_text("Disconnected", 40, palette::title()));
    spawn_text(root, status_text(session, 18));
    button_bundle("Back", ButtonAction{ButtonAction::BackToLogin{}}).spawn_as_child(root);
}

void spawn_raid_summary_screen(SystemContext& ctx) {
    const auto& session = ctx.required_resource<Session>();
    // Without a raid result nothing is spawned, not even the root or the way back, so last_raid
    // has to be set before this screen is entered.
    if (!session.last_raid) {
        return;
    }
    // The names bind by position, outcome first and kills second; reordering the members of the
    // raid result would swap them here.
    const auto [outcome, zombies_killed] = *session.last_raid;
    const OutcomeTexts texts = outcome_texts(outcome);
    auto root = spawn_screen_root(ctx.commands, Screen::RaidSummary);
    spawn_text(
        root, menu_text(texts.title, 44,
                        outcome == RaidOutcome::Extracted ? palette::success() : palette::title()));
    spawn_text(root, menu_text(texts.text, 18, palette::primary_text()));
    spawn_text(root, menu_text(fmt::format("Zombies killed: {}", zombies_killed), 18,
                               palette::secondary()));
    button_bundle("Back to Hideout", ButtonAction{ButtonAction::BackToHideout{}})
        .spawn_as_child(root);
}

}  // namespace harrowfen_client::menus
