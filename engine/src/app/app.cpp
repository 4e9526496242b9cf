/*
 * Drives a world through its schedules, one frame per update call, until an exit message has been
 * read. An update sets the clamped frame time, runs the message updaters, then runs the stages in
 * a fixed order, with state transitions and fixed steps between PreUpdate and Update. The Time and
 * FixedTime resources inserted by the constructor carry the timing from one step to the next, so
 * they must stay in the world.
 */
#include "engine/app/app.hpp"

#include <cmath>
#include <cstdio>
#include <limits>

#include "engine/core/assert.hpp"

namespace engine::app {

std::variant<Nanos, DurationError> duration_from_secs(double seconds) {
    // NaN compares false with everything, so without this test it would slip past both range
    // checks and reach the integer cast, which is undefined for it.
    if (std::isnan(seconds)) {
        return DurationError{duration_too_big_text};
    }
    if (seconds < 0.0) {
        return DurationError{duration_negative_text};
    }
    // 2^64 seconds is the largest duration a seconds counter of 64 bits can hold.
    if (seconds >= 18446744073709551616.0) {
        return DurationError{duration_too_big_text};
    }
    const double nanos = std::round(seconds * 1e9);
    // From here on a long duration saturates instead of failing: 1e10 seconds is 1e19 ns, beyond
    // the range, and becomes the maximum.
    if (nanos >= 9223372036854775807.0) {
        return std::numeric_limits<Nanos>::max();
    }
    return static_cast<Nanos>(nanos);
}

App::App() {
    world_.insert_resource(Time{});
    world_.insert_resource(FixedTime{});
    add_message<AppExit>();
}

App& App::add_systems(Stage stage, Systems systems) {
    return add_systems(Label::of(stage), std::move(systems));
}

App& App::add_systems(Label label, Systems systems) {
    schedule(label).add(std::move(systems));
    return *this;
}

App& App::set_fixed_rate(double hz) {
    // A step below 1 ns (a rate that is NaN, not positive or too high) would never let a frame's
    // fixed loop end.
    const double step = std::round(1e9 / hz);
    // The negated comparisons refuse NaN too. 60 Hz gives a step of 16666667 ns, while 3e9 Hz
    // gives 0.33, which rounds to 0 and stops here.
    if (!(hz > 0.0) || !(step >= 1.0)) {
        char message[160];
        std::snprintf(
            message, sizeof message,
            "set_fixed_rate(%g): the rate must be above 0 Hz and give a step of at least 1 ns", hz);
        core::fatal(message);
    }
    // A rate so low that the step passes the nanosecond range never steps at all.
    world_.required_resource_mut<FixedTime>().step = step >= 9223372036854775807.0
                                                         ? std::numeric_limits<Nanos>::max()
                                                         : static_cast<Nanos>(step);
    return *this;
}

void App::run_schedule(Label label) {
    auto it = schedules_.find(label);
    if (it != schedules_.end()) {
        it->second.run(world_);
    }
    // Applied even when the label has no schedule, so commands queued earlier still take effect at
    // this point.
    world_.apply_commands();
}

void App::run_stage(Stage stage) {
    run_schedule(Label::of(stage));
}

void App::update(Nanos real_delta) {
    if (!started_) {
        run_stage(Stage::Startup);
    }
    // The first update has a zero delta, so time spent before it never enters the clock. The upper
    // clamp also bounds how many fixed steps one long frame can add.
    const Nanos delta = !started_ ? 0 : std::clamp<Nanos>(real_delta, 0, max_frame_delta);
    started_ = true;

    {
        Time& time = world_.required_resource_mut<Time>();
        time.delta = delta;
        time.elapsed += delta;
    }
    for (auto& update_messages : message_updaters_) {
        update_messages(world_);
    }
    run_stage(Stage::First);
    run_stage(Stage::PreUpdate);
    for (auto& transition : state_transitions_) {
        transition(*this);
    }
    run_fixed_steps();
    run_stage(Stage::Update);
    run_stage(Stage::PostUpdate);
    collect_exit();
}

void App::run_fixed_steps() {
    // Time is overwritten for the fixed steps below, so the frame's own value is kept here and put
    // back after the loop.
    const Time frame = world_.required_resource<Time>();
    // The loop reads the step from this copy, so a rate set by a system during FixedUpdate counts
    // from the next frame.
    FixedTime fixed = world_.required_resource<FixedTime>();
    ENGINE_ASSERT(fixed.step >= 1,
                  "FixedTime::step must be at least 1 ns; set it with App::set_fixed_rate");
    // With 10 ms left over, a 30 ms frame and a 16 ms step, two steps run and 8 ms carry over.
    Nanos accumulated = fixed.overstep + frame.delta;
    while (accumulated >= fixed.step) {
        accumulated -= fixed.step;
        fixed.elapsed += fixed.step;
        {
            FixedTime& f = world_.required_resource_mut<FixedTime>();
            f.elapsed = fixed.elapsed;
            f.overstep = accumulated;
        }
        world_.required_resource_mut<Time>() = Time{fixed.step, fixed.elapsed};
        run_stage(Stage::FixedUpdate);
    }
    world_.required_resource_mut<FixedTime>().overstep = accumulated;
    world_.required_resource_mut<Time>() = frame;
}

void App::collect_exit() {
    if (exit_code_) {
        return;
    }
    const auto& messages = world_.required_resource<Messages<AppExit>>();
    // Messages before the start sequence are no longer held, so reading begins at the later of the
    // two positions.
    const std::uint64_t from = std::max(exit_cursor_, messages.start_sequence());
    if (from < messages.end_sequence()) {
        exit_code_ = messages.at(from).code;
    }
    exit_cursor_ = messages.end_sequence();
}

int App::run() {
    if (runner_) {
        return runner_(*this);
    }
    // Without a runner the clock moves by a constant sixtieth of a second per turn, whatever real
    // time has passed.
    while (!exit_requested()) {
        update(nanos_per_second / 60);
    }
    return *exit_code_;
}

}  // namespace engine::app
