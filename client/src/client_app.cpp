/*
 * Assembles the client and carries it from the command line to an exit status. run_client turns
 * the arguments into a plan, hands that plan and an empty App to build_client, and returns what
 * the App's run gives back. build_client installs the framework's plugins before the client's own,
 * then adds shared resources and start-up systems, with the optional features following the launch
 * options. end_process is a separate way out, which flushes output and skips destructors.
 */
#include "client_app.hpp"

#include <cstdio>
#include <cstdlib>

#include "cameras.hpp"
#include "diagnostics.hpp"
#include "engine/collision/physics.hpp"
#include "engine/log/log.hpp"
#include "engine/render/camera.hpp"
#include "engine/render/render_plugin.hpp"
#include "engine/ui/ui_plugin.hpp"
#include "engine/window/window.hpp"
#include "menus/menus.hpp"
#include "movement/movement_plugin.hpp"
#include "net/network_plugin.hpp"
#include "palette.hpp"
#include "playground.hpp"
#include "raid/raid.hpp"
#include "screenshots.hpp"
#include "session.hpp"
#include "session_events.hpp"
#include "ui.hpp"

#if defined(__SANITIZE_ADDRESS__)
// GCC defines __SANITIZE_ADDRESS__, while Clang answers through __has_feature. That query sits in
// a nested #if because a preprocessor without __has_feature could not parse the call.
#define HARROWFEN_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HARROWFEN_LEAK_CHECK 1
#endif
#endif
#if HARROWFEN_LEAK_CHECK
#include <sanitizer/lsan_interface.h>
#endif

namespace harrowfen_client {

using engine::app::App;
using engine::app::Stage;
using session::Screen;

namespace {
constexpr float default_screenshot_interval = 1.0f;
}  // namespace

void start_offline_playground(engine::app::SystemContext& ctx) {
    engine::app::request_state(ctx.world, Screen::Playground);
}

void build_client(App& app, const StartupPlan& plan, Display display) {
    const LaunchOptions& o = plan.options;

    if (display == Display::Window) {
        app.add_plugin(engine::window::WindowPlugin{.title = window_title});
    } else {
        app.add_plugin(engine::window::HeadlessWindowPlugin{.title = window_title});
    }
    app.add_plugin(engine::render::RenderPlugin{});
    app.add_plugin(engine::ui::UiToolkitPlugin{});
    app.add_plugin(engine::collision::PhysicsPlugin{});

    app.add_plugin(net::NetworkPlugin{o.server.value_or(default_server_url)});
    app.add_plugin(session::SessionPlugin{});
    app.add_plugin(session::SessionEventsPlugin{});
    app.add_plugin(ui::UiPlugin{});
    app.add_plugin(menus::MenusPlugin{});
    app.add_plugin(raid::RaidPlugin{});
    app.add_plugin(movement::MovementPlugin{o.movement_tuning.value_or(default_tuning_path)});
    app.add_plugin(playground::PlaygroundPlugin{});

    // The same palette colour as the camera's distance fog, so far geometry fades into the
    // background without a visible edge.
    app.insert_resource(engine::render::ClearColor{palette::background()});
    app.insert_resource(
        engine::render::AmbientLight{palette::ambient(), palette::ambient_brightness});
    app.insert_resource(session::Session{.name = o.name.value_or("")});
    app.add_systems(Stage::Startup, engine::app::system(cameras::spawn_cameras, "spawn_cameras"));

    if (o.quick) {
        app.insert_resource(session::QuickRaid{*o.quick});
        app.add_systems(Stage::Startup,
                        engine::app::system(quick_start_login, "quick_start_login"));
    }
    if (o.offline_playground) {
        app.add_systems(Stage::Startup,
                        engine::app::system(start_offline_playground, "start_offline_playground"));
    }
    if (o.log_fps) {
        app.add_plugin(FrameTimeDiagnosticsPlugin{});
    }
    // The plan and the system that works from it are added together. Delay, count and interval are
    // read only when a screenshot path is given; left out, they mean no delay, one picture and a
    // one-second interval.
    if (o.screenshot) {
        app.insert_resource(
            ScreenshotPlan{.path = *o.screenshot,
                           .timer = engine::app::Timer{plan.screenshot_delay.value_or(0)},
                           .count = o.screenshot_count.value_or(1),
                           .interval = o.screenshot_interval.value_or(default_screenshot_interval),
                           .taken = 0});
        app.add_systems(Stage::Update,
                        engine::app::system(capture_screenshots, "capture_screenshots"));
    }
}

// _Exit runs no exit handlers and need not flush C streams, so both flushes come first. The leak
// check also has to precede it, and ends the process itself with its own status if it finds leaks.
void end_process(int status) {
    engine::log::flush_all();
    std::fflush(nullptr);
#if HARROWFEN_LEAK_CHECK
    __lsan_do_leak_check();
#endif
    std::_Exit(status);
}

int run_client(std::span<const std::string> args) {
    auto planned = plan_startup(args);
    if (const auto* error = std::get_if<LaunchError>(&planned)) {
        std::fprintf(stderr, "%s\n", error->message.c_str());
        return launch_error_status;
    }
    // The inner scope destroys the App, and everything it owns, before the status reaches the
    // caller. A caller that goes on to end_process therefore skips none of that clean-up.
    int status = 0;
    {
        App app;
        build_client(app, std::get<StartupPlan>(planned), Display::Window);
        status = app.run();
    }
    return status;
}

}  // namespace harrowfen_client
