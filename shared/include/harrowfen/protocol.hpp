// The protocol shared with the game server: the records it carries and the two message enums,
// `ClientMessage` (client to server) and `ServerMessage` (server to client).
//
// Every record is a plain value type whose fields are declared in wire order: the compact
// binary encoding (codec.hpp) writes a record as its fields back to back in declaration order,
// so reordering, adding or removing a field changes the protocol. Fields the client never
// reads are still decoded and kept; the server gives them their meaning.
//
// Positions are metres in the world frame with y up, angles radians, times seconds. A player
// position in any message is the body centre, 0.85 m above the feet.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "harrowfen/inventory.hpp"
#include "harrowfen/map_layout.hpp"

namespace harrowfen_shared {

// The version announced in the connection URL; messages themselves carry none.
inline constexpr std::uint32_t PROTOCOL_VERSION = 7;

struct Vector3 {
    float x = 0;
    float y = 0;
    float z = 0;

    bool operator==(const Vector3&) const = default;
};

enum class MovementPose : std::uint8_t {
    Standing,
    Crouching,
    Sprinting,
    Sliding,
    Airborne,
    WallClimbing,
    Mantling,
};
constexpr std::uint32_t variant_count(MovementPose) {
    return static_cast<std::uint32_t>(MovementPose::Mantling) + 1;
}

// How a raid ended for one player; the backpack is kept only on `Extracted`.
enum class RaidOutcome : std::uint8_t { Extracted, KilledInAction, MissingInAction, LeftBehind };
constexpr std::uint32_t variant_count(RaidOutcome) {
    return static_cast<std::uint32_t>(RaidOutcome::LeftBehind) + 1;
}

enum class InventoryLocation : std::uint8_t { Stash, Backpack };
constexpr std::uint32_t variant_count(InventoryLocation) {
    return static_cast<std::uint32_t>(InventoryLocation::Backpack) + 1;
}

struct ZombieHit {
    std::uint32_t zombie_id = 0;
    bool hit_flag = false;

    bool operator==(const ZombieHit&) const = default;
};

// The player's saved state.
struct PlayerProfile {
    std::string profile_id{};
    std::string display_name{};
    InventoryGrid stash{};
    InventoryGrid backpack{};
    std::vector<std::string> built_upgrades{};  // hideout upgrade ids
    std::uint32_t extractions = 0;
    std::uint32_t deaths = 0;
    std::uint32_t kills = 0;

    bool operator==(const PlayerProfile&) const = default;
};

struct PartyMemberView {
    std::uint32_t player_id = 0;
    std::string display_name{};
    bool ready = false;

    bool operator==(const PartyMemberView&) const = default;
};

struct PartyLobbyView {
    std::string code{};
    std::uint32_t leader_id = 0;
    std::vector<PartyMemberView> members{};  // in the server's order
    std::uint32_t max_members = 0;

    bool operator==(const PartyLobbyView&) const = default;
};

struct TeammateTransform {
    std::uint32_t player_id = 0;
    Vector3 position{};  // body centre
    float yaw = 0;
    float pitch = 0;
    Vector3 velocity{};  // metres per second
    MovementPose pose = MovementPose::Standing;

    bool operator==(const TeammateTransform&) const = default;
};

struct ZombieSnapshot {
    std::uint32_t zombie_id = 0;
    float x = 0;  // on the ground
    float z = 0;
    float yaw = 0;
    bool state_flag = false;
    bool extra_flag = false;

    bool operator==(const ZombieSnapshot&) const = default;
};

// The periodic raid state for one player.
struct RaidSnapshot {
    float time_remaining = 0;
    float health = 0;
    std::optional<float> squad_wait_seconds{};  // while the raid waits for the squad to load in
    std::optional<float> extraction_seconds{};  // while the player is extracting
    std::vector<TeammateTransform> teammates{};
    std::vector<ZombieSnapshot> zombies{};

    bool operator==(const RaidSnapshot&) const = default;
};

struct TeammateStatus {
    std::uint32_t player_id = 0;
    std::string display_name{};
    float health = 0;
    std::optional<std::string> held_item_id{};
    bool status_flag = false;
    std::optional<std::uint32_t> disconnected_seconds{};  // present only while disconnected
    std::uint32_t kick_votes = 0;
    std::uint32_t kick_votes_needed = 0;
    bool voted_flag = false;

