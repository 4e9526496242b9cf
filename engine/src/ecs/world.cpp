/*
 * Keeps entities as slot indices with a generation each, their components in pools, and the
 * parent-child tree as Parent and Children components that are updated together. Despawning
 * detaches the entity from its parent, then destroys the subtree and frees its slots for reuse.
 * Queued commands run in order in apply_commands, while run_observers calls the handlers of one
 * event type at once.
 */
#include "engine/ecs/world.hpp"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>

#include <cxxabi.h>

#include "engine/core/assert.hpp"
#include "engine/ecs/commands.hpp"
#include "engine/log/log.hpp"

namespace engine::ecs {

std::size_t detail::next_type_id() {
    static std::atomic<std::size_t> next{0};
    // Relaxed order is enough: each caller needs a distinct number, and no other data is published
    // through the counter.
    return next.fetch_add(1, std::memory_order_relaxed);
}

void detail::missing_resource(std::string_view type) {
    core::fatal("no resource " + std::string(type) + ": is the plugin that installs it added?");
}

void detail::missing_component(Entity e, bool alive, std::string_view type) {
    const std::string who =
        e.is_null() ? std::string("the null entity")
                    : "entity " + std::to_string(e.index) + "v" + std::to_string(e.generation);
    core::fatal(who + (alive ? " has no component " : " is not alive, so has no component ") +
                std::string(type));
}

void detail::warn_several(std::string_view types) {
    static const auto logger = engine::log::logger("engine::ecs");
    logger->warn(
        "several entities have {}: what works on the one such entity skips its work while "
        "there are several",
        types);
}

std::string detail::demangled(const char* mangled) {
    int status = 0;
    const std::unique_ptr<char, decltype(&std::free)> name(
        abi::__cxa_demangle(mangled, nullptr, nullptr, &status), &std::free);
    return status == 0 && name ? std::string(name.get()) : std::string(mangled);
}

World::World() = default;
World::~World() = default;

Entity World::spawn() {
    std::uint32_t index;
    if (!free_.empty()) {
        // The slot freed last is reused first. Its generation was raised in destroy, so after 3v0
        // is destroyed the slot comes back as 3v1 and old handles to 3v0 stay dead.
        index = free_.back();
        free_.pop_back();
    } else {
        index = static_cast<std::uint32_t>(generations_.size());
        generations_.push_back(0);
        alive_.push_back(false);
    }
    alive_[index] = true;
    ++alive_count_;
    return Entity{index, generations_[index]};
}

bool World::alive(Entity e) const {
    return e.index < generations_.size() && alive_[e.index] &&
           generations_[e.index] == e.generation;
}

void World::despawn(Entity e) {
    if (!alive(e)) {
        return;
    }
    detach_from_parent(e);
    destroy(e);
}

void World::despawn_children(Entity e) {
    if (!alive(e)) {
        return;
    }
    auto* children = get<Children>(e);
    if (children == nullptr) {
        return;
    }
    // The list is moved out and the component removed first, since destroying the children changes
    // the pools that the pointer leads into.
    const std::vector<Entity> doomed = std::move(children->entities);
    remove<Children>(e);
    for (Entity child : doomed) {
        destroy(child);
    }
}

// Destroys e and its subtree without touching e's parent (the caller has detached it, or the
// parent is being destroyed too).
void World::destroy(Entity e) {
    if (!alive(e)) {
        return;
    }
    if (auto* children = get<Children>(e)) {
        // Taken out of the pool before recursing, because each child's destruction removes
        // components from the same pools.
        const std::vector<Entity> doomed = std::move(children->entities);
        for (Entity child : doomed) {
            destroy(child);
        }
    }
    for (auto& p : pools_) {
        if (p) {
            p->remove(e.index);
        }
    }
    alive_[e.index] = false;
    ++generations_[e.index];
    free_.push_back(e.index);
    --alive_count_;
}

void World::detach_from_parent(Entity e) {
    const Parent* parent = get<Parent>(e);
    if (parent == nullptr) {
        return;
    }
    if (auto* siblings = get<Children>(parent->entity)) {
        auto& list = siblings->entities;
        // Children stays on the old parent even when its list becomes empty.
        list.erase(std::remove(list.begin(), list.end(), e), list.end());
    }
    remove<Parent>(e);
}

void World::set_parent(Entity child, Entity parent) {
    if (!alive(child) || !alive(parent) || child == parent) {
        return;
    }
    // Walks up from the new parent to refuse a cycle. If A is the parent of B, set_parent(A, B)
    // visits B, then A, and returns with the tree unchanged.
    for (std::optional<Entity> up = parent; up; up = parent_of(*up)) {
        if (*up == child) {
            return;
        }
    }
    // Done after all checks, so a refused call keeps the old parent.
    detach_from_parent(child);
    insert(child, Parent{parent});
    if (auto* children = get<Children>(parent)) {
        children->entities.push_back(child);
    } else {
        insert(parent, Children{{child}});
    }
}

std::optional<Entity> World::parent_of(Entity e) const {
    const Parent* p = get<Parent>(e);
    return p != nullptr ? std::optional<Entity>(p->entity) : std::nullopt;
}

const std::vector<Entity>& World::children_of(Entity e) const {
    // A shared empty list lets the function return a reference when e has no children.
    static const std::vector<Entity> none;
    const Children* c = get<Children>(e);
    return c != nullptr ? c->entities : none;
}

void World::apply_commands() {
    if (queue_.empty()) {
        return;
    }
    // One tick covers the whole batch, and an empty queue does not advance it.
    advance_tick();
    while (!queue_.empty()) {
        // The command leaves the queue before it runs, so it may add more; the loop runs those in
        // this same call.
        Command command = std::move(queue_.front());
        queue_.pop_front();
        command(*this);
    }
}

void World::run_observers(std::size_t event_type, Entity target, const void* event) {
    if (event_type >= observers_.size() || !alive(target)) {
        return;
    }
    Commands commands(*this);
    // Copy: a handler may register another observer and reallocate the list.
    const auto handlers = observers_[event_type];
    for (const auto& handler : handlers) {
        handler(*this, commands, target, event);
    }
}

}  // namespace engine::ecs
