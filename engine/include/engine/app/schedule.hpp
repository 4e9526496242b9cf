// Systems, run conditions, system sets and chains, and the schedules that hold them.
//
// A system is any callable taking SystemContext&. A registered system is copied into its slot,
// so a function object's members are that registration's own memory (two registrations of one
// function object keep separate memories). Items of a schedule run in registration order; a set
// runs where it was first configured, its shared conditions evaluated once per run.
#pragma once

#include <algorithm>
#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/app/messages.hpp"
#include "engine/app/time.hpp"
#include "engine/ecs/commands.hpp"
#include "engine/ecs/world.hpp"

namespace engine::app {

using ecs::Commands;
using ecs::Entity;
using ecs::Tick;
using ecs::World;

// A label made from any enum value: schedules (stages, state enter/exit) and system sets.
struct Label {
    std::size_t type = 0;
    std::int64_t value = 0;
    friend bool operator==(const Label&, const Label&) = default;

    template <class E>
    requires std::is_enum_v<E>
    static Label of(E value) { return Label{ecs::type_id<E>(), static_cast<std::int64_t>(value)}; }
};

enum class Stage { Startup, First, PreUpdate, FixedUpdate, Update, PostUpdate };

namespace detail {
template <class S>
struct OnEnterTag {};
template <class S>
struct OnExitTag {};
}  // namespace detail

template <class S>
Label on_enter(S value) {
    return Label{ecs::type_id<detail::OnEnterTag<S>>(), static_cast<std::int64_t>(value)};
}
template <class S>
Label on_exit(S value) {
    return Label{ecs::type_id<detail::OnExitTag<S>>(), static_cast<std::int64_t>(value)};
}

// What a system sees while it runs.
class SystemContext {
public:
    SystemContext(World& w, Tick last_run, Tick this_run,
                  std::unordered_map<std::size_t, std::uint64_t>& cursors)
        : world(w), commands(w), last_run_(last_run), this_run_(this_run), cursors_(&cursors) {}

    World& world;
    Commands commands;

    // The tick of this system's previous run (0 before its first run) and of this run.
    [[nodiscard]] Tick last_run() const { return last_run_; }
    [[nodiscard]] Tick this_run() const { return this_run_; }

    // The resource exists and was written since this system last ran (by anyone else).
    template <class T>
    [[nodiscard]] bool changed() const {
        const auto t = world.resource_changed_tick<T>();
        return t && *t > last_run_;
    }
    // The resource exists and was inserted or replaced since this system last ran.
    template <class T>
    [[nodiscard]] bool added() const {
        const auto t = world.resource_added_tick<T>();
        return t && *t > last_run_;
    }

    // This run did nothing, for want of what it works on (the one entity of a kind, say): the
    // system's last-run tick stays where it was, so a change it could not act on is still news
    // at its next run.
    void skip_run() { skipped_ = true; }
    [[nodiscard]] bool skipped() const { return skipped_; }

    template <class T>
    [[nodiscard]] const T* resource() const {
        return world.resource<T>();
    }
    template <class T>
    [[nodiscard]] T* resource_mut() const {
        return world.resource_mut<T>();
    }
    // Stop the program, naming the type, when the resource is missing (see World).
    template <class T>
    [[nodiscard]] const T& required_resource() const {
        return world.required_resource<T>();
    }
    template <class T>
    [[nodiscard]] T& required_resource_mut() const {
        return world.required_resource_mut<T>();
    }
    [[nodiscard]] const Time& time() const { return world.required_resource<Time>(); }

    // The messages of type M this system has not seen yet; reading moves its cursor. A message
    // type never added with App::add_message stops the program, for reading and writing.
    template <class M>
    MessageRange<M> read() {
        const auto& messages = world.required_resource<Messages<M>>();
        auto& cursor = (*cursors_)[ecs::type_id<M>()];
        const std::uint64_t from = std::max(cursor, messages.start_sequence());
        cursor = messages.end_sequence();
        return MessageRange<M>(&messages, from, cursor);
    }
    template <class M>
    void write(M message) {
        world.required_resource_mut<Messages<M>>().write(std::move(message));
    }

private:
    Tick last_run_;
    Tick this_run_;
    std::unordered_map<std::size_t, std::uint64_t>* cursors_;
    bool skipped_ = false;
};

using SystemFn = std::function<void(SystemContext&)>;

// A run condition; each registered instance keeps its own last-run tick.
struct Condition {
    std::function<bool(const World&, Tick last_run)> test;
    Tick last_run = 0;

