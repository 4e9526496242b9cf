// Movement tuning: the file's schema, its decoder with exact messages, the checks and the loader.
#include "movement/tuning.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <system_error>
#include <tuple>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>
#include <toml++/toml.h>

#include "engine/log/log.hpp"
#include "harrowfen/utf8.hpp"

static_assert(TOML_EXCEPTIONS, "the decoder reads syntax errors from toml::parse_error");

extern "C" const unsigned char movement_toml_begin[];
extern "C" const unsigned char movement_toml_end[];

namespace harrowfen_client::movement {

namespace {

// Straight from the linked bytes, so that it is usable before static initialisation is done.
std::string_view embedded_tuning_text() {
    return {reinterpret_cast<const char*>(movement_toml_begin),
            static_cast<std::size_t>(movement_toml_end - movement_toml_begin)};
}

}  // namespace

const std::string_view BUILT_IN_TUNING_TEXT = embedded_tuning_text();

namespace {

constexpr std::string_view log_target = "harrowfen_client::movement::tuning";

template <class Record>
struct Field {
    std::string_view key;
    float Record::*member;
};

// One table of the file: its name, the record's name in messages and the keys in file order.
template <class Record, std::size_t N>
struct Table {
    std::string_view name;
    std::string_view type;
    Record MovementTuning::*record;
    std::array<Field<Record>, N> fields;
};

const auto tables = std::tuple{
    Table<Body, 7>{"body",
                   "Body",
                   &MovementTuning::body,
                   {{{"radius", &Body::radius},
                     {"standing_height", &Body::standing_height},
                     {"crouched_height", &Body::crouched_height},
                     {"standing_eye_height", &Body::standing_eye_height},
                     {"crouched_eye_height", &Body::crouched_eye_height},
                     {"step_height", &Body::step_height},
                     {"max_walkable_slope_degrees", &Body::max_walkable_slope_degrees}}}},
    Table<Ground, 7>{"ground",
                     "Ground",
                     &MovementTuning::ground,
                     {{{"walk_speed", &Ground::walk_speed},
                       {"sprint_speed", &Ground::sprint_speed},
                       {"crouch_speed", &Ground::crouch_speed},
                       {"acceleration", &Ground::acceleration},
                       {"friction", &Ground::friction},
                       {"overspeed_friction", &Ground::overspeed_friction},
                       {"stop_speed", &Ground::stop_speed}}}},
    Table<Air, 5>{"air",
                  "Air",
                  &MovementTuning::air,
                  {{{"gravity", &Air::gravity},
                    {"air_speed_cap", &Air::air_speed_cap},
                    {"air_acceleration", &Air::air_acceleration},
                    {"air_brake_deceleration", &Air::air_brake_deceleration},
                    {"max_horizontal_speed", &Air::max_horizontal_speed}}}},
    Table<Jump, 3>{"jump",
                   "Jump",
                   &MovementTuning::jump,
                   {{{"jump_speed", &Jump::jump_speed},
                     {"coyote_time", &Jump::coyote_time},
                     {"jump_buffer_time", &Jump::jump_buffer_time}}}},
    Table<Slide, 11>{"slide",
                     "Slide",
                     &MovementTuning::slide,
                     {{{"min_start_speed", &Slide::min_start_speed},
                       {"boost", &Slide::boost},
                       {"boost_max_speed", &Slide::boost_max_speed},
                       {"boost_cooldown", &Slide::boost_cooldown},
                       {"deceleration", &Slide::deceleration},
                       {"slope_gravity_scale", &Slide::slope_gravity_scale},
                       {"min_hill_degrees", &Slide::min_hill_degrees},
                       {"fall_speed_transfer", &Slide::fall_speed_transfer},
                       {"max_fall_bonus", &Slide::max_fall_bonus},
                       {"end_speed", &Slide::end_speed},
                       {"turn_rate_degrees_per_second", &Slide::turn_rate_degrees_per_second}}}},
    Table<WallClimb, 7>{"wall_climb",
                        "WallClimb",
                        &MovementTuning::wall_climb,
                        {{{"climb_speed", &WallClimb::climb_speed},
                          {"duration", &WallClimb::duration},
                          {"max_facing_angle_degrees", &WallClimb::max_facing_angle_degrees},
                          {"detect_distance", &WallClimb::detect_distance},
                          {"max_fall_speed_to_start", &WallClimb::max_fall_speed_to_start},
                          {"kick_off_speed", &WallClimb::kick_off_speed},
                          {"kick_off_up_speed", &WallClimb::kick_off_up_speed}}}},
    Table<Mantle, 5>{"mantle",
                     "Mantle",
                     &MovementTuning::mantle,
                     {{{"min_ledge_height", &Mantle::min_ledge_height},
                       {"max_ledge_height", &Mantle::max_ledge_height},
                       {"base_duration", &Mantle::base_duration},
                       {"duration_per_metre", &Mantle::duration_per_metre},
                       {"exit_speed", &Mantle::exit_speed}}}},
    Table<CameraFeel, 11>{"camera",
                          "CameraFeel",
                          &MovementTuning::camera,
                          {{{"base_fov_degrees", &CameraFeel::base_fov_degrees},
                            {"fov_kick_degrees", &CameraFeel::fov_kick_degrees},
                            {"fov_kick_full_speed", &CameraFeel::fov_kick_full_speed},
                            {"fov_smoothing", &CameraFeel::fov_smoothing},
                            {"slide_roll_degrees", &CameraFeel::slide_roll_degrees},
                            {"eye_height_smoothing", &CameraFeel::eye_height_smoothing},
                            {"landing_dip_min_speed", &CameraFeel::landing_dip_min_speed},
                            {"landing_dip_per_speed", &CameraFeel::landing_dip_per_speed},
                            {"landing_dip_max", &CameraFeel::landing_dip_max},
                            {"landing_dip_recovery", &CameraFeel::landing_dip_recovery},
                            {"mouse_degrees_per_pixel", &CameraFeel::mouse_degrees_per_pixel}}}},
    Table<Hands, 7>{"hands",
                    "Hands",
                    &MovementTuning::hands,
                    {{{"walk_bob_metres", &Hands::walk_bob_metres},
                      {"sprint_pump_metres", &Hands::sprint_pump_metres},
                      {"arm_swings_per_metre", &Hands::arm_swings_per_metre},
                      {"climb_reaches_per_second", &Hands::climb_reaches_per_second},
                      {"mouse_sway_per_pixel", &Hands::mouse_sway_per_pixel},
                      {"max_mouse_sway", &Hands::max_mouse_sway},
                      {"landing_kick", &Hands::landing_kick}}}},
};

constexpr std::size_t table_count = std::tuple_size_v<decltype(tables)>;

// Calls f(table, index) for every table in file order.
template <class F>
void for_each_table(F&& f) {
    std::apply(
        [&](const auto&... table) {
            std::size_t index = 0;
            (f(table, index++), ...);
        },
        tables);
}

using Error = std::optional<std::string>;

std::string backquoted(std::string_view name) {
    return fmt::format("`{}`", name);
}

// "one of `a`, `b`, `c`"
template <class Names>
std::string one_of(const Names& names) {
    std::string list = "one of ";
    bool first = true;
    for (std::string_view name : names) {
        if (!first) {
            list += ", ";
        }
        first = false;
        list += backquoted(name);
    }
    return list;
}

std::string unknown_field(std::string_view found, const std::string& expected) {
    return fmt::format("unknown field `{}`, expected {}", found, expected);
}

std::string missing_field(std::string_view name) {
    return fmt::format("missing field `{}`", name);
}

// A float as the document's reader would show it back: the shortest digits that read back
// as the same value, never in exponent form, and always with a decimal point.
std::string float_text(double value) {
    if (std::isnan(value)) {
        return "nan";
    }
    if (std::isinf(value)) {
        return value > 0 ? "inf" : "-inf";
    }
    std::array<char, 400> buffer{};
    const auto written = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                       std::chars_format::fixed);
    std::string text(buffer.data(), written.ptr);
    if (text.find('.') == std::string::npos) {
        text += ".0";
    }
    return text;
}

// The string in double quotes with quotes, backslashes and control characters escaped.
std::string quoted(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\0':
                out += "\\0";
                break;
            default: {
                const auto byte = static_cast<unsigned char>(c);
                if (byte < 0x20 || byte == 0x7f) {
                    out += fmt::format("\\u{{{:x}}}", byte);
                } else {
                    out += c;
                }
            }
        }
    }
    out += '"';
    return out;
}

