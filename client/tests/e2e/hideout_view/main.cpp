// The real client opened on the Hideout screen with a made-up session and no server, for
// looking at the screen under Xvfb. Takes the client's own options; a first option
// --in-party puts the player in a party of two, else the player is in none.
#include <cstdio>
#include <string>
#include <vector>

#include "client_app.hpp"
#include "engine/app/state.hpp"
#include "session.hpp"

namespace {

using namespace harrowfen_shared;

// Builds a profile with 24 stash entries, enough for the first three of the six rows, and two
// backpack entries. Instance ids run from 1 to 24 in the stash and are 40 and 41 in the backpack,
// so none is used twice.
PlayerProfile long_stash_profile() {
    PlayerProfile profile{
        .profile_id = "p-1", .display_name = "Ann", .extractions = 3, .deaths = 1, .kills = 42};
    profile.stash.columns = 8;
    profile.stash.rows = 6;
    const std::vector<std::pair<std::string, std::uint32_t>> kinds = {
        {"pistol", 1},    {"ammo_9mm", 30}, {"bandage", 1},     {"scrap", 1},
        {"duct_tape", 1}, {"medkit", 1},    {"electronics", 1}, {"rusty_key", 3}};
    for (std::uint32_t i = 0; i < 24; ++i) {
        // The eight kinds repeat three times, one full row each: i = 10 gives a bandage with
        // instance_id 11 at x 2, y 1.
        const auto& [id, quantity] = kinds[i % kinds.size()];
        profile.stash.items.push_back(ItemInstance{.instance_id = i + 1,
                                                   .item_id = id,
                                                   .x = static_cast<std::uint8_t>(i % 8),
                                                   .y = static_cast<std::uint8_t>(i / 8),
                                                   .quantity = quantity});
    }
    profile.backpack.columns = 4;
    profile.backpack.rows = 2;
    profile.backpack.items.push_back(
        ItemInstance{.instance_id = 40, .item_id = "rifle", .quantity = 1});
    profile.backpack.items.push_back(
        ItemInstance{.instance_id = 41, .item_id = "ammo_556", .quantity = 60});
    return profile;
}

}  // namespace

int main(int argc, char** argv) {
    // Skips the program name; with an argc of 0 both ends are argv and the list is empty.
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    const bool in_party = !args.empty() && args.front() == "--in-party";
    if (in_party) {
        // The option belongs to this program alone, so it is taken out before plan_startup reads
        // the rest. It counts only in first place.
        args.erase(args.begin());
    }
    auto planned = harrowfen_client::plan_startup(args);
    // A launch error ends the program before an App is built, with the message on stderr and the
    // client's own status for it.
    if (const auto* error = std::get_if<harrowfen_client::LaunchError>(&planned)) {
        std::fprintf(stderr, "%s\n", error->message.c_str());
        return harrowfen_client::launch_error_status;
    }
    engine::app::App app;
    harrowfen_client::build_client(app, std::get<harrowfen_client::StartupPlan>(planned),
                                   harrowfen_client::Display::Window);
    // The system runs later, inside app.run(), so in_party is captured by value.
    app.add_systems(engine::app::Stage::Startup, [in_party](engine::app::SystemContext& ctx) {
        auto* session = ctx.resource_mut<harrowfen_client::session::Session>();
        session->profile = long_stash_profile();
        // The same number as leader_id and the first member below, which makes the local player
        // Ann, leader of the party.
        session->player_id = 7;
        if (in_party) {
            session->party = PartyLobbyView{.code = "ABC123",
                                            .leader_id = 7,
                                            .members = {{7, "Ann", false}, {9, "Bob", true}},
                                            .max_members = 4};
        }
        // Stands in for the request a Welcome message would make, once the session is filled in.
        engine::app::request_state(ctx.world, harrowfen_client::session::Screen::Hideout);
    });
    return app.run();
}
