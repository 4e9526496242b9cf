// Tuning file: the built-in document, the decoder's messages, the checks and the loader.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <mutex>
#include <numbers>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <spdlog/sinks/base_sink.h>
#include <sys/stat.h>

#include "engine/log/log.hpp"
#include "movement/tuning.hpp"
#include "support.hpp"

namespace {

using namespace harrowfen_client::movement;
using harrowfen_test::edited_tuning;
using harrowfen_test::ScratchDir;

// The built-in document without the named sections, with `first` put before every section.
std::string without(std::initializer_list<std::string_view> names, std::string_view first = "") {
    std::string text(BUILT_IN_TUNING_TEXT);
    for (const std::string_view name : names) {
        // The newline ties the match to a complete header line.
        const std::string header = fmt::format("[{}]\n", name);
        const auto begin = text.find(header);
        EXPECT_NE(begin, std::string::npos) << name;
        // Finds the newline before the next header. The search starts past this section's own
        // header, so it cannot match itself.
        auto end = text.find("\n[", begin + header.size());
        // The last section has no header after it and runs to the end of the text. Otherwise the +
        // 1 removes that newline too, so the next header begins its own line.
        end = end == std::string::npos ? text.size() : end + 1;
        text.erase(begin, end - begin);
    }
    // A TOML key belongs to the last header above it, so a top-level key such as `jump = 5` has to
    // come before every section. Placed at the end, it would become a field of the last one.
    return std::string(first) + "\n" + text;
}

TEST(MovementTuning, BuiltInTextHoldsTheDefaults) {
    // Written out in full instead of being taken from the tuning code, so a value changed in the
    // text or in the struct shows as a difference here.
    const MovementTuning expected{
        .body = {.radius = 0.35f,
                 .standing_height = 1.7f,
                 .crouched_height = 1.0f,
                 .standing_eye_height = 1.6f,
                 .crouched_eye_height = 0.85f,
                 .step_height = 0.4f,
                 .max_walkable_slope_degrees = 50.0f},
        .ground = {.walk_speed = 4.6f,
                   .sprint_speed = 7.0f,
                   .crouch_speed = 2.4f,
                   .acceleration = 12.0f,
                   .friction = 7.0f,
                   .overspeed_friction = 1.6f,
                   .stop_speed = 2.0f},
        .air = {.gravity = 19.0f,
                .air_speed_cap = 1.6f,
                .air_acceleration = 40.0f,
                .air_brake_deceleration = 10.0f,
                .max_horizontal_speed = 22.0f},
        .jump = {.jump_speed = 6.3f, .coyote_time = 0.12f, .jump_buffer_time = 0.12f},
        .slide = {.min_start_speed = 5.6f,
                  .boost = 3.2f,
                  .boost_max_speed = 10.5f,
                  .boost_cooldown = 1.6f,
                  .deceleration = 3.5f,
                  .slope_gravity_scale = 1.6f,
                  .min_hill_degrees = 12.0f,
                  .fall_speed_transfer = 0.2f,
                  .max_fall_bonus = 5.0f,
                  .end_speed = 3.2f,
                  .turn_rate_degrees_per_second = 70.0f},
        .wall_climb = {.climb_speed = 5.2f,
                       .duration = 0.6f,
                       .max_facing_angle_degrees = 35.0f,
                       .detect_distance = 0.45f,
                       .max_fall_speed_to_start = 5.5f,
                       .kick_off_speed = 5.5f,
                       .kick_off_up_speed = 5.0f},
        .mantle = {.min_ledge_height = 0.25f,
                   .max_ledge_height = 1.35f,
                   .base_duration = 0.18f,
                   .duration_per_metre = 0.12f,
                   .exit_speed = 4.6f},
        .camera = {.base_fov_degrees = 75.0f,
                   .fov_kick_degrees = 9.0f,
                   .fov_kick_full_speed = 11.0f,
                   .fov_smoothing = 8.0f,
                   .slide_roll_degrees = 3.5f,
                   .eye_height_smoothing = 14.0f,
                   .landing_dip_min_speed = 4.0f,
                   .landing_dip_per_speed = 0.025f,
                   .landing_dip_max = 0.22f,
                   .landing_dip_recovery = 9.0f,
                   .mouse_degrees_per_pixel = 0.126f},
        .hands = {.walk_bob_metres = 0.012f,
                  .sprint_pump_metres = 0.11f,
                  .arm_swings_per_metre = 0.27f,
                  .climb_reaches_per_second = 3.0f,
                  .mouse_sway_per_pixel = 0.0005f,
                  .max_mouse_sway = 0.05f,
                  .landing_kick = 0.8f},
    };
    const TuningResult decoded = parse_tuning_text(BUILT_IN_TUNING_TEXT);
    // Fatal on failure, since the lines after it need a decoded tuning.
    ASSERT_TRUE(decoded.ok()) << decoded.error();
    EXPECT_EQ(decoded.tuning(), expected);
    EXPECT_EQ(built_in_tuning(), expected);
    // The text writes this value as an integer, so the comparison above also covers an integer
    // decoding into a float field.
    EXPECT_NE(BUILT_IN_TUNING_TEXT.find("air_brake_deceleration = 10\n"), std::string_view::npos);
    // An empty result means the checks have no complaint.
    EXPECT_EQ(check_tuning(expected), std::nullopt);
}

TEST(MovementTuning, OtherFormsOfATableDecodeAlike) {
    // An inline table, dotted keys in another order, and an array that fills the fields by
    // position: jump_speed, coyote_time, jump_buffer_time. Elements past the third are ignored
    // whatever their type. The last form puts characters of two, three and four UTF-8 bytes in a
    // comment.
    const std::string forms[] = {
        without({"jump"},
                "jump = { jump_speed = 6.3, coyote_time = 0.12, "
                "jump_buffer_time = 0.12 }"),
        without({"jump"},
                "jump.jump_buffer_time = 0.12\njump.jump_speed = 6.3\n"
                "jump.coyote_time = 0.12"),
        without({"jump"}, "jump = [6.3, 0.12, 0.12]"),
        without({"jump"}, "jump = [6.3, 0.12, 0.12, \"past the end\", [true]]"),
        without({"jump"}, "jump = [6.3, 0.12, 0.12]\n# é ✓ 😀"),
    };
    for (const std::string& text : forms) {
        const TuningResult decoded = parse_tuning_text(text);
        // The first 80 characters are enough to tell the forms apart, because the replaced table
        // stands at the front.
        ASSERT_TRUE(decoded.ok()) << text.substr(0, 80) << ": " << decoded.error();
        EXPECT_EQ(decoded.tuning(), built_in_tuning()) << text.substr(0, 80);
    }
}

TEST(MovementTuning, DecoderMessages) {
    // Unknown-field messages list the names in declaration order, so reordering or adding a
    // section changes this text.
    const std::string tables =
        "one of `body`, `ground`, `air`, `jump`, `slide`, `wall_climb`, `mantle`, `camera`, "
        "`hands`";
    const struct {
        // With several faults in a document, one is reported: an extra field in both `air` and
        // `slide` names the one in `air`, and leaving out `camera` and `hands` names `camera`.
        // Array elements are read before the length is judged, so `[6.3, "0.12"]` fails on the
        // string and not on having two elements.
        std::string document;
        std::string message;
    } cases[] = {
        {"", "missing field `body`"},
        {"# only a comment\n", "missing field `body`"},
        {edited_tuning({{"[body]", "[Body]"}}), "unknown field `Body`, expected " + tables},
        {without({"hands"}, "[extra]"), "unknown field `extra`, expected " + tables},
        {edited_tuning({{"coyote_time =", "Coyote_time ="}}),
         "unknown field `Coyote_time`, expected one of `jump_speed`, `coyote_time`, "
         "`jump_buffer_time`"},
        {edited_tuning({{"[slide]\n", "[slide]\nextra = 1\n"}, {"[air]\n", "[air]\nextra = 2\n"}}),
         "unknown field `extra`, expected one of `gravity`, `air_speed_cap`, `air_acceleration`, "
         "`air_brake_deceleration`, `max_horizontal_speed`"},
        {without({"camera", "hands"}), "missing field `camera`"},
        {edited_tuning({{"coyote_time = 0.12\n", ""}, {"jump_buffer_time = 0.12\n", ""}}),
         "missing field `coyote_time`"},
        {edited_tuning({{"radius = 0.35", "radius = \"0.35\""}}),
         "invalid type: string \"0.35\", expected f32"},
        {edited_tuning({{"radius = 0.35", "radius = true"}}),
         "invalid type: boolean `true`, expected f32"},
        {edited_tuning({{"radius = 0.35", "radius = [0.35]"}}),
         "invalid type: sequence, expected f32"},
        {edited_tuning({{"radius = 0.35", "radius = { value = 0.35 }"}}),
         "invalid type: map, expected f32"},
        {edited_tuning({{"radius = 0.35", "radius = 1979-05-27"}}),
         "invalid type: map, expected f32"},
        {edited_tuning({{"radius = 0.35", "radius = 1e400"}}), "floating-point number overflowed"},
        {edited_tuning({{"radius = 0.35", "radius = -1_000e400"}}),
         "floating-point number overflowed"},
        {without({"jump"}, "jump = 5"), "invalid type: integer `5`, expected struct Jump"},
        {without({"jump"}, "jump = -2.5e3"),
         "invalid type: floating point `-2500.0`, expected struct Jump"},
        {without({"jump"}, "jump = 0.1"),
         "invalid type: floating point `0.1`, expected struct Jump"},
        {without({"jump"}, "jump = -inf"),
         "invalid type: floating point `-inf`, expected struct Jump"},
        {without({"jump"}, "jump = false"), "invalid type: boolean `false`, expected struct Jump"},
        {without({"jump"}, R"(jump = "say \"hi\"\\\n\t\u0001")"),
         R"(invalid type: string "say \"hi\"\\\n\t\u{1}", expected struct Jump)"},
        {without({"jump"}, "jump = 1979-05-27T07:32:00Z"),
         "invalid type: date-time, expected struct Jump"},
        {without({"jump"}, "jump = [6.3, 0.12]"),
         "invalid length 2, expected struct Jump with 3 elements"},
        {without({"jump"}, "jump = []"), "invalid length 0, expected struct Jump with 3 elements"},
        {without({"jump"}, "jump = [6.3, \"0.12\"]"),
         "invalid type: string \"0.12\", expected f32"},
    };
    for (const auto& [document, message] : cases) {
        const TuningResult decoded = parse_tuning_text(document);
        ASSERT_FALSE(decoded.ok()) << message;
        EXPECT_EQ(decoded.error(), message);
    }
}

TEST(MovementTuning, SyntaxErrorsCarryTheReadersDescription) {
    // A repeated key, a repeated table, a missing value, and an integer too large for a signed
    // 64-bit number.
    const std::string documents[] = {
        edited_tuning({{"radius = 0.35", "radius = 0.35\nradius = 0.4"}}),
        edited_tuning({{"[ground]", "[body]"}}),
        edited_tuning({{"radius = 0.35", "radius = "}}),
        edited_tuning({{"radius = 0.35", "radius = 18446744073709551615"}}),
    };
    for (const std::string& document : documents) {
        const TuningResult decoded = parse_tuning_text(document);
        ASSERT_FALSE(decoded.ok());
        // The wording comes from the TOML reader, so the test asks only for some description and
        // does not fix its text.
        EXPECT_FALSE(decoded.error().empty());
        // The oversized integer in particular must not be reported with the message kept for
        // floats such as 1e400.
        EXPECT_NE(decoded.error(), "floating-point number overflowed");
    }
}

TEST(MovementTuning, NumbersBecomeTheNearestF32) {
    constexpr float inf = std::numeric_limits<float>::infinity();
    const struct {
        // Put into the document as text, so the whole way from characters to float is tested.
        // 16777217 lies exactly between two floats and goes to the even one, 16777216. From
        // halfway past the largest float upward the result is infinity, not an error; only a
        // number too large for a double, such as 1e400, is refused.
        std::string written;
        float expected;
    } cases[] = {
        {"10", 10.0f},
        {"-3", -3.0f},
        {"0", 0.0f},
        {"16777217", 16777216.0f},  // rounded once, from the integer itself
        {"9223372036854775807", 9223372036854775807.0f},
        {"0.1", 0.1f},
        {"-0.0", -0.0f},
        {"1e-400", 0.0f},
        {"3.4028235e38", std::numeric_limits<float>::max()},
        {"3.40282356e38", std::numeric_limits<float>::max()},  // above it, below halfway
        {"340282356779733661637539395458142568448.0", inf},    // halfway past the largest float
        {"1e39", inf},
        {"-1e300", -inf},
        {"inf", inf},
        {"-inf", -inf},
    };
    for (const auto& [written, expected] : cases) {
        const TuningResult decoded =
            parse_tuning_text(edited_tuning({{"jump_speed = 6.3", "jump_speed = " + written}}));
        ASSERT_TRUE(decoded.ok()) << written << ": " << decoded.error();
        const float value = decoded.tuning().jump.jump_speed;
        // Exact comparison, since being off by one float is the mistake looked for.
        EXPECT_EQ(value, expected) << written;
        // -0.0 equals 0.0 in the comparison above, so the sign needs its own check.
        EXPECT_EQ(std::signbit(value), std::signbit(expected)) << written;
    }
    const TuningResult nan =
        parse_tuning_text(edited_tuning({{"jump_speed = 6.3", "jump_speed = nan"}}));
    // Decoding accepts nan and the infinities; turning them down is the task of check_tuning,
    // which ChecksNameTheFirstUnusableValue covers.
    ASSERT_TRUE(nan.ok());
    // nan is not equal to itself, so EXPECT_EQ could not be used.
    EXPECT_TRUE(std::isnan(nan.tuning().jump.jump_speed));
}

TEST(MovementTuning, ChecksNameTheFirstUnusableValue) {
    const struct {
        // Makes the built-in tuning unusable in one place, except in the last case, which gathers
        // odd but allowed values.
        void (*change)(MovementTuning&);
        // Empty where the tuning has to pass. Limits that depend on another field are worked out
        // from both: a base of 175 with the built-in kick of 9 gives the 184 in the message.
        std::optional<std::string> message;
    } cases[] = {
        {[](MovementTuning& t) { t.hands.landing_kick = std::nanf(""); },
         "`hands.landing_kick` must be a finite number, found nan"},
        {[](MovementTuning& t) { t.air.gravity = -std::numeric_limits<float>::infinity(); },
         "`air.gravity` must be a finite number, found -inf"},
        {[](MovementTuning& t) { t.body.radius = 0; }, "`body.radius` must be above 0, found 0"},
        {[](MovementTuning& t) { t.body.standing_height = -1.7f; },
         "`body.standing_height` must be above 0, found -1.7"},
        {[](MovementTuning& t) { t.body.crouched_height = 0; },
         "`body.crouched_height` must be above 0, found 0"},
        {[](MovementTuning& t) { t.body.crouched_height = 1.8f; },
         "`body.crouched_height` must not be above `body.standing_height` (1.7), found 1.8"},
        {[](MovementTuning& t) { t.body.max_walkable_slope_degrees = 90; },
         "`body.max_walkable_slope_degrees` must be above 0 and below 90, found 90"},
        {[](MovementTuning& t) { t.body.max_walkable_slope_degrees = 0; },
         "`body.max_walkable_slope_degrees` must be above 0 and below 90, found 0"},
        {[](MovementTuning& t) { t.jump.coyote_time = -0.1f; },
         "`jump.coyote_time` must not be negative, found -0.1"},
        {[](MovementTuning& t) { t.mantle.duration_per_metre = -1; },
         "`mantle.duration_per_metre` must not be negative, found -1"},
        {[](MovementTuning& t) { t.ground.friction = -7; },
         "`ground.friction` must not be negative, found -7"},
        {[](MovementTuning& t) { t.camera.landing_dip_recovery = -9; },
         "`camera.landing_dip_recovery` must not be negative, found -9"},
        {[](MovementTuning& t) { t.camera.base_fov_degrees = 180; },
         "`camera.base_fov_degrees` must be above 0 and below 180, found 180"},
        {[](MovementTuning& t) { t.camera.base_fov_degrees = 175; },
         "`camera.base_fov_degrees` + `camera.fov_kick_degrees` must be above 0 and below 180, "
         "found 184"},
        // Any larger and the widest mouse motion would turn the view by an infinite angle.
        {[](MovementTuning& t) { t.camera.mouse_degrees_per_pixel = 3.0e38f; },
         "`camera.mouse_degrees_per_pixel` must be between -9e+30 and 9e+30, found 3e+38"},
        {[](MovementTuning& t) { t.camera.mouse_degrees_per_pixel = -1e31f; },
         "`camera.mouse_degrees_per_pixel` must be between -9e+30 and 9e+30, found -1e+31"},
        // Usable, if odd: zero rates and durations, a narrowing kick, a gentle walkable limit,
        // an inverted look at the largest sensitivity.
        {[](MovementTuning& t) {
             // Exactly at the lower limit, which is included.
             t.camera.mouse_degrees_per_pixel = -9e30f;
             t.ground.friction = 0;
             t.wall_climb.duration = 0;
             // Leaves 75 - 70 = 5 degrees at full kick, still above 0.
             t.camera.fov_kick_degrees = -70;
             // The largest float below 90, since 90 itself is rejected.
             t.body.max_walkable_slope_degrees = std::nextafter(90.0f, 0.0f);
             // Equal heights pass; the check refuses only a crouched height above the standing
             // one.
             t.body.crouched_height = t.body.standing_height;
         },
         std::nullopt},
    };
    for (const auto& [change, message] : cases) {
        // A fresh copy for every case, so one change cannot hide behind an earlier one.
        MovementTuning tuning = built_in_tuning();
        change(tuning);
        EXPECT_EQ(check_tuning(tuning), message);
    }
    // Walkable ground must keep a positive normal y right up to the limit the check allows.
    EXPECT_GT(std::cos(std::nextafter(90.0f, 0.0f) * std::numbers::pi_v<float> / 180.0f), 0.0f);
}

// Records what is logged on the tuning logger while it lives.
class LogCapture : public spdlog::sinks::base_sink<std::mutex> {
public:
    // Level and text in the order logged; the tests read it directly and clear it between cases.
    std::vector<std::pair<spdlog::level::level_enum, std::string>> events;

protected:
    void sink_it_(const spdlog::details::log_msg& message) override {
        // Copied into a string, because the payload is only a view of a buffer that does not
        // outlive the call.
        events.emplace_back(message.level, fmt::to_string(message.payload));
    }
    // Nothing is buffered, but the base class requires an override.
    void flush_() override {}
};

// Gives each test its own scratch directory and listens on the logger that load_tuning_file writes
// to. The sink is added before the test and removed after it, so the captured events belong to
// that test alone.
class TuningFile : public ::testing::Test {
protected:
    void SetUp() override { logger_->sinks().push_back(log_); }
    void TearDown() override {
        auto& sinks = logger_->sinks();
        // Takes out just this test's sink, compared by pointer; the logger's other sinks stay in
        // place.
        sinks.erase(std::remove(sinks.begin(), sinks.end(), log_), sinks.end());
    }