    bool operator==(const TeammateStatus&) const = default;
};

// One struct per request; `wire_index` is its index in `ClientMessage` and on the wire.
namespace client_message {

struct MoveItemBetweenStashAndBackpack {
    static constexpr std::uint32_t wire_index = 0;
    InventoryLocation from = InventoryLocation::Stash;  // where the item is now
    std::uint32_t instance_id = 0;
    bool operator==(const MoveItemBetweenStashAndBackpack&) const = default;
};
struct BuildHideoutUpgrade {
    static constexpr std::uint32_t wire_index = 1;
    std::string upgrade_id{};
    bool operator==(const BuildHideoutUpgrade&) const = default;
};
// An empty code creates a party.
struct JoinParty {
    static constexpr std::uint32_t wire_index = 2;
    std::string code{};
    bool operator==(const JoinParty&) const = default;
};
struct LeaveParty {
    static constexpr std::uint32_t wire_index = 3;
    bool operator==(const LeaveParty&) const = default;
};
struct SetReady {
    static constexpr std::uint32_t wire_index = 4;
    bool ready = false;
    bool operator==(const SetReady&) const = default;
};
struct StartRaid {
    static constexpr std::uint32_t wire_index = 5;
    MapKind map = MapKind::Raid;
    bool operator==(const StartRaid&) const = default;
};
struct LoadedIntoRaid {
    static constexpr std::uint32_t wire_index = 6;
    bool operator==(const LoadedIntoRaid&) const = default;
};
struct VoteToKick {
    static constexpr std::uint32_t wire_index = 7;
    std::uint32_t player_id = 0;
    bool kick = false;
    bool operator==(const VoteToKick&) const = default;
};
struct ReportPlayerState {
    static constexpr std::uint32_t wire_index = 8;
    Vector3 position{};  // body centre: feet + 0.85 m
    float yaw = 0;
    float pitch = 0;
    std::optional<std::uint32_t> held_instance_id{};
    Vector3 velocity{};
    MovementPose pose = MovementPose::Standing;
    bool operator==(const ReportPlayerState&) const = default;
};
struct FireWeapon {
    static constexpr std::uint32_t wire_index = 9;
    std::uint32_t weapon_instance_id = 0;
    Vector3 origin{};
    Vector3 direction{};
    std::optional<ZombieHit> hit{};
    bool operator==(const FireWeapon&) const = default;
};
struct SwingMelee {
    static constexpr std::uint32_t wire_index = 10;
    std::optional<std::uint32_t> weapon_instance_id{};
    std::optional<ZombieHit> hit{};
    bool operator==(const SwingMelee&) const = default;
};
struct ReloadWeapon {
    static constexpr std::uint32_t wire_index = 11;
    std::uint32_t weapon_instance_id = 0;
    bool operator==(const ReloadWeapon&) const = default;
};
struct UseMedicalItem {
    static constexpr std::uint32_t wire_index = 12;
    std::uint32_t instance_id = 0;
    bool operator==(const UseMedicalItem&) const = default;
};
struct OpenLootContainer {
    static constexpr std::uint32_t wire_index = 13;
    std::uint32_t container_id = 0;
    bool operator==(const OpenLootContainer&) const = default;
};
struct CloseLootContainer {
    static constexpr std::uint32_t wire_index = 14;
    bool operator==(const CloseLootContainer&) const = default;
};
struct TakeFromLootContainer {
    static constexpr std::uint32_t wire_index = 15;
    std::uint32_t container_id = 0;
    std::uint32_t instance_id = 0;
    bool operator==(const TakeFromLootContainer&) const = default;
};
struct PutIntoLootContainer {
    static constexpr std::uint32_t wire_index = 16;
    std::uint32_t container_id = 0;
    std::uint32_t instance_id = 0;
    bool operator==(const PutIntoLootContainer&) const = default;
};

}  // namespace client_message

using ClientMessage = std::variant<
    client_message::MoveItemBetweenStashAndBackpack, client_message::BuildHideoutUpgrade,
    client_message::JoinParty, client_message::LeaveParty, client_message::SetReady,
    client_message::StartRaid, client_message::LoadedIntoRaid, client_message::VoteToKick,
    client_message::ReportPlayerState, client_message::FireWeapon, client_message::SwingMelee,
    client_message::ReloadWeapon, client_message::UseMedicalItem, client_message::OpenLootContainer,
    client_message::CloseLootContainer, client_message::TakeFromLootContainer,
    client_message::PutIntoLootContainer>;

// One struct per message; `wire_index` is its index in `ServerMessage` and on the wire.
namespace server_message {

struct Welcome {
    static constexpr std::uint32_t wire_index = 0;
    std::uint32_t player_id = 0;  // this player's id
    PlayerProfile profile{};
    bool operator==(const Welcome&) const = default;
};
struct ProfileUpdated {
    static constexpr std::uint32_t wire_index = 1;
    PlayerProfile profile{};
    bool operator==(const ProfileUpdated&) const = default;
};
struct ErrorNotice {
    static constexpr std::uint32_t wire_index = 2;
    std::string message{};
    bool operator==(const ErrorNotice&) const = default;
};
struct Disconnecting {
    static constexpr std::uint32_t wire_index = 3;
    std::string reason{};
    bool reconnect = false;
    bool operator==(const Disconnecting&) const = default;
};
// A nested record adds no bytes of its own, so the party's fields follow the index directly.
struct PartyUpdated {
    static constexpr std::uint32_t wire_index = 4;
    PartyLobbyView party{};
    bool operator==(const PartyUpdated&) const = default;
};
struct PartyLeft {
    static constexpr std::uint32_t wire_index = 5;
    std::string reason{};
    bool operator==(const PartyLeft&) const = default;
};
struct RaidJoined {
    static constexpr std::uint32_t wire_index = 6;
    std::string raid_id{};
    MapLayout layout{};
    Vector3 spawn_position{};  // body centre
    float spawn_yaw = 0;
    InventoryGrid backpack{};
    float extra_a = 0;
    float extra_b = 0;
    bool operator==(const RaidJoined&) const = default;
};
struct Snapshot {
    static constexpr std::uint32_t wire_index = 7;
    RaidSnapshot snapshot{};
    bool operator==(const Snapshot&) const = default;
};
struct TeammatesUpdated {
    static constexpr std::uint32_t wire_index = 8;
    std::vector<TeammateStatus> teammates{};
    bool operator==(const TeammatesUpdated&) const = default;
};
struct BackpackUpdated {
    static constexpr std::uint32_t wire_index = 9;
    InventoryGrid backpack{};
    bool operator==(const BackpackUpdated&) const = default;
};
struct LootContainerContents {
    static constexpr std::uint32_t wire_index = 10;
    std::uint32_t container_id = 0;
    InventoryGrid contents{};
    bool operator==(const LootContainerContents&) const = default;
};
struct ShotFired {
    static constexpr std::uint32_t wire_index = 11;
    std::uint32_t player_id = 0;
    Vector3 origin{};
    Vector3 direction{};
    bool operator==(const ShotFired&) const = default;
};
struct MeleeSwung {
    static constexpr std::uint32_t wire_index = 12;
    std::uint32_t player_id = 0;
    bool operator==(const MeleeSwung&) const = default;
};
struct ZombieDamaged {
    static constexpr std::uint32_t wire_index = 13;
    std::uint32_t zombie_id = 0;
    bool killed = false;
    std::uint32_t player_id = 0;
    bool operator==(const ZombieDamaged&) const = default;
};
struct ZombieAttacked {
    static constexpr std::uint32_t wire_index = 14;
    std::uint32_t zombie_id = 0;
    std::uint32_t player_id = 0;
    float damage = 0;
    bool operator==(const ZombieAttacked&) const = default;
};
struct PlayerLeftRaid {
    static constexpr std::uint32_t wire_index = 15;
    std::uint32_t player_id = 0;
    std::string display_name{};
    RaidOutcome outcome = RaidOutcome::Extracted;
    bool operator==(const PlayerLeftRaid&) const = default;
};
struct RaidEnded {
    static constexpr std::uint32_t wire_index = 16;
    RaidOutcome outcome = RaidOutcome::Extracted;
    std::uint32_t zombies_killed = 0;
    PlayerProfile profile{};
    bool operator==(const RaidEnded&) const = default;
};

}  // namespace server_message

using ServerMessage = std::variant<
    server_message::Welcome, server_message::ProfileUpdated, server_message::ErrorNotice,
    server_message::Disconnecting, server_message::PartyUpdated, server_message::PartyLeft,
    server_message::RaidJoined, server_message::Snapshot, server_message::TeammatesUpdated,
    server_message::BackpackUpdated, server_message::LootContainerContents,
    server_message::ShotFired, server_message::MeleeSwung, server_message::ZombieDamaged,
    server_message::ZombieAttacked, server_message::PlayerLeftRaid, server_message::RaidEnded>;

namespace detail {
template <class Message, std::size_t... I>
constexpr bool wire_indices_match(std::index_sequence<I...>) {
    return ((std::variant_alternative_t<I, Message>::wire_index == I) && ...);
}
}  // namespace detail

static_assert(std::variant_size_v<ClientMessage> == 17);
static_assert(std::variant_size_v<ServerMessage> == 17);
static_assert(detail::wire_indices_match<ClientMessage>(std::make_index_sequence<17>{}),
              "ClientMessage alternatives must be declared in wire order");
static_assert(detail::wire_indices_match<ServerMessage>(std::make_index_sequence<17>{}),
              "ServerMessage alternatives must be declared in wire order");

}  // namespace harrowfen_shared
