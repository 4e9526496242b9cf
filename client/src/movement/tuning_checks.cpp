// The checks a decoded tuning must pass before the movement uses it: values the decoder takes
// as written but the body, camera or hands cannot live with.
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "movement/tuning_decode.hpp"
#include "movement/tuning_schema.hpp"

namespace harrowfen_client::movement {

namespace {

using Error = std::optional<std::string>;

// Gives the shortest decimal digits that read back as the same float, so a message shows a value
// such as 0.1 without rounding noise. Values that are not finite come out as inf or nan, which
// first_non_finite relies on for its message.
std::string number_text(float value) {
    std::array<char, 64> buffer{};
    const auto written = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    return std::string(buffer.data(), written.ptr);
}

// "`body.radius`"
template <class Record>
std::string key_text(float Record::*member) {
    // The member pointer alone picks both table and key, so a message takes its names from the
    // schema and not from a second spelling here.
    const schema::Key key = schema::key_of(member);
    return fmt::format("`{}.{}`", key.table, key.key);
}

std::string key_text(const schema::Key& key) {
    return fmt::format("`{}.{}`", key.table, key.key);
}

// Walks the whole schema, so a key added there is covered without a change here. The walk is not
// cut short at a fault; the test of `error` keeps the first one in schema order.
Error first_non_finite(const MovementTuning& tuning) {
    Error error;
    schema::for_each_table([&](const auto& table, std::size_t) {
        for (const auto& field : table.fields) {
            // Two member pointers in turn: the first picks the record inside the tuning, the
            // second the float inside that record.
            const float value = tuning.*(table.record).*(field.member);
            if (!error && !std::isfinite(value)) {
                error = fmt::format("{} must be a finite number, found {}",
                                    key_text({table.name, field.key}), number_text(value));
            }
        }
    });
    return error;
}

// Mouse look turns by sensitivity × π/180 × pixels. Up to this sensitivity (a round figure just
// below the exact bound) the widest motion one mouse event can carry, 2^31 pixels, still turns
// the view by a finite angle.
constexpr float max_mouse_degrees_per_pixel = 9e30f;
// Worked in double, since the product could overflow a float: 9e30 × π/180 × 2^31 is about
// 3.37e38, just under the float maximum of about 3.40e38.
static_assert(double{max_mouse_degrees_per_pixel} * std::numbers::pi / 180.0 * 2147483648.0 <
              std::numeric_limits<float>::max());

// Both ends of the two angle ranges are excluded: 0 and 90 fail below_90, 0 and 180 fail
// below_180.
enum class Rule { positive, not_negative, below_90, below_180 };

struct Check {
    std::string name;
    float value;
    Rule rule;
};

// The value of one key with its name as messages show it.
template <class Record>
Check check(const MovementTuning& tuning, float Record::*member, Rule rule) {
    // Name and value come from the same member pointer, so a message cannot pair one key with
    // another's value.
    const auto& table = schema::table_of<Record>();
    return {key_text(member), tuning.*(table.record).*member, rule};
}

Error broken_rule(const Check& check) {
    const std::string value = number_text(check.value);
    switch (check.rule) {
        case Rule::positive:
            if (!(check.value > 0)) {
                return fmt::format("{} must be above 0, found {}", check.name, value);
            }
            break;
        case Rule::not_negative:
            // Zero passes. A NaN would pass too, as it compares false, so this rule depends on
            // first_non_finite having run.
            if (check.value < 0) {
                return fmt::format("{} must not be negative, found {}", check.name, value);
            }
            break;
        case Rule::below_90:
            if (!(check.value > 0 && check.value < 90)) {
                return fmt::format("{} must be above 0 and below 90, found {}", check.name, value);
            }
            break;
        case Rule::below_180:
            if (!(check.value > 0 && check.value < 180)) {
                return fmt::format("{} must be above 0 and below 180, found {}", check.name, value);
            }
            break;
    }
    return std::nullopt;
}

}  // namespace

// Returns the first problem found, or nullopt when the tuning may be used. It changes nothing, so
// load_tuning_file can keep its previous tuning on a fault.
std::optional<std::string> check_tuning(const MovementTuning& tuning) {
    if (auto error = first_non_finite(tuning)) {
        return error;
    }
    const auto& t = tuning;
    // Array order is report order. The field of view needs both entries: a base of 100 passes
    // alone, but with a kick of 90 the sum of 190 is refused. With both ends inside the range,
    // every angle between them is too.
    const std::array checks{
        check(t, &Body::radius, Rule::positive),
        check(t, &Body::standing_height, Rule::positive),
        check(t, &Body::crouched_height, Rule::positive),
        check(t, &Body::max_walkable_slope_degrees, Rule::below_90),
        check(t, &Ground::acceleration, Rule::not_negative),
        check(t, &Ground::friction, Rule::not_negative),
        check(t, &Ground::overspeed_friction, Rule::not_negative),
        check(t, &Air::air_acceleration, Rule::not_negative),
        check(t, &Air::air_brake_deceleration, Rule::not_negative),
        check(t, &Jump::coyote_time, Rule::not_negative),
        check(t, &Jump::jump_buffer_time, Rule::not_negative),
        check(t, &Slide::boost_cooldown, Rule::not_negative),
        check(t, &Slide::deceleration, Rule::not_negative),
        check(t, &Slide::turn_rate_degrees_per_second, Rule::not_negative),
        check(t, &WallClimb::duration, Rule::not_negative),
        check(t, &Mantle::base_duration, Rule::not_negative),
        check(t, &Mantle::duration_per_metre, Rule::not_negative),
        check(t, &CameraFeel::base_fov_degrees, Rule::below_180),
        // The field of view moves between these two with speed.
        Check{fmt::format("{} + {}", key_text(&CameraFeel::base_fov_degrees),
                          key_text(&CameraFeel::fov_kick_degrees)),
              t.camera.base_fov_degrees + t.camera.fov_kick_degrees, Rule::below_180},
        check(t, &CameraFeel::fov_smoothing, Rule::not_negative),
        check(t, &CameraFeel::eye_height_smoothing, Rule::not_negative),
        check(t, &CameraFeel::landing_dip_recovery, Rule::not_negative),
        check(t, &Hands::climb_reaches_per_second, Rule::not_negative),
    };
    for (const Check& c : checks) {
        if (auto error = broken_rule(c)) {
            return error;
        }
    }
    // The limit is on the magnitude, so zero and negative sensitivities pass; a negative one
    // reverses the turn.
    if (!(std::fabs(t.camera.mouse_degrees_per_pixel) <= max_mouse_degrees_per_pixel)) {
        const std::string limit = number_text(max_mouse_degrees_per_pixel);
        return fmt::format("{} must be between -{} and {}, found {}",
                           key_text(&CameraFeel::mouse_degrees_per_pixel), limit, limit,
                           number_text(t.camera.mouse_degrees_per_pixel));
    }
    // Equal heights are allowed. Both are known to be positive by now, so what passes satisfies 0
    // < crouched <= standing.
    if (t.body.crouched_height > t.body.standing_height) {
        return fmt::format("{} must not be above {} ({}), found {}",
                           key_text(&Body::crouched_height), key_text(&Body::standing_height),
                           number_text(t.body.standing_height),
                           number_text(t.body.crouched_height));
    }
    return std::nullopt;
}

}  // namespace harrowfen_client::movement
