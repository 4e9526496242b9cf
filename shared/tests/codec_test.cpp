// Examples of the wire codec: hand-written byte vectors for both message enums, malformed
// input and round trips.
#include "harrowfen/codec.hpp"

#include <bit>
#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace harrowfen_shared;

namespace {

// "02 0A ff" -> {0x02, 0x0A, 0xFF}; spaces are for the reader only.
std::vector<std::uint8_t> hex(const std::string& text) {
    // Digits are gathered before they are paired, so spaces can fall anywhere, even in the middle
    // of a byte.
    std::vector<std::uint8_t> out;
    std::string digits;
    for (const char c : text) {
        if (std::isxdigit(static_cast<unsigned char>(c)) != 0) {
            digits += c;
        }
    }
    // Stops before an unpaired last digit, which is dropped: "02 0" gives just the byte 0x02.
    for (std::size_t i = 0; i + 1 < digits.size(); i += 2) {
        out.push_back(static_cast<std::uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16)));
    }
    return out;
}

std::string repeat(const std::string& piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) {
        out += piece;
    }
    return out;
}

// Bytes of floats used below, little-endian IEEE 754.
const std::string f_0 = "00 00 00 00 ";
// 1.0 is 0x3F800000, written with its lowest byte first.
const std::string f_1 = "00 00 80 3F ";
const std::string f_2 = "00 00 00 40 ";
const std::string f_3 = "00 00 40 40 ";
const std::string f_4 = "00 00 80 40 ";
// Differs from 1.0 in the sign bit alone, which turns the last byte from 3F into BF.
const std::string f_minus_1 = "00 00 80 BF ";

// A profile and its bytes, shared by Welcome, ProfileUpdated and RaidEnded.
PlayerProfile ann_profile() {
    // The values must match ann_profile_bytes field by field, so change both together. The 200
    // kills are large enough to need a two-byte varint.
    return {
        .profile_id = "p1",
        .display_name = "Ann",
        .stash = {.columns = 10,
                  .rows = 4,
                  .items = {{.instance_id = 1, .item_id = "scrap", .x = 2, .y = 3, .quantity = 1}},
                  .next_instance_id = 2},
        .backpack = {.columns = 6, .rows = 3, .next_instance_id = 1},
        .built_upgrades = {"stash_shelving"},
        .extractions = 3,
        .deaths = 1,
        .kills = 200};
}
// Nothing on the wire names a field, so bytes follow declaration order. A text is its length and
// then its bytes, and a list is its count and then its elements. The scrap reads as instance 1, a
// five-letter id, x 2, y 3, quantity 1 and loaded ammo 0. The kills are C8 01, since 0x48 + 1 *
// 128 = 200.
const std::string ann_profile_bytes =
    "02 70 31  03 41 6E 6E "                             // "p1", "Ann"
    "0A 04  01  01 05 73 63 72 61 70 02 03 01 00  02 "   // stash: 10 x 4, one scrap, next 2
    "06 03  00  01 "                                     // backpack: 6 x 3, empty, next 1
    "01  0E 73 74 61 73 68 5F 73 68 65 6C 76 69 6E 67 "  // built: "stash_shelving"
    "03 01 C8 01 ";                                      // 3 extractions, 1 death, 200 kills

// One message with the exact bytes it must have on the wire, written as text for hex(). The bytes
// start with the index of the message's alternative in ServerMessage.
struct ServerCase {
    std::string name;
    ServerMessage message;
    std::string bytes;
};

