// The whole client built headless for the tests of its modules, optionally with a fake server
// link.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/app/app.hpp"
#include "engine/window/input.hpp"
#include "net/bridge.hpp"
#include "support.hpp"

namespace harrowfen_test {

// Asks HeadlessClient for a fake server link: a bridge of its own, put in before the first frame
// in place of any other, whose network-side ends the test holds.
struct FakeLink {};

// The whole client as the program builds it from `args` (which must pass the start-up checks),
// without a window or GPU, after its first frame, of zero length.
struct HeadlessClient {
    engine::app::App app;
    // With FakeLink: push events into `link->events`, read the sent commands from
    // `link->commands`.
    std::optional<harrowfen_client::net::NetworkEnds> link;

    explicit HeadlessClient(const std::vector<std::string>& args);
    HeadlessClient(const std::vector<std::string>& args, FakeLink);
    engine::ecs::World& world() { return app.world(); }
    void frame(engine::app::Nanos dt = frame_time) { app.update(dt); }
    // Queued for the next frame, as the window would.
    void input(engine::window::InputEvent event);
};

}  // namespace harrowfen_test
