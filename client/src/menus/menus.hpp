// The menu screens: the plugin that builds each screen's tree on entering it, the hideout's
// party and inventory panels, the small systems that focus the name input, submit the login
// with Enter and keep the connection status line current, and the one handler of every menu
// button. Trees are tied to their screen and despawned when it is left.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/app/app.hpp"
#include "engine/ecs/commands.hpp"
#include "engine/ui/widgets.hpp"
#include "harrowfen/protocol.hpp"
#include "session.hpp"
#include "ui.hpp"

namespace harrowfen_client::menus {

// The name input of the Login screen.
struct NameInput {};
// The status line of the Connecting screen.
struct ConnectionStatusText {};

// The container of the hideout's two inventory cards.
struct InventoryPanel {};
// The container of the hideout's party card.
struct PartyPanel {};
// The party-code input of the party card, shown while the player is in no party.
struct PartyCodeInput {};

inline constexpr std::size_t name_max_chars = 20;
inline constexpr std::size_t party_code_max_chars = 12;
// The connection status, which can carry the server's reason for a goodbye, is cut to this many
// code points, "…" included, before it is shown.
inline constexpr std::size_t shown_status_max_code_points = 240;

struct OutcomeTexts {
    const char* title;
    const char* text;
};
OutcomeTexts outcome_texts(harrowfen_shared::RaidOutcome outcome);

// Session.status as the Connecting and Disconnected screens show it; empty without a session.
std::string shown_status(const session::Session& session);

void spawn_login_screen(engine::app::SystemContext& ctx);
void spawn_connecting_screen(engine::app::SystemContext& ctx);
void spawn_disconnected_screen(engine::app::SystemContext& ctx);
void spawn_raid_summary_screen(engine::app::SystemContext& ctx);

void spawn_hideout_screen(engine::app::SystemContext& ctx);

// "{name}   |   Extracted {}   |   Lost {}   |   Kills {}", or empty without a profile; the name
// as ui::shown_name shows it.
std::string profile_line(const std::optional<harrowfen_shared::PlayerProfile>& profile);

// A button as a panel shows it.
struct ButtonView {
    std::string label;
    ui::ButtonAction action;
    bool operator==(const ButtonView&) const = default;
};

// The party card of a player who is in a party, before it becomes nodes, but for its member
// rows: a long list builds only those in view, each from member_view.
struct PartyView {
    std::string heading;              // "Party {code}", the code as ui::shown_name shows it
    std::string count;                // "{members}/{max}"
    std::vector<ButtonView> buttons;  // the ones below the members, top to bottom
    bool operator==(const PartyView&) const = default;
};
// The card for `party` as seen by the player `me` (absent before the welcome).
PartyView party_view(const harrowfen_shared::PartyLobbyView& party,
                     std::optional<std::uint32_t> me);
// A member's row of the party card.
struct MemberView {
    std::string name;          // cut as the code is, with " (you)" for the player
    std::string state;         // "Leader", "Ready" or "Not ready"
    bool highlighted = false;  // the state in the success colour
    bool operator==(const MemberView&) const = default;
};
// The row of `member` of `party` as `me` sees it.
MemberView member_view(const harrowfen_shared::PartyLobbyView& party,
                       const harrowfen_shared::PartyMemberView& member,
                       std::optional<std::uint32_t> me);

// What a registration of build_party_panel last built the panel from: the party, and the stamp
// of Session.party then, which spares comparing the party while it has not been written.
struct ShownParty {
    std::optional<harrowfen_shared::PartyLobbyView> party;
    std::uint64_t stamp = 0;
};
// Refills the one PartyPanel from Session.party when the panel is empty or the party differs
// from `shown`, the party this registration last built from (its own memory).
void build_party_panel(engine::app::SystemContext& ctx, ShownParty& shown);

// One inventory card before it becomes nodes; no items shows "Empty" instead of buttons.
struct InventoryCardView {
    std::string heading;  // "{title} ({columns}x{rows})"
    std::string hint;
    std::vector<ButtonView> items;
    bool operator==(const InventoryCardView&) const = default;
};
using ItemActionMaker = ui::ButtonAction (*)(std::uint32_t instance_id);
// The catalog's display name (the raw id as ui::shown_name shows it, when unknown),
// with " x{quantity}" from 2 up.
std::string item_label(const harrowfen_shared::ItemInstance& item);
InventoryCardView inventory_card_view(std::string_view title, std::string_view hint,
                                      const harrowfen_shared::InventoryGrid& grid,
                                      ItemActionMaker make_action);
ui::ButtonAction pack_item_action(std::uint32_t instance_id);
ui::ButtonAction unpack_item_action(std::uint32_t instance_id);

// The items of a list an inventory card builds as buttons, [first, end).
struct ItemRange {
    std::size_t first = 0;
    std::size_t end = 0;
    bool operator==(const ItemRange&) const = default;
};
// The list of an inventory card's items, on the node that holds their buttons. Only the items
// of `built` are buttons; the list's padding stands in for the others, so the card scrolls
// over all of them and is as wide as if all of them were built.
struct InventoryList {
    std::vector<ButtonView> items;
    ItemRange built;
    float pitch = 0.0f;   // of the items' buttons, gap included
    float widest = 0.0f;  // the widest item's button
};

// The party card shows every member's row up to this many; a longer list of members shows this
// many rows and half of the next in a view that scrolls on its own, above the card's buttons,
// which stay in sight: in a window too short for that the view gives way, down to
// party_rows_in_view_at_least rows and a half, and only then does the card scroll.
inline constexpr std::size_t party_rows_in_view = 8;
inline constexpr std::size_t party_rows_in_view_at_least = 2;
// The list of the party card's members, on the node that holds their rows, which is all of them
// or, in a list that scrolls, those in and near its view; the list's padding stands in for the
// others. The rows are made from Session.party, which the card is rebuilt from when it changes.
struct MemberList {
    std::size_t count = 0;  // members of the party the card shows
    ItemRange built;
    float pitch = 0.0f;  // of the member rows, gap included
};

// Queues one inventory card under `parent`: heading, hint, the buttons of the grid's items in
// its order, built for the items that a view of the window's height scrolled by `scroll` shows
// and their neighbours. Returns the card. Cards scroll when their items are taller than the
// space they have.
engine::ecs::EntityCommands build_inventory_grid(engine::app::SystemContext& ctx,
                                                 engine::ecs::Entity parent, std::string_view title,
                                                 std::string_view hint,
                                                 const harrowfen_shared::InventoryGrid& grid,
                                                 ItemActionMaker make_action, float scroll);
// Rebuilds the stash and backpack cards in the one InventoryPanel from Session.profile; without
// a profile it leaves the panel as it is. A rebuilt card keeps the scroll of the one it replaces.
void spawn_stash_panels(engine::app::SystemContext& ctx);
// Builds the buttons of each inventory list whose built items no longer cover its card's view,
// as the wheel has scrolled it.
void show_items_in_view(engine::app::SystemContext& ctx);
// The same for the party card's member rows.
void show_members_in_view(engine::app::SystemContext& ctx);

// The text without leading and trailing Unicode white space.
std::string input_text(std::string_view text);
// Full Unicode upper-casing, code point by code point.
std::string upper_case(std::string_view text);

// The observer of every menu button's activation: does what its ButtonAction says.
void handle_button_action(engine::ecs::Trigger<engine::ui::Activate>& trigger);

// Gives the input focus to the one NameInput; with none or several, does nothing.
void focus_name_input(engine::app::SystemContext& ctx);
// On the frame Enter goes down, fires the activation of the first EnterHideout button.
void submit_on_enter(engine::app::SystemContext& ctx);
// When Session changed, copies its status into the one ConnectionStatusText.
void update_connection_status_text(engine::app::SystemContext& ctx);

struct MenusPlugin {
    void build(engine::app::App& app) const;
};

}  // namespace harrowfen_client::menus