// Cases stand in the order of the variant's alternatives, because the test compares each position
// with the message's index. A new server message needs a case here at its own position. The tests
// for trailing bytes and cut-off input walk the same list, so they cover the new case too.
std::vector<ServerCase> server_cases() {
    using namespace server_message;
    // An optional is a tag byte, followed by the value if the tag is 1. In Snapshot, "01 00 00 20
    // 41" is a wait of 10 seconds and the next 00 is the absent extraction time. Enums travel as
    // their number, so Kind17 is 11 in hex. In TeammatesUpdated, "01 5F" means that
    // disconnected_seconds is present and holds 95.
    return {
        {"Welcome", Welcome{.player_id = 5, .profile = ann_profile()},
         "00 05 " + ann_profile_bytes},
        {"ProfileUpdated", ProfileUpdated{.profile = ann_profile()}, "01 " + ann_profile_bytes},
        {"ErrorNotice", ErrorNotice{.message = "Hi"}, "02 02 48 69"},
        {"Disconnecting", Disconnecting{.reason = "Bye", .reconnect = true}, "03 03 42 79 65 01"},
        {"PartyUpdated",
         PartyUpdated{
             .party = {.code = "K7Q2",
                       .leader_id = 9,
                       .members = {{.player_id = 9, .display_name = "Ann", .ready = true},
                                   {.player_id = 12, .display_name = "Bo", .ready = false}},
                       .max_members = 4}},
         "04 04 4B 37 51 32  09  02  09 03 41 6E 6E 01  0C 02 42 6F 00  04"},
        {"PartyLeft", PartyLeft{.reason = "Disbanded"}, "05 09 44 69 73 62 61 6E 64 65 64"},
        {"RaidJoined",
         RaidJoined{
             .raid_id = "r1",
             .layout = {.kind = MapKind::Raid,
                        .size = 200,
                        .boxes = {{.kind = MapBoxKind::Kind17,
                                   .x = 1,
                                   .z = 2,
                                   .base_y = 0,
                                   .size_x = 4,
                                   .size_z = 0.5F,
                                   .height = 3,
                                   .angle_degrees = -10}},
                        .loot_containers =
                            {{.container_id = 42, .x = 3, .z = 4, .loot_table = LootTable::Table2}},
                        .extraction_zones =
                            {{.name = "Gate", .x = 10, .z = 20, .size_x = 2, .size_z = 2}},
                        .spawn_points = {{.x = 5, .z = 6}}},
             .spawn_position = {.x = 5, .y = 0.85F, .z = 6},
             .spawn_yaw = 1.5F,
             .backpack = {.columns = 6, .rows = 3, .next_instance_id = 1},
             .extra_a = 0.25F,
             .extra_b = 2},
         "06 02 72 31 "
         "00 00 00 48 43 "  // Raid, 200 m
         "01 11 " +
             f_1 + f_2 + f_0 + f_4 + "00 00 00 3F " + f_3 +
             "00 00 20 C1 "  // one box
             "01 2A " +
             f_3 + f_4 +
             "02 "  // one container
             "01 04 47 61 74 65 00 00 20 41 00 00 A0 41 " +
             f_2 + f_2 +                             // "Gate"
             "01 00 00 A0 40 00 00 C0 40 "           // spawn (5, 6)
             "00 00 A0 40 9A 99 59 3F 00 00 C0 40 "  // (5, 0.85, 6)
             "00 00 C0 3F "                          // yaw 1.5
             "06 03 00 01 "                          // backpack
             "00 00 80 3E " +
             f_2},
        {"Snapshot",
         Snapshot{
             .snapshot =
                 {.time_remaining = 100,
                  .health = 75.5F,
                  .squad_wait_seconds = 10.0F,
                  .extraction_seconds = std::nullopt,
                  .teammates = {{.player_id = 7,
                                 .position = {1, 2, 3},
                                 .yaw = 0.5F,
                                 .pitch = 0,
                                 .velocity = {},
                                 .pose = MovementPose::Crouching}},
                  .zombies = {{.zombie_id = 300, .x = 4, .z = -1, .yaw = 0, .state_flag = true},
                              {.zombie_id = 1, .extra_flag = true}}}},
         "07 00 00 C8 42 00 00 97 42 "  // 100 s, 75.5 health
         "01 00 00 20 41  00 "          // wait 10 s, no extraction
         "01 07 " +
             f_1 + f_2 + f_3 + "00 00 00 3F " + f_0 + repeat(f_0, 3) +
             "01 "
             "02 AC 02 " +
             f_4 + f_minus_1 + f_0 +
             "01 00 "
             "01 " +
             f_0 + f_0 + f_0 + "00 01"},
        {"TeammatesUpdated",
         TeammatesUpdated{.teammates = {{.player_id = 7,
                                         .display_name = "Bo",
                                         .health = 50,
                                         .held_item_id = "rifle",
                                         .status_flag = true,
                                         .disconnected_seconds = 95,
                                         .kick_votes = 1,
                                         .kick_votes_needed = 2,
                                         .voted_flag = false}}},
         "08 01 07 02 42 6F 00 00 48 42 01 05 72 69 66 6C 65 01 01 5F 01 02 00"},
        {"BackpackUpdated",
         BackpackUpdated{.backpack = {.columns = 6,
                                      .rows = 3,
                                      .items = {{.instance_id = 4,
                                                 .item_id = "rifle",
                                                 .x = 0,
                                                 .y = 1,
                                                 .quantity = 1,
                                                 .loaded_ammo = 30}},
                                      .next_instance_id = 5}},
         "09 06 03 01 04 05 72 69 66 6C 65 00 01 01 1E 05"},
        {"LootContainerContents",
         LootContainerContents{.container_id = 42,
                               .contents = {.columns = 4, .rows = 4, .next_instance_id = 1}},
         "0A 2A 04 04 00 01"},
        {"ShotFired", ShotFired{.player_id = 7, .origin = {1, 2, 3}, .direction = {0, 0, -1}},
         "0B 07 " + f_1 + f_2 + f_3 + f_0 + f_0 + f_minus_1},
        {"MeleeSwung", MeleeSwung{.player_id = 7}, "0C 07"},
        {"ZombieDamaged", ZombieDamaged{.zombie_id = 300, .killed = true, .player_id = 7},
         "0D AC 02 01 07"},
        {"ZombieAttacked", ZombieAttacked{.zombie_id = 3, .player_id = 7, .damage = 12.5F},
         "0E 03 07 00 00 48 41"},
        {"PlayerLeftRaid",
         PlayerLeftRaid{.player_id = 7, .display_name = "Bo", .outcome = RaidOutcome::LeftBehind},
         "0F 07 02 42 6F 03"},
        {"RaidEnded",
         RaidEnded{.outcome = RaidOutcome::KilledInAction,
                   .zombies_killed = 12,
                   .profile = ann_profile()},
         "10 01 0C " + ann_profile_bytes},
    };
}

