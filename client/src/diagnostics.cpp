/*
 * Measures frame times and logs a summary about once a second. The plugin's PostUpdate system
 * passes each frame's duration to record, which updates a bounded history and two smoothed
 * figures, and log_line formats both. All state lives in one FrameTimeDiagnostics resource.
 */
#include "diagnostics.hpp"

#include <fmt/format.h>

#include <numeric>

#include "engine/log/log.hpp"

namespace harrowfen_client {

void FrameTimeDiagnostics::record(double frame_time_ms) {
    ++frame_count;
    frame_times_ms.push_back(frame_time_ms);
    if (frame_times_ms.size() > history_length) {
        frame_times_ms.pop_front();
    }
    const double fps = frame_time_ms > 0.0 ? 1000.0 / frame_time_ms : 0.0;
    // The first sample seeds the averages; starting from zero would make them climb slowly towards
    // the real values.
    if (frame_count == 1) {
        smoothed_frame_time_ms = frame_time_ms;
        smoothed_fps = fps;
    } else {
        smoothed_frame_time_ms += smoothing * (frame_time_ms - smoothed_frame_time_ms);
        smoothed_fps += smoothing * (fps - smoothed_fps);
    }
}

// Needs at least one recorded frame, since it divides by the history's size. The average rate
// comes from the average time: frames of 10 and 30 ms average 20 ms, so 50 fps, not the 66.7 that
// averaging their rates would give.
std::string FrameTimeDiagnostics::log_line() const {
    const double average_ms = std::accumulate(frame_times_ms.begin(), frame_times_ms.end(), 0.0) /
                              static_cast<double>(frame_times_ms.size());
    const double average_fps = average_ms > 0.0 ? 1000.0 / average_ms : 0.0;
    return fmt::format(
        "fps {:.2f} (avg {:.2f})  frame_time {:.3f} ms (avg {:.3f} ms)  frame_count {}",
        smoothed_fps, average_fps, smoothed_frame_time_ms, average_ms, frame_count);
}

void FrameTimeDiagnosticsPlugin::build(engine::app::App& app) const {
    app.insert_resource(FrameTimeDiagnostics{});
    app.add_systems(engine::app::Stage::PostUpdate, [](engine::app::SystemContext& ctx) {
        auto& d = ctx.required_resource_mut<FrameTimeDiagnostics>();
        const engine::app::Time& time = ctx.time();
        if (time.delta <= 0) {
            return;  // the first frame has no duration
        }
        d.record(static_cast<double>(time.delta) / 1e6);
        d.since_log += time.delta;
        if (d.since_log < engine::app::nanos_per_second) {
            return;
        }
        // Any excess over a second is dropped, so with 400 ms frames a line appears every 1200 ms.
        d.since_log = 0;
        static const auto log = engine::log::logger("harrowfen_client::diagnostics");
        log->info("{}", d.log_line());
    });
}

}  // namespace harrowfen_client
