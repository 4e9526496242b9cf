// States: the current value, the pending request, and entities scoped to a value.
#pragma once

#include <optional>

#include "engine/app/schedule.hpp"

namespace engine::app {

template <class S>
struct State {
    S current;
};

// Holds one request; the last request before the transition point wins.
template <class S>
struct NextState {
    std::optional<S> pending;
    void set(S value) { pending = value; }
};

// An entity with this component is despawned (with its descendants) when its value is left.
template <class S>
struct StateScoped {
    S value;
};

template <class S>
Condition in_state(S value) {
    return Condition{
        [value](const World& w, Tick) { return w.required_resource<State<S>>().current == value; }};
}

// Requests a state change (applied at the next transition point). A state never added with
// App::add_state stops the program.
template <class S>
void request_state(World& world, S value) {
    world.required_resource_mut<NextState<S>>().set(value);
}

template <class S>
[[nodiscard]] std::optional<S> current_state(const World& world) {
    const auto* state = world.resource<State<S>>();
    return state != nullptr ? std::optional<S>(state->current) : std::nullopt;
}

}  // namespace engine::app