// The client's counterpart of ServerCase, with the index taken from ClientMessage.
struct ClientCase {
    std::string name;
    ClientMessage message;
    std::string bytes;
};

// Also kept in variant order. Client and server messages are numbered separately: a leading 00 is
// MoveItemBetweenStashAndBackpack here but Welcome from the server, so bytes mean nothing without
// knowing their direction.
std::vector<ClientCase> client_cases() {
    using namespace client_message;
    // A message without fields is its index byte alone, as with LeaveParty. The end of FireWeapon,
    // "01 AC 02 01", is a present hit on zombie 300 with its flag set. SwingMelee begins its
    // fields with 00 for the absent weapon, and then 01 for the hit that is present.
    return {
        {"MoveItemBetweenStashAndBackpack",
         MoveItemBetweenStashAndBackpack{.from = InventoryLocation::Backpack, .instance_id = 300},
         "00 01 AC 02"},
        {"BuildHideoutUpgrade", BuildHideoutUpgrade{.upgrade_id = "stash_shelving"},
         "01 0E 73 74 61 73 68 5F 73 68 65 6C 76 69 6E 67"},
        {"JoinParty", JoinParty{.code = "AB"}, "02 02 41 42"},
        {"LeaveParty", LeaveParty{}, "03"},
        {"SetReady", SetReady{.ready = true}, "04 01"},
        {"StartRaid", StartRaid{.map = MapKind::Playground}, "05 01"},
        {"LoadedIntoRaid", LoadedIntoRaid{}, "06"},
        {"VoteToKick", VoteToKick{.player_id = 9, .kick = true}, "07 09 01"},
        {"ReportPlayerState",
         ReportPlayerState{.position = {1, 1.5F, -2},
                           .yaw = 0.5F,
                           .pitch = -0.25F,
                           .held_instance_id = std::nullopt,
                           .velocity = {0, 0, 4},
                           .pose = MovementPose::Sprinting},
         "08 " + f_1 + "00 00 C0 3F 00 00 00 C0 " + "00 00 00 3F 00 00 80 BE " + "00 " + f_0 + f_0 +
             f_4 + "02"},
        {"FireWeapon",
         FireWeapon{.weapon_instance_id = 4,
                    .origin = {0, 1, 0},
                    .direction = {0, 0, -1},
                    .hit = ZombieHit{.zombie_id = 300, .hit_flag = true}},
         "09 04 " + f_0 + f_1 + f_0 + f_0 + f_0 + f_minus_1 + "01 AC 02 01"},
        {"SwingMelee",
         SwingMelee{.weapon_instance_id = std::nullopt,
                    .hit = ZombieHit{.zombie_id = 2, .hit_flag = false}},
         "0A 00 01 02 00"},
        {"ReloadWeapon", ReloadWeapon{.weapon_instance_id = 4}, "0B 04"},
        {"UseMedicalItem", UseMedicalItem{.instance_id = 6}, "0C 06"},
        {"OpenLootContainer", OpenLootContainer{.container_id = 42}, "0D 2A"},
        {"CloseLootContainer", CloseLootContainer{}, "0E"},
        {"TakeFromLootContainer", TakeFromLootContainer{.container_id = 42, .instance_id = 6},
         "0F 2A 06"},
        {"PutIntoLootContainer", PutIntoLootContainer{.container_id = 42, .instance_id = 6},
         "10 2A 06"},
    };
}

