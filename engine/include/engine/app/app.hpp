// The application: a world, its schedules and the frame loop.
//
// One frame (update): Startup (first frame only) -> First (clock, input edges, message swap)
// -> PreUpdate -> state transitions -> FixedUpdate x n -> Update -> PostUpdate. Queued commands
// are applied at the end of each stage, after each fixed step and after each state schedule.
// Rendering and presenting are the runner's, after update.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "engine/app/messages.hpp"
#include "engine/app/schedule.hpp"
#include "engine/app/state.hpp"
#include "engine/app/time.hpp"

namespace engine::app {

class App;

template <class P>
concept Plugin = requires(P& p, App& app) {
    p.build(app);
};

class App {
public:
    App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    World& world() { return world_; }

    // A plugin's build runs at once.
    template <Plugin P>
    App& add_plugin(P plugin) {
        plugin.build(*this);
        return *this;
    }

    App& add_systems(Stage stage, Systems systems);
    App& add_systems(Label schedule, Systems systems);
    template <SystemCallable F>
    App& add_systems(Stage stage, F f) {
        return add_systems(stage, system(std::move(f)));
    }
    template <SystemCallable F>
    App& add_systems(Label schedule, F f) {
        return add_systems(schedule, system(std::move(f)));
    }

    template <class T>
    App& insert_resource(T value) {
        world_.insert_resource(std::move(value));
        return *this;
    }
    template <class T>
    App& init_resource() {
        world_.init_resource<T>();
        return *this;
    }

    // Registers message type M: its buffers are swapped every frame in First.
    template <class M>
    App& add_message() {
        if (!world_.has_resource<Messages<M>>()) {
            world_.insert_resource(Messages<M>{});
            message_updaters_.push_back(
                [](World& w) { w.required_resource_mut<Messages<M>>().update(); });
        }
        return *this;
    }

    template <class E>
    App& add_observer(std::function<void(ecs::Trigger<E>&)> handler) {
        world_.add_observer<E>(std::move(handler));
        return *this;
    }

    // Registers state type S. The initial value is entered at the first transition point.
    template <class S>
    App& init_state(S initial);

    // Fixed steps per second; the step is 1 / hz rounded to the nanosecond. A rate that is NaN,
    // not positive or so high that the step would round below 1 ns is a programming error and
    // stops the program.
    App& set_fixed_rate(double hz);

    // Runs one frame with the given real time since the previous one (the first frame's delta
    // is 0; deltas above max_frame_delta are capped).
    void update(Nanos real_delta);

    // The exit code of the first AppExit message written, once one has been.
    [[nodiscard]] std::optional<int> exit_requested() const { return exit_code_; }

    using Runner = std::function<int(App&)>;
    void set_runner(Runner runner) { runner_ = std::move(runner); }
    // Hands control to the runner (the window's main loop); without one, runs frames of
    // 1/60 s until an exit is requested. Returns the process exit status.
    int run();

    // Runs a schedule now and applies its commands (used for state enter/exit).
    void run_schedule(Label label);

private:
    struct LabelLess {
        bool operator()(const Label& a, const Label& b) const {
            return a.type != b.type ? a.type < b.type : a.value < b.value;
        }
    };
    Schedule& schedule(Label label) { return schedules_[label]; }
    void run_stage(Stage stage);
    void run_fixed_steps();
    void collect_exit();

    World world_;
    std::map<Label, Schedule, LabelLess> schedules_;
    std::vector<std::function<void(World&)>> message_updaters_;
    std::vector<std::function<void(App&)>> state_transitions_;
    bool started_ = false;
    std::uint64_t exit_cursor_ = 0;
    std::optional<int> exit_code_;
    Runner runner_;
};

template <class S>
App& App::init_state(S initial) {
    world_.insert_resource(State<S>{initial});
    world_.insert_resource(NextState<S>{});
    state_transitions_.push_back([entered = false, initial](App& app) mutable {
        World& w = app.world();
        if (!entered) {
            entered = true;
            app.run_schedule(on_enter(initial));
        }
        const auto& next = w.required_resource<NextState<S>>();
        if (!next.pending) {
            return;
        }
        const S to = *next.pending;
        w.required_resource_mut<NextState<S>>().pending.reset();
        const S from = w.required_resource<State<S>>().current;
        if (to == from) {
            return;
        }
        app.run_schedule(on_exit(from));
        std::vector<Entity> scoped;
        for (auto [e, s] : w.view<StateScoped<S>>()) {
            if (s.value == from) {
                scoped.push_back(e);
            }
        }
        for (Entity e : scoped) {
            w.despawn(e);
        }
        w.required_resource_mut<State<S>>().current = to;
        app.run_schedule(on_enter(to));
    });
    return *this;
}

}  // namespace engine::app