bool is_date_time(const toml::node& node) {
    return node.is_date() || node.is_time() || node.is_date_time();
}

// What was found where something else was expected, for "invalid type: {}, expected {}".
std::string found_text(const toml::node& node) {
    if (const auto* value = node.as_boolean()) {
        return fmt::format("boolean `{}`", value->get());
    }
    if (const auto* value = node.as_integer()) {
        return fmt::format("integer `{}`", value->get());
    }
    if (const auto* value = node.as_floating_point()) {
        return fmt::format("floating point `{}`", float_text(value->get()));
    }
    if (const auto* value = node.as_string()) {
        return fmt::format("string {}", quoted(value->get()));
    }
    if (node.is_array()) {
        return "sequence";
    }
    return "map";  // a table, or a date-time read as one
}

std::string invalid_type(const toml::node& node, std::string_view expected) {
    return fmt::format("invalid type: {}, expected {}", found_text(node), expected);
}

// Rounds to nearest like an IEEE conversion, made explicit because a double beyond the float
// range does not convert to a float with defined behaviour.
float nearest_float(double value) {
    constexpr double halfway_past_max = 0x1.ffffffp127;  // rounds up to infinity from here
    const double magnitude = std::fabs(value);
    if (std::isfinite(value) && magnitude > std::numeric_limits<float>::max()) {
        const float saturated = magnitude >= halfway_past_max
                                    ? std::numeric_limits<float>::infinity()
                                    : std::numeric_limits<float>::max();
        return std::signbit(value) ? -saturated : saturated;
    }
    return static_cast<float>(value);
}