DecodeError decode_error(const std::vector<std::uint8_t>& bytes) {
    const auto decoded = decode_server_message(bytes);
    EXPECT_FALSE(decoded.has_value());
    return decoded.has_value() ? DecodeError::BadValue : decoded.error();
}

}  // namespace

// Each direction is compared with bytes written by hand. A round trip alone would miss a mistake
// that the encoder and the decoder share, such as two swapped fields.
TEST(Codec, ServerMessagesDecodeFromHandWrittenBytesAndEncodeBack) {
    const auto cases = server_cases();
    // Fails when a message type is added to the variant without a case.
    ASSERT_EQ(cases.size(), std::variant_size_v<ServerMessage>);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const ServerCase& c = cases[i];
        SCOPED_TRACE(c.name);
        // Together with the size check, this proves that each alternative has exactly one case.
        ASSERT_EQ(c.message.index(), i) << "one case per variant, in wire order";
        const auto bytes = hex(c.bytes);
        const auto decoded = decode_server_message(bytes);
        // Stops before value() is called on a failed decode, and prints the decoder's reason.
        ASSERT_TRUE(decoded.has_value()) << describe(decoded.error());
        EXPECT_EQ(decoded.value(), c.message);
        EXPECT_EQ(encode_server_message(c.message), bytes);
    }
}

// The same two-way comparison for the client's messages, which have an encoder and a decoder of
// their own.
TEST(Codec, ClientMessagesEncodeToHandWrittenBytesAndDecodeBack) {
    const auto cases = client_cases();
    ASSERT_EQ(cases.size(), std::variant_size_v<ClientMessage>);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const ClientCase& c = cases[i];
        SCOPED_TRACE(c.name);
        ASSERT_EQ(c.message.index(), i) << "one case per variant, in wire order";
        const auto bytes = hex(c.bytes);
        EXPECT_EQ(encode_client_message(c.message), bytes);
        const auto decoded = decode_client_message(bytes);
        ASSERT_TRUE(decoded.has_value()) << describe(decoded.error());
        EXPECT_EQ(decoded.value(), c.message);
    }
}

TEST(Codec, ClientRequestsAsTheClientSendsThem) {
    using namespace client_message;
    // Empty text still takes one byte, its length of 0.
    EXPECT_EQ(encode_client_message(JoinParty{.code = ""}), hex("02 00"));
    EXPECT_EQ(encode_client_message(SetReady{.ready = false}), hex("04 00"));
    // Raid and Stash are both numbered 0 in their enums, so a zero byte here is a real choice and
    // not a missing field.
    EXPECT_EQ(encode_client_message(StartRaid{.map = MapKind::Raid}), hex("05 00"));
    EXPECT_EQ(encode_client_message(MoveItemBetweenStashAndBackpack{
                  .from = InventoryLocation::Stash, .instance_id = 5}),
              hex("00 00 05"));

    // The held instance is absent: one 0 byte between the pitch and the velocity.
    const auto report = encode_client_message(ReportPlayerState{.pose = MovementPose::Mantling});
    // One index byte, five floats for position, yaw and pitch, one option tag, three floats for
    // velocity and one pose byte: 1 + 20 + 1 + 12 + 1 = 35.
    EXPECT_EQ(report.size(), 35U);
    EXPECT_EQ(report, hex("08 " + repeat(f_0, 5) + "00 " + repeat(f_0, 3) + "06"));
    // With an instance held, the tag becomes 1 and the id follows as a varint, so the report grows
    // by two bytes. The last 00 is the default pose.
    const auto held = encode_client_message(ReportPlayerState{.held_instance_id = 300});
    EXPECT_EQ(held, hex("08 " + repeat(f_0, 5) + "01 AC 02 " + repeat(f_0, 3) + "00"));
}

