// What each menu button does, in one place.
#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

#include <fmt/format.h>

#include "engine/app/state.hpp"
#include "engine/ui/widgets.hpp"
#include "engine/window/window.hpp"
#include "menus/menus.hpp"
#include "net/bridge.hpp"
#include "session.hpp"

namespace harrowfen_client::menus {

using engine::ecs::World;
using harrowfen_shared::ClientMessage;
using harrowfen_shared::InventoryLocation;
using session::Screen;
using session::Session;
using ui::ButtonAction;
namespace client_message = harrowfen_shared::client_message;

// Removes Unicode white space from both ends and keeps it inside: "  Ann Lee " becomes "Ann Lee".
// Text of white space alone comes back empty, because the first loop moves begin up to length and
// the second then has nothing to do.
std::string input_text(std::string_view text) {
    const auto length = static_cast<std::int32_t>(text.size());
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    // Bytes that are not UTF-8 decode as negative values, which are not white space.
    std::int32_t begin = 0;
    while (begin < length) {
        // U8_NEXT moves the index it is given, so it works on a copy. begin follows only once the
        // character is known to be white space.
        std::int32_t next = begin;
        UChar32 c = 0;
        U8_NEXT(bytes, next, length, c);
        if (c < 0 || !u_isUWhiteSpace(c)) {
            break;
        }
        begin = next;
    }
    std::int32_t end = length;
    while (end > begin) {
        // The same walk from the back: U8_PREV steps to the start of the character before end, and
        // begin is the limit it may not read past.
        std::int32_t previous = end;
        UChar32 c = 0;
        U8_PREV(bytes, begin, previous, c);
        if (c < 0 || !u_isUWhiteSpace(c)) {
            break;
        }
        end = previous;
    }
    // Both offsets lie on character boundaries, so a character of several bytes is not cut in two.
    return std::string(
        text.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin)));
}

// Maps the text as a whole because the length can change: "ß" becomes "SS". If an ICU step fails,
// the text is returned as it came.
std::string upper_case(std::string_view text) {
    // Through UTF-16, the form ICU's full case mapping works on; the root locale keeps the
    // result the same on every machine. Bytes that are not UTF-8 become U+FFFD.
    const auto length = static_cast<std::int32_t>(text.size());
    UErrorCode status = U_ZERO_ERROR;
    std::int32_t wide_length = 0;
    // A first pass without a buffer, just to learn the length. ICU reports that as a buffer
    // overflow for any text that is not empty, so the status is reset before the real conversion;
    // ICU functions do nothing when handed a failed status.
    u_strFromUTF8WithSub(nullptr, 0, &wide_length, text.data(), length, 0xFFFD, nullptr, &status);
    std::u16string wide(static_cast<std::size_t>(wide_length), u'\0');
    status = U_ZERO_ERROR;
    // The buffer has no room for a terminator. ICU answers that with a warning, which U_FAILURE
    // does not count as a failure.
    u_strFromUTF8WithSub(wide.data(), wide_length, nullptr, text.data(), length, 0xFFFD, nullptr,
                         &status);
    if (U_FAILURE(status)) {
        return std::string(text);
    }
    std::u16string upper(wide.size() * 3 + 1, u'\0');  // one code unit maps to at most three
    status = U_ZERO_ERROR;
    const std::int32_t upper_length =
        u_strToUpper(upper.data(), static_cast<std::int32_t>(upper.size()), wide.data(),
                     wide_length, "", &status);
    if (U_FAILURE(status)) {
        return std::string(text);
    }
    // Three bytes per UTF-16 unit are enough: a single unit needs at most three, and a surrogate
    // pair needs four for its two units. The string is cut to the real length afterwards.
    std::string out(static_cast<std::size_t>(upper_length) * 3, '\0');
    std::int32_t out_length = 0;
    status = U_ZERO_ERROR;
    u_strToUTF8(out.data(), static_cast<std::int32_t>(out.size()), &out_length, upper.data(),
                upper_length, &status);
    if (U_FAILURE(status)) {
        return std::string(text);
    }
    out.resize(static_cast<std::size_t>(out_length));
    return out;
}

