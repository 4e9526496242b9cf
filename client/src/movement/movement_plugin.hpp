// MovementPlugin: the tuning, the 120 Hz fixed step of the body and the per-frame view systems.
#pragma once

#include <string>

#include "engine/app/app.hpp"
#include "movement/controller.hpp"  // PendingPresses, which the plugin installs

namespace harrowfen_client::movement {

inline constexpr double fixed_steps_per_second = 120.0;

struct MovementPlugin {
    std::string tuning_path;
    void build(engine::app::App& app) const;
};

}  // namespace harrowfen_client::movement