// A varint carries seven bits per byte, lowest group first, and sets the high bit while more bytes
// follow. 300 is 2 * 128 + 44, so it becomes 44 + 128 = AC and then 02. The values sit on both
// sides of the points where another byte is needed: 127 and 128, 16383 and 16384. The largest u32
// fills four bytes and puts its last four bits, 0F, in a fifth.
TEST(Codec, VarintsUseTheFewestBytes) {
    const struct {
        std::uint32_t value;
        std::string bytes;
    } cases[] = {
        {0, "00"},
        {127, "7F"},
        {128, "80 01"},
        {300, "AC 02"},
        {16383, "FF 7F"},
        {16384, "80 80 01"},
        {4294967295, "FF FF FF FF 0F"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        // ReloadWeapon and MeleeSwung each hold a single u32, so what follows the index byte is
        // the varint alone. The encoder and the decoder are both held to the literal bytes.
        EXPECT_EQ(
            encode_client_message(client_message::ReloadWeapon{.weapon_instance_id = c.value}),
            hex("0B " + c.bytes));
        const auto decoded = decode_server_message(hex("0C " + c.bytes));
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(std::get<server_message::MeleeSwung>(decoded.value()).player_id, c.value);
    }
}

// The decoder accepts padding with empty groups that the encoder would not write. "AC 82 80 80 00"
// is 44 + 2 * 128 = 300, followed by three groups of zero. Two different byte strings can
// therefore decode to equal messages, so messages should not be compared by the bytes they arrived
// in.
TEST(Codec, OverlongVarintsDecodeWhileTheyFit) {
    const struct {
        std::string bytes;
        std::uint32_t value;
    } cases[] = {
        {"80 00", 0},
        {"80 80 80 80 00", 0},
        {"FF 80 80 80 00", 127},
        {"AC 82 80 80 00", 300},
        {"FF FF FF FF 0F", 4294967295},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        const auto decoded = decode_server_message(hex("0C " + c.bytes));
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(std::get<server_message::MeleeSwung>(decoded.value()).player_id, c.value);
    }
}

TEST(Codec, TextLengthsAreVarintsToo) {
    // 128 is the shortest length that needs two bytes, 80 01.
    const std::string text(128, 'a');
    EXPECT_EQ(encode_client_message(client_message::BuildHideoutUpgrade{.upgrade_id = text}),
              hex("01 80 01 " + repeat("61 ", 128)));

    // A length may take up to ten bytes, where a u32 field may take five. Here nine empty groups
    // with the high bit set lead to a final 00.
    const auto decoded = decode_server_message(hex("02 80 80 80 80 80 80 80 80 80 00"));
    ASSERT_TRUE(decoded.has_value()) << "a ten-byte zero length is still a length";
    EXPECT_EQ(std::get<server_message::ErrorNotice>(decoded.value()).message, "");
}

TEST(Codec, FloatBitPatternsPassUnchanged) {
    // Values that a conversion or arithmetic on the way through could alter: NaN payloads,
    // infinities, the sign of zero and a subnormal.
    const std::uint32_t patterns[] = {
        0x7FC00001,  // quiet NaN with a payload
        0x7F800001,  // signalling NaN
        0xFFFFFFFF,  // negative NaN, all payload bits
        0x7F800000,  // +infinity
        0xFF800000,  // -infinity
        0x80000000,  // -0
        0x00000001,  // smallest subnormal
    };
    for (const std::uint32_t bits : patterns) {
        SCOPED_TRACE(bits);
        // A ZombieAttacked frame built by hand: index 0E, zombie 3, player 7, then the pattern
        // with its lowest byte first.
        const std::vector<std::uint8_t> bytes = {0x0E,
                                                 0x03,
                                                 0x07,
                                                 static_cast<std::uint8_t>(bits),
                                                 static_cast<std::uint8_t>(bits >> 8),
                                                 static_cast<std::uint8_t>(bits >> 16),
                                                 static_cast<std::uint8_t>(bits >> 24)};
        const auto decoded = decode_server_message(bytes);
        ASSERT_TRUE(decoded.has_value());
        const auto& attacked = std::get<server_message::ZombieAttacked>(decoded.value());
        // Bits are compared because float equality would not do: a NaN never equals itself, and -0
        // equals +0.
        EXPECT_EQ(std::bit_cast<std::uint32_t>(attacked.damage), bits);
        EXPECT_EQ(encode_server_message(decoded.value()), bytes);
    }
}

TEST(Codec, OptionalFloatIsATagThenTheValue) {
    // Time and health stay 0. After the present wait of 1.0, the three closing zero bytes are the
    // absent extraction time and the counts of two empty lists, teammates and zombies.
    const RaidSnapshot both{.squad_wait_seconds = 1.0F, .extraction_seconds = std::nullopt};
    EXPECT_EQ(encode_server_message(server_message::Snapshot{.snapshot = both}),
              hex("07 " + f_0 + f_0 + "01 " + f_1 + "00 00 00"));
}

TEST(Codec, BytesAfterACompleteMessageAreIgnored) {
    for (const ServerCase& c : server_cases()) {
        SCOPED_TRACE(c.name);
        // The tails are stray bytes, a complete ErrorNotice saying "Hi" and a varint with no end.
        // Decoding stops after the first message's last field, so the tail is neither reported nor
        // decoded as a second message.
        for (const char* tail : {"FF", "00", "02 02 48 69", "80 80 80"}) {
            const auto decoded = decode_server_message(hex(c.bytes + " " + std::string(tail)));
            ASSERT_TRUE(decoded.has_value());
            EXPECT_EQ(decoded.value(), c.message);
        }
    }
}

// Because each field is needed, no shorter prefix may pass as a complete message. A cut inside a
// text counts as a length beyond the bytes left, and a cut inside a varint or float reports the
// same error.
TEST(Codec, EveryCutShortMessageIsUnexpectedEnd) {
    for (const ServerCase& c : server_cases()) {
        SCOPED_TRACE(c.name);
        const auto bytes = hex(c.bytes);
        // Runs from no bytes at all up to one byte short of the whole message.
        for (std::size_t size = 0; size < bytes.size(); ++size) {
            // The prefix gets a vector of its own, so its size tells the decoder where the input
            // ends.
            const std::vector<std::uint8_t> prefix(
                bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size));
            EXPECT_EQ(decode_error(prefix), DecodeError::UnexpectedEnd) << size << " bytes";
        }
    }
}

