// The world: entities, their components (one sparse-set pool per type), resources with change
// ticks, the ordered hierarchy, the deferred command queue and entity-targeted observers.
//
// Single-threaded. References returned by get()/resource() stay valid until the next structural
// change of the same pool or resource (insert, remove, despawn); systems make structural changes
// through Commands, which are applied between systems, never while a query is being walked.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/ecs/entity.hpp"

namespace engine::ecs {

class World;
class Commands;

// Ordered hierarchy. Children keep the order in which they were attached, so "first child"
// is stable.
struct Parent {
    Entity entity;
};
struct Children {
    std::vector<Entity> entities;
};

namespace detail {

struct PoolBase {
    virtual ~PoolBase() = default;
    virtual void remove(std::uint32_t index) = 0;
};

template <class T>
class Pool final : public PoolBase {
public:
    T* get(Entity e) {
        const std::uint32_t slot = slot_of(e.index);
        return slot != absent && entities_[slot] == e ? &values_[slot] : nullptr;
    }

    T& insert(Entity e, T value) {
        if (T* existing = get(e)) {
            *existing = std::move(value);
            return *existing;
        }
        if (e.index >= sparse_.size()) {
            sparse_.resize(e.index + 1, absent);
        }
        sparse_[e.index] = static_cast<std::uint32_t>(entities_.size());
        entities_.push_back(e);
        values_.push_back(std::move(value));
        return values_.back();
    }

    void remove(std::uint32_t index) override {
        const std::uint32_t slot = slot_of(index);
        if (slot == absent) {
            return;
        }
        const std::uint32_t last = static_cast<std::uint32_t>(entities_.size() - 1);
        if (slot != last) {
            entities_[slot] = entities_[last];
            values_[slot] = std::move(values_[last]);
            sparse_[entities_[slot].index] = slot;
        }
        entities_.pop_back();
        values_.pop_back();
        sparse_[index] = absent;
    }

    [[nodiscard]] const std::vector<Entity>& entities() const { return entities_; }
    [[nodiscard]] std::size_t size() const { return entities_.size(); }

private:
    static constexpr std::uint32_t absent = UINT32_MAX;
    std::uint32_t slot_of(std::uint32_t index) const {
        return index < sparse_.size() ? sparse_[index] : absent;
    }

    std::vector<std::uint32_t> sparse_;
    std::vector<Entity> entities_;
    std::vector<T> values_;
};

struct ResourceBase {
    virtual ~ResourceBase() = default;
    Tick added = 0;
    Tick changed = 0;
};

template <class T>
struct ResourceBox final : ResourceBase {
    explicit ResourceBox(T v) : value(std::move(v)) {}
    T value;
};

// Stop the program through engine::core::fatal, naming the type; out of line so that the
// templates stay small.
[[noreturn]] void missing_resource(std::string_view type);
[[noreturn]] void missing_component(Entity e, bool alive, std::string_view type);
// Writes the warning that several entities have `types`; out of line, so that the templates
// stay small and this header needs no logger.
void warn_several(std::string_view types);

// Stands for the combination of component types a single() looks for, so that each
// combination is warned about once.
template <class... Ts>
struct SingleOf {};

template <class... Ts>
std::string type_names() {
    std::string names;
    ((names += (names.empty() ? "" : ", "), names += type_name<Ts>()), ...);
    return names;
}

}  // namespace detail

// What an observer receives when an event is triggered on an entity.
template <class E>
struct Trigger {
    World& world;
    Commands& commands;
    Entity target;
    const E& event;
};

class World {
public:
    World();
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // Entities ---------------------------------------------------------------------------
    Entity spawn();
    template <class... Cs>
    Entity spawn_with(Cs&&... components) {
        const Entity e = spawn();
        (insert(e, std::forward<Cs>(components)), ...);
        return e;
    }
    [[nodiscard]] bool alive(Entity e) const;
    // Despawns the entity and all its descendants, and detaches it from its parent.
    void despawn(Entity e);
    // Despawns every descendant; the entity itself stays.
    void despawn_children(Entity e);
    [[nodiscard]] std::size_t entity_count() const { return alive_count_; }

