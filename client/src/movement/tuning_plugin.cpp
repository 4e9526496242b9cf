/*
 * Runs the same load twice over: once while the app is built, then again on an F5 press, with the
 * TuningSource resource carrying the path from the first to the second.
 */
#include "tuning_plugin.hpp"

#include <fmt/format.h>

#include "engine/log/log.hpp"
#include "engine/window/input.hpp"
#include "movement/tuning.hpp"

namespace harrowfen_client::movement {

void reload_tuning_on_f5(engine::app::SystemContext& ctx) {
    if (!ctx.required_resource<engine::window::ButtonInput<engine::window::Key>>().just_pressed(
            engine::window::Key::F5)) {
        return;
    }
    auto& source = ctx.required_resource_mut<TuningSource>();
    auto& tuning = ctx.required_resource_mut<MovementTuning>();
    const std::string status = load_tuning_file(source.path, tuning);
    source.status = fmt::format("{} at {:.0f}s", status, ctx.time().elapsed_secs());
    static const auto log = engine::log::logger(tuning_log_target);
    log->info("{}", source.status);
}

void TuningPlugin::build(engine::app::App& app) const {
    // The load works on a full set of built-in values held locally. Both resources go in before
    // the system is added, because the reload requires them.
    MovementTuning working = built_in_tuning();
    std::string status = load_tuning_file(path, working);
    app.insert_resource(working);
    app.insert_resource(TuningSource{path, std::move(status)});
    app.add_systems(engine::app::Stage::Update,
                    engine::app::system(reload_tuning_on_f5, "reload_tuning_on_f5"));
}

}  // namespace harrowfen_client::movement
