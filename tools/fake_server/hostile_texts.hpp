// Texts of any length, as a misbehaving server may send them: for runs that check the client
// shows each inside its place. Every length counts code points; 0 leaves that text as the
// script would have it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "harrowfen/protocol.hpp"

namespace harrowfen_fake_server {

struct HostileTexts {
    std::size_t notice = 0;          // an ErrorNotice sent right after Welcome
    std::size_t leave_reason = 0;    // the reason of every PartyLeft
    std::size_t party_code = 0;      // the code of every party, and so the id of its raids
    std::size_t member_names = 0;    // every party member's name
    std::size_t item_names = 0;      // an item of an unknown id this long in each inventory
    std::size_t survivor_name = 0;   // the profile's display name
    std::size_t teammate_names = 0;  // every raid teammate's name
    // Every long text is "W", a line break, "W", … instead of words.
    bool line_breaks = false;
};

// `pattern` repeated and cut to `length` code points.
std::string long_text(std::string_view pattern, std::size_t length);

// The profile, the party, a raid's id and its squad with the long texts put in.
void put_long_texts(const HostileTexts& texts, harrowfen_shared::PlayerProfile& profile);
void put_long_texts(const HostileTexts& texts, harrowfen_shared::PartyLobbyView& party);
void put_long_raid_id(const HostileTexts& texts, std::string& raid_id);
void put_long_texts(const HostileTexts& texts,
                    std::vector<harrowfen_shared::TeammateStatus>& squad);
// The notice to send after Welcome, if any.
std::optional<harrowfen_shared::ServerMessage> long_notice(const HostileTexts& texts);
// `ordinary`, or the long reason.
std::string leave_reason(const HostileTexts& texts, std::string ordinary);

// Whether every item of the grid is in the catalog: grid operations need each item's size.
bool in_catalog(const harrowfen_shared::InventoryGrid& grid);

}  // namespace harrowfen_fake_server