namespace {

// The trimmed text of the first input carrying marker M; empty when there is none.
template <class M>
std::string first_input_text(World& world) {
    for (auto [e, marker, input] : world.view<M, engine::ui::TextInput>()) {
        return input_text(input.value);
    }
    return {};
}

void send(World& world, ClientMessage message) {
    world.required_resource<net::NetworkBridge>().send(std::move(message));
}

void push_notice(World& world, std::string text) {
    world.required_resource_mut<session::Notices>().push(std::move(text));
}

// False covers three cases: no clipboard resource, a clipboard without a set_text function, and a
// call that reports failure. The order of the tests keeps a missing one from being used.
bool copy_to_clipboard(World& world, const std::string& text) {
    const auto* clipboard = world.resource<engine::window::Clipboard>();
    return clipboard != nullptr && clipboard->set_text && clipboard->set_text(text);
}

// The visitor for ButtonAction's value, with one overload per kind of button. std::visit does not
// compile unless every alternative can be handled, so a new action needs an overload here. The
// operators are const yet can change the world, since they hold only a reference to it.
struct Act {
    World& world;

    void operator()(const ButtonAction::EnterHideout&) const {
        const std::string name = first_input_text<NameInput>(world);
        // Checked before anything is touched, so an empty or blank name leaves the session, the
        // connection and the screen as they were.
        if (name.empty()) {
            push_notice(world, "Type a name first.");
            return;
        }
        // The session gets its name and status before the connection starts and before the
        // Connecting screen is requested.
        auto& session = world.required_resource_mut<Session>();
        session.name = name;
        session.status = "Connecting...";
        world.required_resource<net::NetworkBridge>().connect(name);
        engine::app::request_state(world, Screen::Connecting);
    }
    void operator()(const ButtonAction::CreateParty&) const {
        // Creating a party goes out as the same message type that JoinWithCode sends.
        send(world, client_message::JoinParty{.code = ""});
    }
    void operator()(const ButtonAction::JoinWithCode&) const {
        // The field is trimmed first and then upper-cased, so " ab12 " is sent as "AB12". A field
        // of spaces alone ends in the notice below.
        const std::string code = upper_case(first_input_text<PartyCodeInput>(world));
        if (code.empty()) {
            push_notice(world, "Type a party code first.");
            return;
        }
        send(world, client_message::JoinParty{.code = code});
    }
    void operator()(const ButtonAction::ToggleReady& a) const {
        // The button carries the value to send; nothing is toggled here.
        send(world, client_message::SetReady{.ready = a.ready});
    }
    void operator()(const ButtonAction::LaunchRaid& a) const {
        send(world, client_message::StartRaid{.map = a.kind});
    }
    void operator()(const ButtonAction::QuitParty&) const {
        send(world, client_message::LeaveParty{});
    }
    void operator()(const ButtonAction::CopyPartyCode& a) const {
        // The player gets a notice either way. The failure text asks for the code to be read out,
        // so the code should be visible wherever this button is.
        push_notice(world, copy_to_clipboard(world, a.code)
                               ? fmt::format("Copied {}", a.code)
                               : std::string("Couldn't copy. Read the code out instead."));
    }
    void operator()(const ButtonAction::PackItem& a) const {
        // The message names only the side the item leaves. PackItem and UnpackItem differ in that
        // field alone.
        send(world, client_message::MoveItemBetweenStashAndBackpack{
                        .from = InventoryLocation::Stash, .instance_id = a.instance_id});
    }
    void operator()(const ButtonAction::UnpackItem& a) const {
        send(world, client_message::MoveItemBetweenStashAndBackpack{
                        .from = InventoryLocation::Backpack, .instance_id = a.instance_id});
    }
    void operator()(const ButtonAction::BackToHideout&) const {
        // Changes the screen only; no message goes to the server.
        engine::app::request_state(world, Screen::Hideout);
    }
    void operator()(const ButtonAction::BackToLogin&) const {
        // Closes the connection as well as changing the screen, unlike BackToHideout.
        world.required_resource<net::NetworkBridge>().disconnect();
        engine::app::request_state(world, Screen::Login);
    }
    void operator()(const ButtonAction::OpenPlayground&) const {
        engine::app::request_state(world, Screen::Playground);
    }
};

}  // namespace

void handle_button_action(engine::ecs::Trigger<engine::ui::Activate>& trigger) {
    // An activated entity without a ButtonAction is ignored, so this handler can also receive
    // activations from other widgets.
    const auto* action = trigger.world.get<ButtonAction>(trigger.target);
    if (action == nullptr) {
        return;
    }
    // A copy: an action may change the world the component lives in.
    const ButtonAction copy = *action;
    std::visit(Act{trigger.world}, copy.value);
}

}  // namespace harrowfen_client::menus
