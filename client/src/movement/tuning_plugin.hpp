// Puts the movement tuning into the running client: built-in values, the file read over them at
// start-up, and a reload on F5.
#pragma once

#include <string>

#include "engine/app/app.hpp"

namespace harrowfen_client::movement {

// The tuning file's path as the command line named it, and the outcome of the last load.
struct TuningSource {
    std::string path;
    std::string status;
};

// Per-frame system: reads the file again when F5 was just pressed and shows "{status} at {N}s".
void reload_tuning_on_f5(engine::app::SystemContext& ctx);

struct TuningPlugin {
    std::string path;
    void build(engine::app::App& app) const;
};

}  // namespace harrowfen_client::movement
