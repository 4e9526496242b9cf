// The whole client headless with a fake link, for the raid tests: the network thread's ends of
// the bridge, and the session handler's part of a raid done by hand, in the same frames.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/app/state.hpp"
#include "harrowfen/protocol.hpp"
#include "headless_client.hpp"
#include "net/bridge.hpp"
#include "session.hpp"

namespace harrowfen_test {

// A raid map of one box.
inline harrowfen_shared::MapLayout small_map(
    harrowfen_shared::MapKind kind = harrowfen_shared::MapKind::Raid) {
    return {.kind = kind,
            .size = 40.0f,
            .boxes = {{.kind = harrowfen_shared::MapBoxKind::Kind3,
                       .x = 20.0f,
                       .z = 10.0f,
                       .size_x = 4.0f,
                       .size_z = 4.0f,
                       .height = 2.0f}},
            .spawn_points = {{20.0f, 30.0f}}};
}

inline harrowfen_client::session::ActiveRaid raid_on(
    std::string id, harrowfen_shared::MapKind kind = harrowfen_shared::MapKind::Raid) {
    return {.raid_id = std::move(id),
            .layout = small_map(kind),
            .spawn_position = {20.0f, 10.85f, 30.0f},
            .spawn_yaw = 0.5f};
}

// A raid the fake handler inserts from the end of the next update, as the session handler's
// queued insertion lands at the end of the update that handled RaidJoined.
struct PendingJoin {
    std::optional<harrowfen_client::session::ActiveRaid> raid;
};

class RaidClient : public HeadlessClient {
public:
    explicit RaidClient(const std::vector<std::string>& args = {}) : HeadlessClient(args) {
        auto [bridge, ends] = harrowfen_client::net::make_bridge();
        ends_ = std::move(ends);
        world().insert_resource(std::move(bridge));
        world().insert_resource(PendingJoin{});
        app.add_systems(engine::app::Stage::Update, engine::app::system(fake_join, "fake_join"));
    }

    // RaidJoined as the handler applies it: the snapshot and teammates are emptied now, the
    // raid lands at the end of the next frame's update and the Raid screen is requested.
    void join(harrowfen_client::session::ActiveRaid raid) {
        world().resource_mut<harrowfen_client::session::LatestSnapshot>()->snapshot.reset();
        world().resource_mut<harrowfen_client::session::TeammateStatuses>()->teammates.clear();
        world().resource_mut<PendingJoin>()->raid = std::move(raid);
    }
    // A Snapshot message handled before the raid systems of the next frame.
    void snapshot(harrowfen_shared::RaidSnapshot s) {
        world().resource_mut<harrowfen_client::session::LatestSnapshot>()->snapshot = std::move(s);
    }
    // RaidEnded: the raid is removed and the summary requested.
    void end_raid() {
        world().remove_resource<harrowfen_client::session::ActiveRaid>();
        engine::app::request_state(world(), harrowfen_client::session::Screen::RaidSummary);
    }
    void run(int frames, engine::app::Nanos dt = frame_time) {
        for (int i = 0; i < frames; ++i) {
            frame(dt);
        }
    }
    // Every message the game has handed to the link since the last call.
    std::vector<harrowfen_shared::ClientMessage> sent() {
        std::vector<harrowfen_shared::ClientMessage> out;
        while (auto command = ends_.commands.try_pop()) {
            if (auto* send =
                    std::get_if<harrowfen_client::net::NetworkCommand::Send>(&command->value)) {
                out.push_back(send->message);
            }
        }
        return out;
    }
    template <class M>
    std::vector<M> sent_of() {
        std::vector<M> out;
        for (const auto& m : sent()) {
            if (const auto* wanted = std::get_if<M>(&m)) {
                out.push_back(*wanted);
            }
        }
        return out;
    }
    harrowfen_client::session::Screen screen() {
        return *engine::app::current_state<harrowfen_client::session::Screen>(world());
    }

private:
    static void fake_join(engine::app::SystemContext& ctx) {
        auto& pending = ctx.resource_mut<PendingJoin>()->raid;
        if (pending) {
            ctx.commands.insert_resource(std::move(*pending));
            pending.reset();
            engine::app::request_state(ctx.world, harrowfen_client::session::Screen::Raid);
        }
    }

    harrowfen_client::net::NetworkEnds ends_;
};

}  // namespace harrowfen_test