Error decode_f32(const toml::node& node, float& out) {
    if (const auto* value = node.as_integer()) {
        out = static_cast<float>(value->get());  // straight from int64: no double rounding
        return std::nullopt;
    }
    if (const auto* value = node.as_floating_point()) {
        out = nearest_float(value->get());
        return std::nullopt;
    }
    return invalid_type(node, "f32");
}

template <class Record, std::size_t N>
Error decode_record(const toml::node& node, const Table<Record, N>& table, Record& out) {
    if (const auto* keys = node.as_table()) {
        std::array<bool, N> seen{};
        for (const auto& [key, value] : *keys) {
            std::size_t index = 0;
            while (index < N && table.fields[index].key != key.str()) {
                ++index;
            }
            if (index == N) {
                std::array<std::string_view, N> names{};
                for (std::size_t i = 0; i < N; ++i) {
                    names[i] = table.fields[i].key;
                }
                return unknown_field(key.str(), one_of(names));
            }
            if (auto error = decode_f32(value, out.*(table.fields[index].member))) {
                return error;
            }
            seen[index] = true;
        }
        for (std::size_t i = 0; i < N; ++i) {
            if (!seen[i]) {
                return missing_field(table.fields[i].key);
            }
        }
        return std::nullopt;
    }
    if (const auto* values = node.as_array()) {
        for (std::size_t i = 0; i < N; ++i) {
            if (i >= values->size()) {
                return fmt::format("invalid length {}, expected struct {} with {} elements",
                                   values->size(), table.type, N);
            }
            if (auto error = decode_f32(*values->get(i), out.*(table.fields[i].member))) {
                return error;
            }
        }
        return std::nullopt;
    }
    if (is_date_time(node)) {
        return fmt::format("invalid type: date-time, expected struct {}", table.type);
    }
    return invalid_type(node, fmt::format("struct {}", table.type));
}

// The reader refuses a float literal beyond the double range while parsing; that case gets the
// decoder's own message, every other syntax error keeps the reader's description.
std::string syntax_error_text(std::string_view description) {
    constexpr std::string_view prefix = "Error while parsing floating-point: '";
    constexpr std::string_view suffix = "' could not be interpreted as a value";
    if (description.starts_with(prefix) && description.ends_with(suffix) &&
        description.size() > prefix.size() + suffix.size()) {
        const std::string_view literal =
            description.substr(prefix.size(), description.size() - prefix.size() - suffix.size());
        double ignored = 0;
        const auto read = std::from_chars(literal.data(), literal.data() + literal.size(), ignored);
        // The reader turns an underflow into zero, so a literal out of range here overflowed.
        if (read.ec == std::errc::result_out_of_range) {
            return "floating-point number overflowed";
        }
    }
    return std::string(description);
}