    bool evaluate(World& world) {
        const Tick now = world.advance_tick();
        const bool result = test(world, last_run);
        last_run = now;
        return result;
    }
};

template <class F>
requires std::is_invocable_r_v<bool, F, const World&> Condition condition(F f) {
    return Condition{[f = std::move(f)](const World& w, Tick) { return f(w); }};
}
// The resource exists and was written since this condition was last evaluated.
template <class T>
Condition resource_changed() {
    return Condition{[](const World& w, Tick last) {
        const auto t = w.resource_changed_tick<T>();
        return t && *t > last;
    }};
}
// The resource exists and was inserted or replaced since this condition was last evaluated.
template <class T>
Condition resource_added() {
    return Condition{[](const World& w, Tick last) {
        const auto t = w.resource_added_tick<T>();
        return t && *t > last;
    }};
}

// One registered system with its own conditions, ticks and message cursors.
struct SystemSlot {
    std::string name;  // names the system when it stops the program
    SystemFn run;
    Tick last_run = 0;
    std::unordered_map<std::size_t, std::uint64_t> cursors;
};

// A node of a schedule: either one system, or a group of nodes (a set and/or a chain).
struct Node {
    std::unique_ptr<SystemSlot> system;
    std::vector<Node> children;
    std::vector<Condition> conditions;
    std::optional<Label> set;
    bool chained = false;  // run children in order with commands applied in between
};

// Builder for what add_systems takes: a system, a chain, a group, or a set label.
class Systems {
public:
    explicit Systems(Node node) : node_(std::move(node)) {}

    // Conditions combine with AND, evaluated left to right, stopping at the first false.
    Systems&& run_if(Condition c) && {
        node_.conditions.push_back(std::move(c));
        return std::move(*this);
    }
    // Adds these systems to the set (configured where the set was first named).
    Systems&& in_set(Label set) && {
        target_set_ = set;
        return std::move(*this);
    }
    template <class E>
    Systems&& in_set(E set) && {
        return std::move(*this).in_set(Label::of(set));
    }

    Node take_node() && { return std::move(node_); }
    [[nodiscard]] const std::optional<Label>& target_set() const { return target_set_; }

private:
    Node node_;
    std::optional<Label> target_set_;
};

template <class F>
concept SystemCallable = std::is_invocable_v<F&, SystemContext&>;

// A system that throws stops the program with its name and the exception's message.
template <SystemCallable F>
Systems system(F f, std::string name = {}) {
    Node n;
    n.system = std::make_unique<SystemSlot>();
    n.system->name = std::move(name);
    n.system->run = SystemFn(std::move(f));
    return Systems(std::move(n));
}
inline Systems to_systems(Systems s) {
    return s;
}
template <SystemCallable F>
Systems to_systems(F f) {
    return system(std::move(f));
}

namespace detail {
template <class... Items>
Node group_node(bool chained, Items&&... items) {
    Node n;
    n.chained = chained;
    (n.children.push_back(to_systems(std::forward<Items>(items)).take_node()), ...);
    return n;
}
}  // namespace detail

// Runs each item after the previous one, with queued commands applied in between.
template <class... Items>
Systems chain(Items&&... items) {
    return Systems(detail::group_node(true, std::forward<Items>(items)...));
}
// Items with no order among them beyond registration order, sharing the group's conditions.
template <class... Items>
Systems group(Items&&... items) {
    return Systems(detail::group_node(false, std::forward<Items>(items)...));
}
// A (possibly empty) set; systems join it later with in_set. Put sets into chain() to order
// them and add run_if to share a condition.
template <class E>
Systems set(E label) {
    Node n;
    n.set = Label::of(label);
    return Systems(std::move(n));
}

// A list of nodes run in registration order.
class Schedule {
public:
    void add(Systems systems);
    // Runs every node; commands are applied between the systems of chains and at the end.
    void run(World& world);
    [[nodiscard]] bool empty() const { return nodes_.empty(); }

private:
    static void run_node(Node& node, World& world);
    static Node* find_set(std::vector<Node>& nodes, const Label& set);
    std::vector<Node> nodes_;
};

}  // namespace engine::app
