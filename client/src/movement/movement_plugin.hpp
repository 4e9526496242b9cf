// MovementPlugin: the tuning, the 120 Hz fixed step of the body and the per-frame view systems.
#pragma once

#include <string>

#include "engine/app/app.hpp"

namespace harrowfen_client::movement {

inline constexpr double fixed_steps_per_second = 120.0;

// Carries a jump press from the per-frame update into the next fixed step, which takes it.
struct PendingPresses {
    bool jump = false;
};

struct MovementPlugin {
    std::string tuning_path;
    void build(engine::app::App& app) const;
};

}  // namespace harrowfen_client::movement