TEST(Codec, MalformedInputNamesItsFault) {
    // A Snapshot up to and including time and health, both 0. The next byte is the tag of
    // squad_wait_seconds.
    const std::string snapshot_head = "07 " + f_0 + f_0;
    // Enum cases use the first number past the valid ones: message index 17 follows RaidEnded at
    // 16, and pose 7 follows Mantling at 6. Varint cases go past the width of their type: in a
    // u32, the fifth byte can add only bits 28 to 31, so 0F is its highest value and 10 would set
    // bit 32. In a 64-bit length, the tenth byte has room for one bit.
    const struct {
        std::string what;
        std::string bytes;
        // The exact error matters and not just the failure, so the bytes before the fault must be
        // valid or an earlier error would be reported instead.
        DecodeError error;
    } cases[] = {
        {"empty input", "", DecodeError::UnexpectedEnd},
        {"text longer than the bytes left", "02 05 48 69", DecodeError::UnexpectedEnd},
        {"length of 2^64 - 1", "02 FF FF FF FF FF FF FF FF FF 01", DecodeError::UnexpectedEnd},
        {"u32 varint cut short", "0C 80 80", DecodeError::UnexpectedEnd},
        {"float cut short", "0E 03 07 00 00 48", DecodeError::UnexpectedEnd},
        {"list count beyond the bytes left", "08 05 07 02 42 6F", DecodeError::UnexpectedEnd},
        // Elements decode in order, so a count beyond the bytes left is not the fault reported
        // when an element before the end has one.
        {"bad name in the first of 5 members", "04 00 01 05 07 02 C3 28", DecodeError::BadUtf8},
        {"bad ready flag in the first of 5 members", "04 00 01 05 07 00 02", DecodeError::BadBool},
        {"bad option tag in the first of 2^64 - 1 statuses",
         "08 FF FF FF FF FF FF FF FF FF 01 07 00 " + f_0 + "02", DecodeError::BadOption},
        {"fifth varint byte above 15", "0C FF FF FF FF 10", DecodeError::BadVarint},
        {"fifth varint byte continues", "0C FF FF FF FF FF", DecodeError::BadVarint},
        {"fifth varint byte 0x80", "0C 80 80 80 80 80", DecodeError::BadVarint},
        {"message index varint too long", "80 80 80 80 80 00", DecodeError::BadVarint},
        {"tenth length byte above 1", "02 FF FF FF FF FF FF FF FF FF 02", DecodeError::BadVarint},
        {"tenth length byte continues", "02 80 80 80 80 80 80 80 80 80 80 00",
         DecodeError::BadVarint},
        {"bool byte 2", "03 00 02", DecodeError::BadBool},
        {"bool byte FF in a snapshot",
         snapshot_head + "00 00 00 01 01 " + f_0 + f_0 + f_0 + "FF 00", DecodeError::BadBool},
        {"option tag 2", snapshot_head + "02", DecodeError::BadOption},
        {"option tag FF in a status", "08 01 07 02 42 6F " + f_0 + "00 00 FF 00 00 00",
         DecodeError::BadOption},
        {"message index 17", "11", DecodeError::BadValue},
        {"message index 128", "80 01", DecodeError::BadValue},
        {"message index 2^32 - 1", "FF FF FF FF 0F", DecodeError::BadValue},
        {"raid outcome 4", "0F 07 00 04", DecodeError::BadValue},
        {"movement pose 7", snapshot_head + "00 00 01 07 " + repeat(f_0, 8) + "07",
         DecodeError::BadValue},
        {"map kind 2", "06 00 02", DecodeError::BadValue},
        {"map box kind 18", "06 00 00 " + f_0 + "01 12 " + repeat(f_0, 7), DecodeError::BadValue},
        {"loot table 3", "06 00 00 " + f_0 + "00 01 2A " + f_0 + f_0 + "03", DecodeError::BadValue},
        {"bad item id in the backpack after a good layout",
         "06 00 00 " + f_0 + "00 00 00 00 " + repeat(f_0, 4) +
             "06 03 01 01 02 C3 28 00 00 01 00 00",
         DecodeError::BadUtf8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(decode_error(hex(c.bytes)), c.error);
    }
}

TEST(Codec, TextMustBeWellFormedUtf8) {
    // The overlong cases spell a character in more bytes than it needs: E0 9F BF would be U+07FF,
    // which fits in two bytes, and F0 8F BF BF would be U+FFFF, which fits in three. The last case
    // has nine ASCII letters, enough for the eight-byte step in valid_utf8, so the bad byte lies
    // in the remainder that is checked singly.
    const struct {
        std::string what;
        std::string bytes;
    } bad[] = {
        {"lone lead byte then ASCII", "C3 28"},
        {"lone continuation byte", "80"},
        {"overlong two-byte NUL", "C0 80"},
        {"overlong two-byte", "C1 BF"},
        {"overlong three-byte", "E0 80 80"},
        {"overlong three-byte, top", "E0 9F BF"},
        {"overlong four-byte", "F0 80 80 80"},
        {"overlong four-byte, top", "F0 8F BF BF"},
        {"surrogate U+D800", "ED A0 80"},
        {"surrogate U+DFFF", "ED BF BF"},
        {"above U+10FFFF", "F4 90 80 80"},
        {"lead byte F5", "F5 80 80 80"},
        {"lead byte FF", "FF"},
        {"three-byte cut by the end", "E2 82"},
        {"four-byte cut by the end", "F0 9F 98"},
        {"three-byte cut by ASCII", "E2 41 AC"},
        {"bad byte after an ASCII run", "61 62 63 64 65 66 67 68 69 80"},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.what);
        const auto text = hex(c.bytes);
        // An ErrorNotice frame. Writing the length as one byte works because these texts are
        // shorter than 128 bytes.
        std::vector<std::uint8_t> bytes = {0x02, static_cast<std::uint8_t>(text.size())};
        bytes.insert(bytes.end(), text.begin(), text.end());
        EXPECT_EQ(decode_error(bytes), DecodeError::BadUtf8);
    }

    // Mostly the edges of what is allowed: U+007F and U+0080, U+D7FF and U+E000 on either side of
    // the surrogates, U+FFFF and U+10000, and the last code point U+10FFFF. The final text mixes
    // character lengths with a run of ASCII.
    const std::string good[] = {
        "",
        "Hello, survivor",
        "\x7F",
        "\xC2\x80",
        "\xE2\x82\xAC",
        "\xED\x9F\xBF",
        "\xEE\x80\x80",
        "\xEF\xBF\xBF",
        "\xF0\x90\x80\x80",
        "\xF0\x9F\x98\x80",
        "\xF4\x8F\xBF\xBF",
        // Split so that the "e" is not read as part of the \x9F escape.
        // NOLINTNEXTLINE(bugprone-suspicious-missing-comma)
        "Stra\xC3\x9F"
        "e und \xE2\x82\xAC 12345678 \xF0\x9F\x98\x80",
    };
    for (const std::string& text : good) {
        SCOPED_TRACE(text);
        const auto bytes = encode_server_message(server_message::ErrorNotice{.message = text});
        const auto decoded = decode_server_message(bytes);
        ASSERT_TRUE(decoded.has_value());
        // Comparing the text after a round trip shows that it is kept byte for byte and not
        // normalised.
        EXPECT_EQ(std::get<server_message::ErrorNotice>(decoded.value()).message, text);
    }
}

