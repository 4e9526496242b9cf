// The tuning file's schema: each table's name, its record's name in messages and its keys in
// file order. The decoder, its messages and the checks all read key names from here.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>
#include <tuple>
#include <type_traits>

#include "movement/tuning_decode.hpp"

namespace harrowfen_client::movement::schema {

// One row of a table: the key's text paired with a pointer to the float it stands for, so code can
// walk the rows and reach each value without naming the field.
template <class Record>
struct Field {
    std::string_view key;
    float Record::*member;
};

// Record and N are part of the type, so two tables rarely share one; that is why they sit in a
// tuple and are visited with a generic callable instead of a plain loop.
template <class Record, std::size_t N>
struct Table {
    using record_type = Record;
    static constexpr std::size_t size = N;

    std::string_view name;
    std::string_view type;
    // First of two steps to a value: `tuning.*record` picks the record out of a MovementTuning,
    // then `.*member` from a row of `fields` picks the float inside it.
    Record MovementTuning::*record;
    std::array<Field<Record>, N> fields;
};

// Row order matters: it is the file order by which a table written as an array is matched to its
// keys. The checks at the end compare members and counts, not order or spelling, so keep the rows
// in the order of the record's fields.
inline constexpr auto tables = std::tuple{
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

// Nine at present, taken from the tuple so that it follows when a table is added. Valid indexes
// stop one short of it, which lets table_of use it to mean "not found".
inline constexpr std::size_t table_count = std::tuple_size_v<std::remove_cvref_t<decltype(tables)>>;

// Calls f(table, index) for every table in file order.
template <class F>
constexpr void for_each_table(F&& f) {
    // The tables differ in type, so `f` must accept each of them, usually as a lambda with an
    // `auto` parameter. The comma fold runs left to right, which pairs index 0 with body and 8
    // with hands. `f` is called repeatedly, so it is not forwarded.
    std::apply(
        [&](const auto&... table) {
            std::size_t index = 0;
            (f(table, index++), ...);
        },
        tables);
}

// The table whose record is Record.
template <class Record>
constexpr const auto& table_of() {
    // The index has to be a constant because std::get takes it as a template argument, so the
    // whole search runs during compilation. For Slide the walk passes body, ground, air and jump,
    // and settles on 4.
    constexpr std::size_t index = [] {
        std::size_t found = table_count;
        for_each_table([&](const auto& table, std::size_t i) {
            // `table` arrives as a const reference, and a nested type can't be named through a
            // reference, hence the stripping before record_type is read.
            if constexpr (std::is_same_v<typename std::remove_cvref_t<decltype(table)>::record_type,
                                         Record>) {
                found = i;
            }
        });
        return found;
    }();
    // With no match `found` keeps its starting value, table_count, and the build stops with this
    // message.
    static_assert(index < table_count, "this record is not a table of the tuning file");
    return std::get<index>(tables);
}

// A value's table and key, as messages name it ("body", "radius").
struct Key {
    // Both views point at the string literals in `tables`, so a Key can be copied and kept for as
    // long as the program runs.
    std::string_view table;
    std::string_view key;
};

// The key of a member of a record; every member has one (the checks at the end of this file).
template <class Record>
constexpr Key key_of(float Record::*member) {
    // Record is deduced from the pointer, which selects the table; the rows are then compared by
    // member. `key_of(&Air::gravity)` gives "air" and "gravity".
    const auto& table = table_of<Record>();
    for (const auto& field : table.fields) {
        if (field.member == member) {
            return {table.name, field.key};
        }
    }
    // Reached when no row holds the pointer, as with a null one; the table's name is still given,
    // with an empty key.
    return {table.name, {}};
}

namespace detail {

// Converts to anything, to count how many initialisers an aggregate takes.
struct AnyValue {
    // Needs no body, since it is named only inside a requires expression, which is never
    // evaluated. It must stay implicit, because initialising an aggregate's members does not use
    // explicit conversions.
    template <class T>
    constexpr operator T() const;  // NOLINT(google-explicit-constructor)
};

// Counts an aggregate's fields by offering one more initialiser until the type refuses. Jump
// accepts one, two and three but not four, so the answer is 3. A nested record counts as one,
// because AnyValue converts to the whole of it: MovementTuning gives 9, not 63.
template <class Aggregate, class... Values>
constexpr std::size_t field_count() {
    if constexpr (requires { Aggregate{Values{}..., AnyValue{}}; }) {
        return field_count<Aggregate, Values..., AnyValue>();
    } else {
        return sizeof...(Values);
    }
}

// Equal counts and no repeated member together prove that every field has a row. If Jump listed
// coyote_time twice and left out jump_buffer_time, the count would still be 3, but the comparison
// of the second and third rows would return false.
template <class Table>
constexpr bool covers_its_record(const Table& table) {
    using Record = typename Table::record_type;
    // A field that is not a float can have no row, yet it is counted here, so adding one to a
    // record also fails the check.
    if (Table::size != field_count<Record>()) {
        return false;
    }
    for (std::size_t i = 0; i < Table::size; ++i) {
        // Starting after `i` compares each pair once and never a row with itself.
        for (std::size_t j = i + 1; j < Table::size; ++j) {
            if (table.fields[i].member == table.fields[j].member) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace detail

// Every field of every record has exactly one key, and every record of MovementTuning one table:
// a field added to a record without its key stops the build here.
static_assert(detail::field_count<MovementTuning>() == table_count);
static_assert([] {
    bool all = true;
    // for_each_table can't stop early, so the result is gathered in `all`; after one failure the
    // remaining tables are visited but not examined.
    for_each_table(
        [&](const auto& table, std::size_t) { all = all && detail::covers_its_record(table); });
    return all;
}());

}  // namespace harrowfen_client::movement::schema
