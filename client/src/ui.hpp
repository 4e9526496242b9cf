// The interface pieces every screen shares: the notice list in the top right corner, and the
// button kit that gives every menu button one look, hover and press feedback and the
// ButtonAction saying what it does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "engine/app/app.hpp"
#include "engine/ecs/commands.hpp"
#include "engine/ui/node.hpp"
#include "harrowfen/map_layout.hpp"

namespace harrowfen_client::ui {

// Names, party codes, raid ids and item names from the server are cut to this many code points,
// "…" included, before they are shown: at this length the " (you)" after a member's name stays in
// sight.
inline constexpr std::size_t shown_name_max_code_points = 24;
// A name, code or id from the server as the screens show it: on one line, whatever line breaks or
// other control characters it holds (each shows as a space), cut to shown_name_max_code_points.
std::string shown_name(std::string_view text);
// A text from the server shown on several lines (a notice, the reason of a goodbye or a failed
// connection) shows at most this many, the last ended with "…" when it goes on: a text of line
// breaks would otherwise climb over the screen's title and push its buttons off the window.
inline constexpr std::uint32_t server_text_max_lines = 6;

// Marker of the one container node of the notices.
struct NoticeList {};

// What a menu button does; set when the button is built and never changed. The menus handle
// every action in one place.
struct ButtonAction {
    struct EnterHideout {
        bool operator==(const EnterHideout&) const = default;
    };
    struct CreateParty {
        bool operator==(const CreateParty&) const = default;
    };
    struct JoinWithCode {
        bool operator==(const JoinWithCode&) const = default;
    };
    struct ToggleReady {
        bool ready = false;  // the ready flag to send
        bool operator==(const ToggleReady&) const = default;
    };
    struct LaunchRaid {
        harrowfen_shared::MapKind kind = harrowfen_shared::MapKind::Raid;
        bool operator==(const LaunchRaid&) const = default;
    };
    struct QuitParty {
        bool operator==(const QuitParty&) const = default;
    };
    struct CopyPartyCode {
        std::string code;
        bool operator==(const CopyPartyCode&) const = default;
    };
    struct PackItem {
        std::uint32_t instance_id = 0;
        bool operator==(const PackItem&) const = default;
    };
    struct UnpackItem {
        std::uint32_t instance_id = 0;
        bool operator==(const UnpackItem&) const = default;
    };
    struct BackToHideout {
        bool operator==(const BackToHideout&) const = default;
    };
    struct BackToLogin {
        bool operator==(const BackToLogin&) const = default;
    };
    struct OpenPlayground {
        bool operator==(const OpenPlayground&) const = default;
    };

    std::variant<EnterHideout, CreateParty, JoinWithCode, ToggleReady, LaunchRaid, QuitParty,
                 CopyPartyCode, PackItem, UnpackItem, BackToHideout, BackToLogin, OpenPlayground>
        value;

    template <class A>
    [[nodiscard]] bool is() const {
        return std::holds_alternative<A>(value);
    }
    bool operator==(const ButtonAction&) const = default;
};

// The description of one menu button; `spawn_as_child` makes it, with its label text as its
// only child.
struct ButtonBundle {
    engine::ui::Node node;
    engine::ui::BackgroundColor background;
    ButtonAction action;
    engine::ui::Text label;

    engine::ecs::EntityCommands spawn_as_child(engine::ecs::EntityCommands& parent) const;
};

// A menu button with the given label (copied) and action. Spawns nothing itself.
ButtonBundle button_bundle(std::string label, ButtonAction action);

// Update: every button's background from its state, written every frame.
void update_button_colors(engine::app::SystemContext& ctx);
// Startup: the notice container, drawn above every screen.
void spawn_notice_list(engine::app::SystemContext& ctx);
// Update: when Notices changed, replaces the container's boxes with one per notice, oldest at
// the top.
void rebuild_notice_list(engine::app::SystemContext& ctx);

struct UiPlugin {
    void build(engine::app::App& app) const;
};

}  // namespace harrowfen_client::ui
