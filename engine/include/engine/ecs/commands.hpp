// Deferred commands: what systems ask of the world while they run. spawn() reserves the entity
// at once (its handle is valid immediately); everything else is queued and applied in queue
// order when the framework next applies commands (end of each stage, each fixed step, each
// state schedule, and between the systems of a chain). Commands on a dead entity do nothing.
#pragma once

#include <utility>

#include "engine/ecs/world.hpp"

namespace engine::ecs {

class EntityCommands;

class Commands {
public:
    explicit Commands(World& world) : world_(&world) {}

    EntityCommands spawn();
    template <class... Cs>
    EntityCommands spawn(Cs&&... components);
    EntityCommands entity(Entity e);

    template <class T>
    void insert_resource(T value) {
        world_->queue(
            [v = std::move(value)](World& w) mutable { w.insert_resource(std::move(v)); });
    }
    template <class T>
    void remove_resource() {
        world_->queue([](World& w) { w.remove_resource<T>(); });
    }
    // Fires the observers of E for target when applied; their commands join this same pass.
    template <class E>
    void trigger(Entity target, E event) {
        world_->queue([target, ev = std::move(event)](World& w) {
            w.run_observers(type_id<E>(), target, &ev);
        });
    }
    // Any other deferred change to the world.
    void queue(World::Command command) { world_->queue(std::move(command)); }

    [[nodiscard]] World& world() const { return *world_; }

private:
    World* world_;
};

class EntityCommands {
public:
    EntityCommands(World& world, Entity e) : world_(&world), entity_(e) {}

    [[nodiscard]] Entity id() const { return entity_; }

    template <class T>
    EntityCommands& insert(T value) {
        world_->queue(
            [e = entity_, v = std::move(value)](World& w) mutable { w.insert(e, std::move(v)); });
        return *this;
    }
    template <class T>
    EntityCommands& remove() {
        world_->queue([e = entity_](World& w) { w.remove<T>(e); });
        return *this;
    }
    // The link is made when applied, so "despawn the children, then add new ones" keeps the
    // new ones.
    EntityCommands& set_parent(Entity parent) {
        world_->queue([e = entity_, parent](World& w) { w.set_parent(e, parent); });
        return *this;
    }
    // Spawns a child (reserved now, attached when applied) and returns its commands.
    template <class... Cs>
    EntityCommands spawn_child(Cs&&... components);
    void despawn() {
        world_->queue([e = entity_](World& w) { w.despawn(e); });
    }
    EntityCommands& despawn_children() {
        world_->queue([e = entity_](World& w) { w.despawn_children(e); });
        return *this;
    }
    template <class E>
    EntityCommands& trigger(E event) {
        Commands(*world_).trigger(entity_, std::move(event));
        return *this;
    }

private:
    World* world_;
    Entity entity_;
};

inline EntityCommands Commands::spawn() {
    return EntityCommands(*world_, world_->spawn());
}

template <class... Cs>
EntityCommands Commands::spawn(Cs&&... components) {
    EntityCommands ec = spawn();
    (ec.insert(std::forward<Cs>(components)), ...);
    return ec;
}

inline EntityCommands Commands::entity(Entity e) {
    return EntityCommands(*world_, e);
}

template <class... Cs>
EntityCommands EntityCommands::spawn_child(Cs&&... components) {
    EntityCommands child = Commands(*world_).spawn(std::forward<Cs>(components)...);
    child.set_parent(entity_);
    return child;
}

}  // namespace engine::ecs
