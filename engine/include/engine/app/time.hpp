// Frame clock, fixed-step clock and one-shot timers. Time is held in integer nanoseconds so
// that step counts are exact (120 Hz is 8,333,333 ns; a 16,666,666 ns frame gives two steps).
#pragma once

#include <cstdint>
#include <string>
#include <variant>

namespace engine::app {

using Nanos = std::int64_t;

inline constexpr Nanos nanos_per_second = 1'000'000'000;
// A frame longer than this counts as this long, so a stall cannot cause a catch-up spiral.
inline constexpr Nanos max_frame_delta = 250'000'000;

// The clock systems read. In the fixed-step stage it reads the fixed step: delta is the step
// and elapsed the fixed clock's elapsed time.
struct Time {
    Nanos delta = 0;
    Nanos elapsed = 0;

    [[nodiscard]] float delta_secs() const { return static_cast<float>(delta) / 1e9f; }
    [[nodiscard]] double elapsed_secs() const { return static_cast<double>(elapsed) / 1e9; }
};

struct FixedTime {
    Nanos step = nanos_per_second / 64;  // at least 1 ns; set through App::set_fixed_rate
    // Time accumulated toward the next step after this frame's steps, in [0, step).
    Nanos overstep = 0;
    Nanos elapsed = 0;

    [[nodiscard]] float overstep_fraction() const {
        return static_cast<float>(static_cast<double>(overstep) / static_cast<double>(step));
    }
};

// A one-shot timer: finished once elapsed >= duration, and it stops there. A zero-length timer
// is finished from the start.
struct Timer {
    Nanos duration = 0;
    Nanos elapsed = 0;

    void tick(Nanos delta) { elapsed = delta >= duration - elapsed ? duration : elapsed + delta; }
    [[nodiscard]] bool finished() const { return elapsed >= duration; }
};

// Float seconds to nanoseconds, rounded to the nearest nanosecond. Negative values, NaN and
// infinities are errors with these exact texts; finite values beyond the 64-bit nanosecond
// range (about 292 years) up to 2^64 seconds saturate.
struct DurationError {
    std::string message;
};
std::variant<Nanos, DurationError> duration_from_secs(double seconds);
inline constexpr const char* duration_negative_text =
    "cannot convert float seconds to Duration: value is negative";
inline constexpr const char* duration_too_big_text =
    "cannot convert float seconds to Duration: value is either too big or NaN";

}  // namespace engine::app