std::string number_text(float value) {
    std::array<char, 64> buffer{};
    const auto written = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    return std::string(buffer.data(), written.ptr);
}

std::string dotted(std::string_view table, std::string_view key) {
    return fmt::format("`{}.{}`", table, key);
}

Error first_non_finite(const MovementTuning& tuning) {
    Error error;
    for_each_table([&](const auto& table, std::size_t) {
        for (const auto& field : table.fields) {
            const float value = tuning.*(table.record).*(field.member);
            if (!error && !std::isfinite(value)) {
                error = fmt::format("{} must be a finite number, found {}",
                                    dotted(table.name, field.key), number_text(value));
            }
        }
    });
    return error;
}

constexpr std::size_t max_file_bytes = std::size_t{1024} * 1024;

// The whole file as bytes, or why it could not be had.
struct FileRead {
    std::string text;
    std::optional<std::string> failure;
};

std::string system_message(int code) {
    return std::generic_category().message(code);
}

FileRead read_regular_file(const std::string& path) {
    // Non-blocking, so that opening a FIFO named by mistake cannot hang the game.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        return {.text = {}, .failure = system_message(errno)};
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};

    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        return {.text = {}, .failure = system_message(errno)};
    }
    if (S_ISDIR(info.st_mode)) {
        return {.text = {}, .failure = system_message(EISDIR)};
    }
    if (!S_ISREG(info.st_mode)) {
        return {.text = {}, .failure = "not a regular file"};
    }
    const std::string too_large = fmt::format("larger than {} bytes", max_file_bytes);
    if (static_cast<std::uintmax_t>(info.st_size) > max_file_bytes) {
        return {.text = {}, .failure = too_large};
    }
    FileRead result;
    std::array<char, 16384> chunk{};
    for (;;) {
        const ssize_t got = ::read(fd, chunk.data(), chunk.size());
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return {.text = {}, .failure = system_message(errno)};
        }
        if (got == 0) {
            return result;
        }
        result.text.append(chunk.data(), static_cast<std::size_t>(got));
        if (result.text.size() > max_file_bytes) {  // the file grew after fstat
            return {.text = {}, .failure = too_large};
        }
    }
}

}  // namespace

TuningResult parse_tuning_text(std::string_view text) {
    toml::table root;
    try {
        root = toml::parse(text);
    } catch (const toml::parse_error& error) {
        return TuningResult::failure(syntax_error_text(error.description()));
    }

    MovementTuning tuning;
    std::array<bool, table_count> seen{};
    for (const auto& entry : root) {
        const std::string_view name = entry.first.str();
        const toml::node& value = entry.second;
        Error error;
        bool known = false;
        for_each_table([&](const auto& table, std::size_t index) {
            if (!known && table.name == name) {
                known = true;
                seen[index] = true;
                error = decode_record(value, table, tuning.*(table.record));
            }
        });
        if (!known) {
            std::array<std::string_view, table_count> names{};
            for_each_table(
                [&](const auto& table, std::size_t index) { names[index] = table.name; });
            return TuningResult::failure(unknown_field(name, one_of(names)));
        }
        if (error) {
            return TuningResult::failure(*error);
        }
    }

    Error missing;
    for_each_table([&](const auto& table, std::size_t index) {
        if (!missing && !seen[index]) {
            missing = missing_field(table.name);
        }
    });
    if (missing) {
        return TuningResult::failure(*missing);
    }
    return TuningResult::success(tuning);
}

const MovementTuning& built_in_tuning() {
    static const MovementTuning tuning = [] {
        const TuningResult decoded = parse_tuning_text(embedded_tuning_text());
        if (!decoded.ok()) {
            const auto logger = engine::log::logger(log_target);
            logger->critical("the built-in client/movement.toml is invalid: {}", decoded.error());
            logger->flush();
            std::abort();
        }
        return decoded.tuning();
    }();
    return tuning;
}

