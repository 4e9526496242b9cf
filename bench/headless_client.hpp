// The whole client as the program builds it from `args`, without a window or GPU, after its
// first frame (of zero length), for the benchmarks that run it frame by frame.
#pragma once

#include <string>
#include <variant>
#include <vector>

#include "client_app.hpp"

namespace bench {

inline void build_headless_client(engine::app::App& app, const std::vector<std::string>& args) {
    auto plan = harrowfen_client::plan_startup(args);
    harrowfen_client::build_client(app, std::get<harrowfen_client::StartupPlan>(plan),
                                   harrowfen_client::Display::Headless);
    app.update(0);
}

}  // namespace bench
