// Frame-time diagnostics for --log-fps: frames per second, frame time and frame count, each
// with a smoothed value and the mean over the last 120 frames, logged once per second.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

#include "engine/app/app.hpp"

namespace harrowfen_client {

struct FrameTimeDiagnostics {
    static constexpr std::size_t history_length = 120;
    static constexpr double smoothing = 2.0 / 121.0;

    std::deque<double> frame_times_ms;  // newest last, at most history_length
    double smoothed_frame_time_ms = 0.0;
    double smoothed_fps = 0.0;
    std::uint64_t frame_count = 0;
    engine::app::Nanos since_log = 0;

    void record(double frame_time_ms);

    // The logged line: the smoothed values, then in "avg" the means over the history, as
    // "fps X (avg Y)  frame_time X ms (avg Y ms)  frame_count N". Needs one recorded frame.
    std::string log_line() const;
};

// Adds the diagnostics resource and the per-frame system that records and logs them.
struct FrameTimeDiagnosticsPlugin {
    void build(engine::app::App& app) const;
};

}  // namespace harrowfen_client
