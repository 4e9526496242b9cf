/*
 * Gives the client tests scratch directories on disk, altered copies of the built-in tuning text,
 * and a full client application without a display. A headless client is built from command-line
 * arguments and has run one zero-length frame when its constructor returns. The variant with a
 * fake link puts its own bridge in place before that frame, so the test holds the other ends from
 * the start.
 */
#include "support.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <variant>

#include "client_app.hpp"
#include "movement/tuning.hpp"

namespace harrowfen_test {

namespace fs = std::filesystem;

ScratchDir::ScratchDir(std::string_view name)
    : path_(fs::temp_directory_path() /
            ("harrowfen_test_" + std::to_string(::getpid()) + "_" + std::string(name))) {
    // The process id keeps parallel runs apart, but a failed test leaves its directory behind, so
    // one with the same name may exist.
    fs::remove_all(path_);
    fs::create_directories(path_);
}

ScratchDir::~ScratchDir() {
    if (!::testing::Test::HasFailure()) {
        // The error_code overload is used so that a failed removal does not throw out of the
        // destructor.
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
}

std::string ScratchDir::write(std::string_view file, std::string_view contents) const {
    const fs::path path = path_ / file;
    // The temporary stream is closed at the end of this statement, so the contents are written out
    // before the path is returned.
    std::ofstream(path, std::ios::binary) << contents;
    return path.string();
}

std::string edited_tuning(
    std::initializer_list<std::pair<std::string_view, std::string_view>> changes) {
    std::string text(harrowfen_client::movement::BUILT_IN_TUNING_TEXT);
    // Changes apply in order, each to the first match in the text as already edited.
    for (const auto& [from, to] : changes) {
        const auto at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos) {
            text.replace(at, from.size(), to);
        }
    }
    return text;
}

namespace {
void build_headless(engine::app::App& app, const std::vector<std::string>& args) {
    harrowfen_client::build_client(
        app, std::get<harrowfen_client::StartupPlan>(harrowfen_client::plan_startup(args)),
        harrowfen_client::Display::Headless);
}
}  // namespace

HeadlessClient::HeadlessClient(const std::vector<std::string>& args) {
    build_headless(app, args);
    app.update(0);
}

HeadlessClient::HeadlessClient(const std::vector<std::string>& args, FakeLink) {
    namespace net = harrowfen_client::net;
    build_headless(app, args);
    auto [bridge, ends] = net::make_bridge();
    link.emplace(std::move(ends));
    // A bridge already there belongs to a real network thread, which ends once it is replaced.
    const bool polled = app.world().has_resource<engine::app::Messages<net::NetworkEvent>>();
    // Must come before the first update, or that frame would run on the previous bridge.
    app.insert_resource(std::move(bridge));
    if (!polled) {
        app.add_message<net::NetworkEvent>();
        app.add_systems(engine::app::Stage::PreUpdate,
                        engine::app::system(net::poll_network, "poll_network"));
    }
    app.update(0);
}

void HeadlessClient::input(engine::window::InputEvent event) {
    app.world().resource_mut<engine::window::InputEvents>()->push(std::move(event));
}

}  // namespace harrowfen_test