    // Components -------------------------------------------------------------------------
    // Inserting on a dead entity does nothing (and returns nullptr).
    template <class T>
    T* insert(Entity e, T value) {
        if (!alive(e)) {
            return nullptr;
        }
        return &pool<std::decay_t<T>>().insert(e, std::move(value));
    }
    template <class T>
    void remove(Entity e) {
        if (alive(e)) {
            pool<T>().remove(e.index);
        }
    }
    template <class T>
    [[nodiscard]] T* get(Entity e) {
        auto* p = find_pool<T>();
        return p != nullptr ? p->get(e) : nullptr;
    }
    template <class T>
    [[nodiscard]] const T* get(Entity e) const {
        return const_cast<World*>(this)->get<T>(e);
    }
    // Required access, for a component the entity is known to hold: its absence (or a dead
    // entity) is a programming error, so the program stops, naming the entity and the type.
    template <class T>
    [[nodiscard]] T& required_get(Entity e) {
        T* value = get<T>(e);
        if (value == nullptr) {
            detail::missing_component(e, alive(e), type_name<T>());
        }
        return *value;
    }
    template <class T>
    [[nodiscard]] const T& required_get(Entity e) const {
        return const_cast<World*>(this)->required_get<T>(e);
    }
    template <class T>
    [[nodiscard]] bool has(Entity e) const {
        return get<T>(e) != nullptr;
    }
    template <class T>
    [[nodiscard]] std::size_t count() const {
        auto* p = const_cast<World*>(this)->find_pool<T>();
        return p != nullptr ? p->size() : 0;
    }

    // Every entity that has all of Ts, with references to those components. Order is the
    // storage order of the first type; adding or removing components of the walked types
    // during the walk is not allowed (use Commands).
    template <class... Ts>
    class View;
    template <class First, class... Rest>
    View<First, Rest...> view();

    // The one entity that has all of Ts, or nothing when there is none or several. A system that
    // works on the single entity of a kind does nothing in such a frame. Several are also
    // warned about in the log, once per combination of types in the life of the world, so that
    // a duplicate shows without flooding the log every frame.
    template <class... Ts>
    [[nodiscard]] std::optional<Entity> single();
    template <class... Ts>
    [[nodiscard]] std::optional<Entity> single() const {
        return const_cast<World*>(this)->single<Ts...>();
    }

    // Hierarchy --------------------------------------------------------------------------
    // Attaches child as the last child of parent (detaching it from any previous parent).
    // Does nothing when either is dead or when it would make a cycle.
    void set_parent(Entity child, Entity parent);
    [[nodiscard]] std::optional<Entity> parent_of(Entity e) const;
    [[nodiscard]] const std::vector<Entity>& children_of(Entity e) const;

