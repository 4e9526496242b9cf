/*
 * Keeps a tree of nodes, either systems or groups of children, and runs it depth first in the
 * order of insertion. A node's conditions gate everything below it, and an exception from a system
 * ends the program. Queued commands are applied between the children of a chained node and once
 * more after the whole run.
 */
#include "engine/app/schedule.hpp"

#include <exception>

#include "engine/core/assert.hpp"

namespace engine::app {

namespace {

// An exception leaving a system would abandon the frame half run: a programming error, told
// with the system's name.
void run_system(SystemSlot& slot, SystemContext& ctx) {
    const auto who = [&slot] {
        return slot.name.empty() ? std::string("a system without a name")
                                 : "system '" + slot.name + "'";
    };
    try {
        slot.run(ctx);
    } catch (const std::exception& e) {
        core::fatal(who() + " threw: " + e.what());
    } catch (...) {
        core::fatal(who() + " threw an exception");
    }
}

}  // namespace

void Schedule::add(Systems systems) {
    const std::optional<Label> target = systems.target_set();
    Node node = std::move(systems).take_node();
    if (!target) {
        nodes_.push_back(std::move(node));
        return;
    }
    if (Node* set = find_set(nodes_, *target)) {
        set->children.push_back(std::move(node));
        return;
    }
    // A set named first by one of its members is configured at that place.
    Node set_node;
    set_node.set = *target;
    set_node.children.push_back(std::move(node));
    nodes_.push_back(std::move(set_node));
}

// Searches depth first, so a set nested in another is found too. The pointer leads into a node
// vector and holds only until that vector grows.
Node* Schedule::find_set(std::vector<Node>& nodes, const Label& set) {
    for (Node& n : nodes) {
        if (n.set && *n.set == set) {
            return &n;
        }
        if (Node* inner = find_set(n.children, set)) {
            return inner;
        }
    }
    return nullptr;
}

void Schedule::run(World& world) {
    for (Node& node : nodes_) {
        run_node(node, world);
    }
    world.apply_commands();
}

void Schedule::run_node(Node& node, World& world) {
    // The first condition that fails ends the node's turn, and those after it are not evaluated.
    for (Condition& c : node.conditions) {
        if (!c.evaluate(world)) {
            return;
        }
    }
    if (node.system) {
        SystemSlot& slot = *node.system;
        const Tick now = world.advance_tick();
        SystemContext ctx(world, slot.last_run, now, slot.cursors);
        run_system(slot, ctx);
        // A skipped run keeps the old tick, so the next context starts from the last run that did
        // its work.
        if (!ctx.skipped()) {
            slot.last_run = now;
        }
        return;
    }
    for (std::size_t i = 0; i < node.children.size(); ++i) {
        run_node(node.children[i], world);
        // Lets a child see what the commands of the one before it did. After the last child this
        // is left to an enclosing chain or the end of the run.
        if (node.chained && i + 1 < node.children.size()) {
            world.apply_commands();
        }
    }
}

}  // namespace engine::app