TEST(Codec, ErrorsHaveDisplayTexts) {
    EXPECT_EQ(describe(DecodeError::UnexpectedEnd), "Hit the end of buffer, expected more data");
    EXPECT_EQ(describe(DecodeError::BadBool), "Found a bool that wasn't 0 or 1");
    EXPECT_EQ(describe(DecodeError::BadUtf8), "Tried to parse invalid utf-8");
    EXPECT_EQ(describe(DecodeError::BadOption), "Found an Option discriminant that wasn't 0 or 1");
    // The wording of these two is left open; they just have to say something.
    EXPECT_FALSE(describe(DecodeError::BadVarint).empty());
    EXPECT_FALSE(describe(DecodeError::BadValue).empty());
}

// Sizes that the hand-written cases do not reach: lists and texts whose counts need more than one
// byte, and ids that take three or more.
TEST(Codec, LargeMessagesRoundTrip) {
    RaidSnapshot snapshot{.time_remaining = 1234.5F, .health = 100, .extraction_seconds = 3.5F};
    for (std::uint32_t i = 0; i < 200; ++i) {
        // Ids run up to 199000, which takes three varint bytes. The remainders by 2 and 3 produce
        // all four combinations of the two flags.
        snapshot.zombies.push_back({.zombie_id = i * 1000,
                                    .x = static_cast<float>(i),
                                    .z = -static_cast<float>(i),
                                    .yaw = 0.01F * static_cast<float>(i),
                                    .state_flag = i % 2 == 0,
                                    .extra_flag = i % 3 == 0});
    }
    for (std::uint32_t i = 0; i < 3; ++i) {
        // The poses are 4, 5 and 6, ending at Mantling, the highest number the decoder accepts.
        snapshot.teammates.push_back({.player_id = i,
                                      .position = {1, 2, 3},
                                      .velocity = {4, 5, 6},
                                      .pose = static_cast<MovementPose>(i + 4)});
    }
    // Columns and rows lie above 127, with rows at the limit of their type, and the next id is
    // beyond the range of a signed 32-bit integer.
    InventoryGrid backpack{.columns = 200, .rows = 255, .next_instance_id = 4000000000};
    for (std::uint8_t i = 0; i < 150; ++i) {
        // Entries go straight into the list without try_add, because the codec carries a grid as
        // it stands and placement rules play no part here. The 150 entries make the count a
        // two-byte varint.
        backpack.items.push_back(
            {.instance_id = i, .item_id = "ammo_9mm", .x = i, .y = i, .quantity = 30});
    }
    // The raid id of 300 letters needs a two-byte length, and the 130 statuses need a two-byte
    // count. The playground adds a full map layout with many boxes.
    const ServerMessage messages[] = {
        server_message::Snapshot{.snapshot = snapshot},
        server_message::RaidJoined{.raid_id = std::string(300, 'r'),
                                   .layout = MapLayout::playground(),
                                   .backpack = backpack},
        server_message::TeammatesUpdated{
            .teammates = std::vector<TeammateStatus>(
                130, {.display_name = "\xE2\x82\xAC", .held_item_id = ""})},
    };
    for (const ServerMessage& message : messages) {
        SCOPED_TRACE(message.index());
        // This shows that the encoder and decoder agree with each other; the byte format itself is
        // fixed by the tests with hand-written bytes.
        const auto decoded = decode_server_message(encode_server_message(message));
        ASSERT_TRUE(decoded.has_value()) << describe(decoded.error());
        // Plain equality is enough because none of these messages contains a NaN.
        EXPECT_EQ(decoded.value(), message);
    }
}