    // Resources --------------------------------------------------------------------------
    // Creates or replaces; both count as "inserted" and "changed" at the current tick.
    template <class T>
    T& insert_resource(T value) {
        auto& slot = resource_slot(type_id<T>());
        slot = std::make_unique<detail::ResourceBox<T>>(std::move(value));
        slot->added = tick_;
        slot->changed = tick_;
        return static_cast<detail::ResourceBox<T>&>(*slot).value;
    }
    template <class T>
    T& init_resource() {
        if (T* existing = resource_mut_unstamped<T>()) {
            return *existing;
        }
        return insert_resource<T>(T{});
    }
    // Removing an absent resource is fine.
    template <class T>
    void remove_resource() {
        const std::size_t id = type_id<T>();
        if (id < resources_.size()) {
            resources_[id].reset();
        }
    }
    template <class T>
    [[nodiscard]] bool has_resource() const {
        return find_resource(type_id<T>()) != nullptr;
    }
    // Read access: no change stamp.
    template <class T>
    [[nodiscard]] const T* resource() const {
        const auto* box = find_resource(type_id<T>());
        return box != nullptr ? &static_cast<const detail::ResourceBox<T>*>(box)->value : nullptr;
    }
    // Write access: stamps the resource as changed at the current tick, whether or not the
    // caller then changes its value.
    template <class T>
    [[nodiscard]] T* resource_mut() {
        auto* box = find_resource(type_id<T>());
        if (box == nullptr) {
            return nullptr;
        }
        box->changed = tick_;
        return &static_cast<detail::ResourceBox<T>*>(box)->value;
    }
    // Required access, for a resource a plugin always installs: its absence is a programming
    // error (a forgotten plugin), so the program stops, naming the type, instead of a feature
    // going quietly dead. The write access stamps like resource_mut.
    template <class T>
    [[nodiscard]] const T& required_resource() const {
        const T* value = resource<T>();
        if (value == nullptr) {
            detail::missing_resource(type_name<T>());
        }
        return *value;
    }
    template <class T>
    [[nodiscard]] T& required_resource_mut() {
        T* value = resource_mut<T>();
        if (value == nullptr) {
            detail::missing_resource(type_name<T>());
        }
        return *value;
    }
    // Ticks of the last insert and the last write; nullopt when absent.
    template <class T>
    [[nodiscard]] std::optional<Tick> resource_added_tick() const {
        const auto* box = find_resource(type_id<T>());
        return box != nullptr ? std::optional<Tick>(box->added) : std::nullopt;
    }
    template <class T>
    [[nodiscard]] std::optional<Tick> resource_changed_tick() const {
        const auto* box = find_resource(type_id<T>());
        return box != nullptr ? std::optional<Tick>(box->changed) : std::nullopt;
    }

    // Change ticks -----------------------------------------------------------------------
    [[nodiscard]] Tick tick() const { return tick_; }
    Tick advance_tick() { return ++tick_; }

    // Deferred commands ------------------------------------------------------------------
    using Command = std::function<void(World&)>;
    void queue(Command command) { queue_.push_back(std::move(command)); }
    // Applies queued commands in order, including those queued while applying, until the
    // queue is empty. Advances the tick once, so writes made by commands are seen as changes.
    void apply_commands();
    [[nodiscard]] bool has_pending_commands() const { return !queue_.empty(); }

    // Observers --------------------------------------------------------------------------
    template <class E>
    void add_observer(std::function<void(Trigger<E>&)> handler) {
        observers_for(type_id<E>())
            .push_back(
                [h = std::move(handler)](World& w, Commands& c, Entity target, const void* event) {
                    Trigger<E> t{w, c, target, *static_cast<const E*>(event)};
                    h(t);
                });
    }
    // Runs the observers of E now for the target (dead targets are skipped), then applies
    // the commands queued so far, including those the observers queued.
    template <class E>
    void trigger(Entity target, const E& event) {
        run_observers(type_id<E>(), target, &event);
        apply_commands();
    }
    // Used by the command that Commands::trigger queues: runs the observers without
    // flushing, because the command queue is already being applied.
    void run_observers(std::size_t event_type, Entity target, const void* event);

private:
    using Observer = std::function<void(World&, Commands&, Entity, const void*)>;

    template <class T>
    detail::Pool<T>& pool() {
        const std::size_t id = type_id<T>();
        if (id >= pools_.size()) {
            pools_.resize(id + 1);
        }
        if (!pools_[id]) {
            pools_[id] = std::make_unique<detail::Pool<T>>();
        }
        return static_cast<detail::Pool<T>&>(*pools_[id]);
    }
    template <class T>
    detail::Pool<T>* find_pool() {
        const std::size_t id = type_id<T>();
        return id < pools_.size() ? static_cast<detail::Pool<T>*>(pools_[id].get()) : nullptr;
    }
    template <class T>
    T* resource_mut_unstamped() {
        auto* box = find_resource(type_id<T>());
        return box != nullptr ? &static_cast<detail::ResourceBox<T>*>(box)->value : nullptr;
    }
    detail::ResourceBase* find_resource(std::size_t id) const {
        return id < resources_.size() ? resources_[id].get() : nullptr;
    }
    std::unique_ptr<detail::ResourceBase>& resource_slot(std::size_t id) {
        if (id >= resources_.size()) {
            resources_.resize(id + 1);
        }
        return resources_[id];
    }
    std::vector<Observer>& observers_for(std::size_t id) {
        if (id >= observers_.size()) {
            observers_.resize(id + 1);
        }
        return observers_[id];
    }
    void detach_from_parent(Entity e);
    void destroy(Entity e);

