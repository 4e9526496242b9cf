// The movement tuning's records, and what the tuning text library does with them: decoding a
// TOML document into the records and checking their values. Pure: no file access, no logging,
// so the build's check of the built-in text and the fuzz target use it alone.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace harrowfen_client::movement {

// Each record mirrors one table of the tuning file, keys in file order. Units: metres, m/s,
// seconds and degrees; "1/s" is a rate per second. The decoder applies no range checks, so any
// number the document gives arrives here as written (load_tuning_file adds the checks).
struct Body {
    float radius = 0;
    float standing_height = 0;
    float crouched_height = 0;
    float standing_eye_height = 0;
    float crouched_eye_height = 0;
    float step_height = 0;
    float max_walkable_slope_degrees = 0;
    friend bool operator==(const Body&, const Body&) = default;
};

struct Ground {
    float walk_speed = 0;
    float sprint_speed = 0;
    float crouch_speed = 0;
    float acceleration = 0;        // 1/s
    float friction = 0;            // 1/s
    float overspeed_friction = 0;  // 1/s
    float stop_speed = 0;
    friend bool operator==(const Ground&, const Ground&) = default;
};

struct Air {
    float gravity = 0;  // m/s²
    float air_speed_cap = 0;
    float air_acceleration = 0;        // 1/s
    float air_brake_deceleration = 0;  // m/s²
    float max_horizontal_speed = 0;
    friend bool operator==(const Air&, const Air&) = default;
};

struct Jump {
    float jump_speed = 0;
    float coyote_time = 0;
    float jump_buffer_time = 0;
    friend bool operator==(const Jump&, const Jump&) = default;
};

struct Slide {
    float min_start_speed = 0;
    float boost = 0;
    float boost_max_speed = 0;
    float boost_cooldown = 0;
    float deceleration = 0;  // m/s²
    float slope_gravity_scale = 0;
    float min_hill_degrees = 0;
    float fall_speed_transfer = 0;
    float max_fall_bonus = 0;
    float end_speed = 0;
    float turn_rate_degrees_per_second = 0;
    friend bool operator==(const Slide&, const Slide&) = default;
};

struct WallClimb {
    float climb_speed = 0;
    float duration = 0;
    float max_facing_angle_degrees = 0;
    float detect_distance = 0;
    float max_fall_speed_to_start = 0;
    float kick_off_speed = 0;
    float kick_off_up_speed = 0;
    friend bool operator==(const WallClimb&, const WallClimb&) = default;
};

struct Mantle {
    float min_ledge_height = 0;
    float max_ledge_height = 0;
    float base_duration = 0;
    float duration_per_metre = 0;  // s/m
    float exit_speed = 0;
    friend bool operator==(const Mantle&, const Mantle&) = default;
};

struct CameraFeel {
    float base_fov_degrees = 0;
    float fov_kick_degrees = 0;
    float fov_kick_full_speed = 0;
    float fov_smoothing = 0;  // 1/s
    float slide_roll_degrees = 0;
    float eye_height_smoothing = 0;  // 1/s
    float landing_dip_min_speed = 0;
    float landing_dip_per_speed = 0;  // m per m/s
    float landing_dip_max = 0;
    float landing_dip_recovery = 0;     // 1/s
    float mouse_degrees_per_pixel = 0;  // deg/px
    friend bool operator==(const CameraFeel&, const CameraFeel&) = default;
};

// Distances here are metres in view space.
struct Hands {
    float walk_bob_metres = 0;
    float sprint_pump_metres = 0;
    float arm_swings_per_metre = 0;      // 1/m
    float climb_reaches_per_second = 0;  // 1/s
    float mouse_sway_per_pixel = 0;      // m/px
    float max_mouse_sway = 0;
    float landing_kick = 0;  // factor
    friend bool operator==(const Hands&, const Hands&) = default;
};

// The 63 values in force. Always copied and replaced whole, never updated one value at a time.
struct MovementTuning {
    Body body;
    Ground ground;
    Air air;
    Jump jump;
    Slide slide;
    WallClimb wall_climb;
    Mantle mantle;
    CameraFeel camera;
    Hands hands;
    friend bool operator==(const MovementTuning&, const MovementTuning&) = default;
};

// The outcome of decoding a tuning document: all 63 values, or one message and nothing else.
class [[nodiscard]] TuningResult {
public:
    static TuningResult success(const MovementTuning& tuning) { return TuningResult{tuning}; }
    static TuningResult failure(std::string message) { return TuningResult{std::move(message)}; }

    bool ok() const { return std::holds_alternative<MovementTuning>(value_); }
    // Asking for the side that is not there is a programming error (std::bad_variant_access).
    const MovementTuning& tuning() const { return std::get<MovementTuning>(value_); }
    const std::string& error() const { return std::get<std::string>(value_); }

private:
    explicit TuningResult(std::variant<MovementTuning, std::string> value)
        : value_(std::move(value)) {}
    std::variant<MovementTuning, std::string> value_;
};

// Decodes a whole tuning document (UTF-8). Every table and key must be present, spelled exactly;
// a table may also be an array of its values in file order. Never logs, never throws; the first
// fault met (keys are walked in byte order) is the one reported.
TuningResult parse_tuning_text(std::string_view text);

// Names the first value the movement cannot live with ("`body.radius` must be above 0, found
// -0.35"), or nothing when every value is usable: all finite; radius and heights positive;
// crouched height not above standing; walkable slope and field of view within their open ranges;
// no negative duration or rate; a look sensitivity with which no mouse motion can turn the view
// by an infinite angle.
std::optional<std::string> check_tuning(const MovementTuning& tuning);

}  // namespace harrowfen_client::movement
