#include "engine/log/log.hpp"

#include <mutex>
#include <string>

#include <spdlog/cfg/env.h>
#include <spdlog/sinks/stdout_color_sinks.h>

namespace engine::log {

namespace {
std::once_flag init_once;
std::mutex create_mutex;
}  // namespace

void init() {
    std::call_once(init_once, [] {
        spdlog::set_pattern("%Y-%m-%dT%H:%M:%S.%eZ %^%l%$ %n: %v", spdlog::pattern_time_type::utc);
        spdlog::cfg::load_env_levels();
    });
}

void flush_all() {
    spdlog::apply_all([](const std::shared_ptr<spdlog::logger>& each) { each->flush(); });
}

std::shared_ptr<spdlog::logger> logger(std::string_view target) {
    init();
    const std::string name(target);
    std::lock_guard lock(create_mutex);
    if (auto existing = spdlog::get(name)) {
        return existing;
    }
    // The sink is created per logger; loggers made after load_env_levels still get the
    // level SPDLOG_LEVEL named for them, because spdlog applies its stored levels on register.
    auto made = spdlog::stderr_color_mt(name);
    return made;
}

}  // namespace engine::log