    std::vector<std::uint32_t> generations_;
    std::vector<bool> alive_;
    std::vector<std::uint32_t> free_;
    std::size_t alive_count_ = 0;
    std::vector<std::unique_ptr<detail::PoolBase>> pools_;
    std::vector<std::unique_ptr<detail::ResourceBase>> resources_;
    std::vector<std::vector<Observer>> observers_;
    std::deque<Command> queue_;
    Tick tick_ = 1;
    std::vector<bool> warned_several_;  // by type_id of SingleOf<Ts...>
};

// Holds the pools of its types, found once; each entity of the first pool is tested and its
// components fetched through them, one lookup per component.
template <class... Ts>
class World::View {
public:
    using Item = std::tuple<Entity, Ts&...>;

    class iterator {
    public:
        iterator(const View* view, std::size_t slot) : view_(view), slot_(slot) { skip(); }
        Item operator*() const {
            return std::apply(
                [this](Ts*... components) { return Item(view_->entity_at(slot_), *components...); },
                current_);
        }
        iterator& operator++() {
            ++slot_;
            skip();
            return *this;
        }
        bool operator==(const iterator& other) const { return slot_ == other.slot_; }

    private:
        void skip() {
            while (slot_ < view_->size() && !view_->fetch(slot_, current_)) {
                ++slot_;
            }
        }
        const View* view_;
        std::size_t slot_;
        std::tuple<Ts*...> current_{};
    };

    explicit View(std::tuple<detail::Pool<Ts>*...> pools) : pools_(pools) {
        // A missing pool means no entity has that component: the view is empty.
        const bool all = std::apply([](auto*... p) { return (... && (p != nullptr)); }, pools_);
        entities_ = all ? &std::get<0>(pools_)->entities() : nullptr;
    }
    iterator begin() const { return iterator(this, 0); }
    iterator end() const { return iterator(this, size()); }
    [[nodiscard]] bool empty() const { return begin() == end(); }

private:
    [[nodiscard]] std::size_t size() const { return entities_ != nullptr ? entities_->size() : 0; }
    [[nodiscard]] Entity entity_at(std::size_t slot) const { return (*entities_)[slot]; }
    // Looks up every component of the entity at `slot`; false when one is missing.
    bool fetch(std::size_t slot, std::tuple<Ts*...>& out) const {
        return fetch_each(entity_at(slot), out, std::index_sequence_for<Ts...>{});
    }
    template <std::size_t... I>
    bool fetch_each(Entity e, std::tuple<Ts*...>& out, std::index_sequence<I...>) const {
        return (... && ((std::get<I>(out) = std::get<I>(pools_)->get(e)) != nullptr));
    }

    std::tuple<detail::Pool<Ts>*...> pools_;
    const std::vector<Entity>* entities_ = nullptr;
};

template <class First, class... Rest>
World::View<First, Rest...> World::view() {
    return View<First, Rest...>(std::make_tuple(find_pool<First>(), find_pool<Rest>()...));
}

template <class... Ts>
std::optional<Entity> World::single() {
    std::optional<Entity> found;
    for (auto&& item : view<Ts...>()) {
        if (found) {
            const std::size_t id = type_id<detail::SingleOf<Ts...>>();
            if (id >= warned_several_.size()) {
                warned_several_.resize(id + 1, false);
            }
            if (!warned_several_[id]) {
                warned_several_[id] = true;
                detail::warn_several(detail::type_names<Ts...>());
            }
            return std::nullopt;
        }
        found = std::get<0>(item);
    }
    return found;
}

}  // namespace engine::ecs
