#include "hostile_texts.hpp"

#include <algorithm>

#include "harrowfen/catalog.hpp"

namespace harrowfen_fake_server {

namespace hs = harrowfen_shared;

namespace {

bool continuation(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// A long text of `length` code points: `words` repeated, or with line breaks "W\nW\n…".
std::string long_words(const HostileTexts& texts, std::string_view words, std::size_t length) {
    return long_text(texts.line_breaks ? "W\n" : words, length);
}

}  // namespace

std::string long_text(std::string_view pattern, std::size_t length) {
    std::string out;
    if (pattern.empty()) {
        return out;
    }
    for (std::size_t count = 0, i = 0; count < length; ++count) {
        do {
            out += pattern[i];
            i = (i + 1) % pattern.size();
        } while (continuation(pattern[i]));
    }
    return out;
}

void put_long_texts(const HostileTexts& texts, hs::PlayerProfile& profile) {
    if (texts.survivor_name > 0) {
        profile.display_name = long_words(texts, "Ødegaard-Wainwright ", texts.survivor_name);
    }
    if (texts.item_names > 0) {
        for (hs::InventoryGrid* grid : {&profile.stash, &profile.backpack}) {
            grid->items.push_back(
                hs::ItemInstance{.instance_id = grid->next_instance_id++,
                                 .item_id = long_words(texts, "relic_of_Ærø_", texts.item_names),
                                 .x = static_cast<std::uint8_t>(grid->columns - 1),
                                 .y = static_cast<std::uint8_t>(grid->rows - 1),
                                 .quantity = 2});
        }
    }
}

void put_long_texts(const HostileTexts& texts, hs::PartyLobbyView& party) {
    if (texts.party_code > 0) {
        party.code = long_words(texts, "QK7X2MŽ", texts.party_code);
    }
    if (texts.member_names > 0) {
        for (hs::PartyMemberView& member : party.members) {
            member.display_name = long_words(texts, "Bartholomew Ødegaard ", texts.member_names);
        }
    }
}

void put_long_raid_id(const HostileTexts& texts, std::string& raid_id) {
    if (texts.party_code > 0) {
        raid_id = long_words(texts, "QK7X2MŽ", texts.party_code);
    }
}

void put_long_texts(const HostileTexts& texts, std::vector<hs::TeammateStatus>& squad) {
    if (texts.teammate_names > 0) {
        for (hs::TeammateStatus& teammate : squad) {
            teammate.display_name = long_words(texts, "Wilhelmina Ødegaard ", texts.teammate_names);
        }
    }
}

std::optional<hs::ServerMessage> long_notice(const HostileTexts& texts) {
    if (texts.notice == 0) {
        return std::nullopt;
    }
    return hs::server_message::ErrorNotice{
        long_words(texts, "The server has a great deal to say about this — ", texts.notice)};
}

std::string leave_reason(const HostileTexts& texts, std::string ordinary) {
    return texts.leave_reason > 0
               ? long_words(texts, "You left, and here is why: ", texts.leave_reason)
               : std::move(ordinary);
}

bool in_catalog(const hs::InventoryGrid& grid) {
    return std::all_of(grid.items.begin(), grid.items.end(), [](const hs::ItemInstance& item) {
        return hs::item_definition(item.item_id) != nullptr;
    });
}

}  // namespace harrowfen_fake_server