std::optional<std::string> check_tuning(const MovementTuning& tuning) {
    if (auto error = first_non_finite(tuning)) {
        return error;
    }
    enum class Rule { positive, not_negative, below_90, below_180 };
    struct Check {
        std::string_view name;
        float value;
        Rule rule;
    };
    const auto& [body, ground, air, jump, slide, wall_climb, mantle, camera, hands] = tuning;
    const std::array checks{
        Check{"`body.radius`", body.radius, Rule::positive},
        Check{"`body.standing_height`", body.standing_height, Rule::positive},
        Check{"`body.crouched_height`", body.crouched_height, Rule::positive},
        Check{"`body.max_walkable_slope_degrees`", body.max_walkable_slope_degrees, Rule::below_90},
        Check{"`ground.acceleration`", ground.acceleration, Rule::not_negative},
        Check{"`ground.friction`", ground.friction, Rule::not_negative},
        Check{"`ground.overspeed_friction`", ground.overspeed_friction, Rule::not_negative},
        Check{"`air.air_acceleration`", air.air_acceleration, Rule::not_negative},
        Check{"`air.air_brake_deceleration`", air.air_brake_deceleration, Rule::not_negative},
        Check{"`jump.coyote_time`", jump.coyote_time, Rule::not_negative},
        Check{"`jump.jump_buffer_time`", jump.jump_buffer_time, Rule::not_negative},
        Check{"`slide.boost_cooldown`", slide.boost_cooldown, Rule::not_negative},
        Check{"`slide.deceleration`", slide.deceleration, Rule::not_negative},
        Check{"`slide.turn_rate_degrees_per_second`", slide.turn_rate_degrees_per_second,
              Rule::not_negative},
        Check{"`wall_climb.duration`", wall_climb.duration, Rule::not_negative},
        Check{"`mantle.base_duration`", mantle.base_duration, Rule::not_negative},
        Check{"`mantle.duration_per_metre`", mantle.duration_per_metre, Rule::not_negative},
        Check{"`camera.base_fov_degrees`", camera.base_fov_degrees, Rule::below_180},
        // The field of view moves between these two with speed.
        Check{"`camera.base_fov_degrees` + `camera.fov_kick_degrees`",
              camera.base_fov_degrees + camera.fov_kick_degrees, Rule::below_180},
        Check{"`camera.fov_smoothing`", camera.fov_smoothing, Rule::not_negative},
        Check{"`camera.eye_height_smoothing`", camera.eye_height_smoothing, Rule::not_negative},
        Check{"`camera.landing_dip_recovery`", camera.landing_dip_recovery, Rule::not_negative},
        Check{"`hands.climb_reaches_per_second`", hands.climb_reaches_per_second,
              Rule::not_negative},
    };
    for (const Check& check : checks) {
        const std::string value = number_text(check.value);
        switch (check.rule) {
            case Rule::positive:
                if (!(check.value > 0)) {
                    return fmt::format("{} must be above 0, found {}", check.name, value);
                }
                break;
            case Rule::not_negative:
                if (check.value < 0) {
                    return fmt::format("{} must not be negative, found {}", check.name, value);
                }
                break;
            case Rule::below_90:
                if (!(check.value > 0 && check.value < 90)) {
                    return fmt::format("{} must be above 0 and below 90, found {}", check.name,
                                       value);
                }
                break;
            case Rule::below_180:
                if (!(check.value > 0 && check.value < 180)) {
                    return fmt::format("{} must be above 0 and below 180, found {}", check.name,
                                       value);
                }
                break;
        }
    }
    if (body.crouched_height > body.standing_height) {
        return fmt::format(
            "`body.crouched_height` must not be above `body.standing_height` ({}), found {}",
            number_text(body.standing_height), number_text(body.crouched_height));
    }
    return std::nullopt;
}

std::string load_tuning_file(const std::string& path, MovementTuning& tuning) {
    FileRead file = read_regular_file(path);
    if (!file.failure && !harrowfen_shared::valid_utf8(file.text)) {
        file.failure = "stream did not contain valid UTF-8";
    }
    if (file.failure) {
        tuning = built_in_tuning();
        return fmt::format("{} not readable ({}); using built-in tuning", path, *file.failure);
    }

    const TuningResult decoded = parse_tuning_text(file.text);
    std::optional<std::string> problem;
    if (!decoded.ok()) {
        problem = decoded.error();
    } else {
        problem = check_tuning(decoded.tuning());
    }
    if (problem) {
        engine::log::logger(log_target)->warn("{}: {}", path, *problem);
        return fmt::format("ERROR in {}: {} (kept previous tuning)", path, *problem);
    }
    tuning = decoded.tuning();
    return fmt::format("loaded {}", path);
}

}  // namespace harrowfen_client::movement