    // A tuning that differs from the built-in one, so that "kept" and "replaced" show.
    static MovementTuning earlier_tuning() {
        MovementTuning tuning = built_in_tuning();
        // 9 instead of the built-in 6.3, enough to make the two tunings compare unequal.
        tuning.jump.jump_speed = 9;
        return tuning;
    }

    // Named after the running test, so tests do not write into each other's files.
    ScratchDir dir_{::testing::UnitTest::GetInstance()->current_test_info()->name()};
    // Has to be the name the loader logs under, or the sink would hear nothing and the checks for
    // an empty log would pass without meaning.
    std::shared_ptr<spdlog::logger> logger_ =
        engine::log::logger("harrowfen_client::movement::tuning");
    std::shared_ptr<LogCapture> log_ = std::make_shared<LogCapture>();
};

TEST_F(TuningFile, UnreadableFilesGiveTheBuiltInValues) {
    // Opening a FIFO for reading normally waits for a writer, so a loader that did not look at the
    // file type could hang here.
    const std::string fifo = (dir_ / "fifo.toml").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const struct {
        std::string path;
        // The first two are the system's own error texts. The big file is valid TOML, over the
        // limit by the length of the built-in text. The invalid bytes all sit in TOML comments,
        // which shows that the encoding is checked for the whole file and not just for its values.
        std::string why;
    } cases[] = {
        {(dir_ / "missing.toml").string(), "No such file or directory"},
        {dir_.path().string(), "Is a directory"},
        {fifo, "not a regular file"},
        {dir_.write("big.toml",
                    std::string(BUILT_IN_TUNING_TEXT) + std::string(std::size_t{1024} * 1024, '#')),
         "larger than 1048576 bytes"},
        {dir_.write("latin1.toml", std::string(BUILT_IN_TUNING_TEXT) + "# caf\xe9\n"),
         "stream did not contain valid UTF-8"},
        {dir_.write("overlong.toml", "# \xc0\xaf\n"), "stream did not contain valid UTF-8"},
        {dir_.write("surrogate.toml", "# \xed\xa0\x80\n"), "stream did not contain valid UTF-8"},
        {dir_.write("beyond.toml", "# \xf4\x90\x80\x80\n"), "stream did not contain valid UTF-8"},
        {dir_.write("cut.toml", "# \xe2\x82"), "stream did not contain valid UTF-8"},
    };
    for (const auto& [path, why] : cases) {
        MovementTuning tuning = earlier_tuning();
        // The message tells the caller what happened, and the tuning is changed through the
        // reference.
        EXPECT_EQ(load_tuning_file(path, tuning),
                  fmt::format("{} not readable ({}); using built-in tuning", path, why));
        // An unreadable file resets the tuning to the built-in values; it does not keep the
        // earlier one, as a rejected file does.
        EXPECT_EQ(tuning, built_in_tuning()) << path;
    }
    // No case was logged: the returned message is the only report of an unreadable file.
    EXPECT_TRUE(log_->events.empty());
}

TEST_F(TuningFile, RejectedFilesKeepThePreviousTuning) {
    const struct {
        std::string path;
        // Comes from the decoder in the first case and from check_tuning in the others; the loader
        // treats both alike.
        std::string message;
    } cases[] = {
        {dir_.write("extra.toml", std::string(BUILT_IN_TUNING_TEXT) + "[extra]\n"),
         "unknown field `extra`, expected one of `body`, `ground`, `air`, `jump`, `slide`, "
         "`wall_climb`, `mantle`, `camera`, `hands`"},
        {dir_.write("radius.toml", edited_tuning({{"radius = 0.35", "radius = 0"}})),
         "`body.radius` must be above 0, found 0"},
        {dir_.write("fov.toml",
                    edited_tuning({{"base_fov_degrees = 75.0", "base_fov_degrees = inf"}})),
         "`camera.base_fov_degrees` must be a finite number, found inf"},
        {dir_.write("look.toml", edited_tuning({{"mouse_degrees_per_pixel = 0.126",
                                                 "mouse_degrees_per_pixel = 3.0e38"}})),
         "`camera.mouse_degrees_per_pixel` must be between -9e+30 and 9e+30, found 3e+38"},
    };
    for (const auto& [path, message] : cases) {
        MovementTuning tuning = earlier_tuning();
        // All cases share one capture, so the count below needs an empty start.
        log_->events.clear();
        EXPECT_EQ(load_tuning_file(path, tuning),
                  fmt::format("ERROR in {}: {} (kept previous tuning)", path, message));
        // The file's values are not applied even in part: the tuning is equal to what it was
        // before the call.
        EXPECT_EQ(tuning, earlier_tuning());
        // Fatal on failure, because the next lines read the first event.
        ASSERT_EQ(log_->events.size(), 1u);
        EXPECT_EQ(log_->events[0].first, spdlog::level::warn);
        // The log line has the path and the message but neither the ERROR prefix nor the note
        // about the kept tuning.
        EXPECT_EQ(log_->events[0].second, fmt::format("{}: {}", path, message));
    }
}

TEST_F(TuningFile, LoadedFilesReplaceEveryValue) {
    const std::string path =
        dir_.write("edited.toml", edited_tuning({{"jump_speed = 6.3", "jump_speed = 7"}}));
    MovementTuning tuning = earlier_tuning();
    // A second difference, in a field the edited file leaves at its built-in 0.8, so the test can
    // tell replacing the whole tuning from merging in what was edited.
    tuning.hands.landing_kick = 3;
    EXPECT_EQ(load_tuning_file(path, tuning), "loaded " + path);
    MovementTuning expected = built_in_tuning();
    expected.jump.jump_speed = 7;
    EXPECT_EQ(tuning, expected);
    // A successful load is reported by the returned message and not logged.
    EXPECT_TRUE(log_->events.empty());
}

TEST_F(TuningFile, TheDefaultFileIsTheBuiltInText) {
    // Tests run in the source tree, where the default relative path names the checked-in file.
    MovementTuning tuning = earlier_tuning();
    EXPECT_EQ(load_tuning_file("client/movement.toml", tuning), "loaded client/movement.toml");
    EXPECT_EQ(tuning, built_in_tuning());
    // Binary mode prevents newline translation, so the comparison is byte for byte.
    std::ifstream file("client/movement.toml", std::ios::binary);
    const std::string contents{std::istreambuf_iterator<char>(file), {}};
    // Comparing decoded values would miss a changed comment or spacing; this keeps the file and
    // the built-in text identical, so an edit to one needs the same edit to the other.
    EXPECT_EQ(contents, BUILT_IN_TUNING_TEXT);
}

}  // namespace
