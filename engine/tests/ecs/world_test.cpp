// The world's semantics: handles, components, hierarchy, resources, commands, observers.
#include "engine/ecs/world.hpp"
#include "engine/ecs/commands.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <spdlog/sinks/base_sink.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/log/log.hpp"

using engine::ecs::Commands;
using engine::ecs::Entity;
using engine::ecs::Trigger;
using engine::ecs::World;

namespace {
struct Name {
    std::string value;
};
struct Health {
    int value = 0;
};
struct Marker {};
struct Ping {
    int value = 0;
};
}  // namespace

TEST(World, StaleHandlesNeverReachARecycledEntity) {
    World w;
    const Entity old = w.spawn_with(Name{"old"});
    w.despawn(old);
    const Entity recycled = w.spawn_with(Name{"new"});
    // The test means something only if the slot is really reused, so it stops here when the index
    // differs.
    ASSERT_EQ(recycled.index, old.index);
    EXPECT_NE(recycled, old);

    EXPECT_FALSE(w.alive(old));
    EXPECT_EQ(w.get<Name>(old), nullptr);
    // Writes through the stale handle must be ignored. Matching by index alone would give the new
    // entity a Health, strip its Name and then despawn it.
    w.insert(old, Health{5});
    EXPECT_FALSE(w.has<Health>(recycled));
    w.remove<Name>(old);
    w.despawn(old);
    ASSERT_TRUE(w.alive(recycled));
    EXPECT_EQ(w.get<Name>(recycled)->value, "new");
}

TEST(World, ViewAndSingle) {
    World w;
    const Entity a = w.spawn_with(Name{"a"}, Health{1});
    w.spawn_with(Name{"b"});
    const Entity c = w.spawn_with(Name{"c"}, Health{3});

    std::vector<std::string> seen;
    // The loop variables refer to the stored components, so the multiplication reaches the world.
    // The text is recorded first, which is why it shows 3 while the component ends at 30.
    for (auto [e, name, health] : w.view<Name, Health>()) {
        seen.push_back(name.value + std::to_string(health.value));
        health.value *= 10;
    }
    // The entity named b has no Health, so the view passes over it.
    EXPECT_EQ(seen, (std::vector<std::string>{"a1", "c3"}));
    EXPECT_EQ(w.get<Health>(c)->value, 30);

    EXPECT_FALSE(w.single<Marker>()) << "none";
    EXPECT_TRUE((w.view<Name, Marker>().empty())) << "no entity has ever had a Marker";
    w.insert(a, Marker{});
    EXPECT_EQ(w.single<Marker>(), a);
    EXPECT_EQ((w.single<Name, Marker>()), a);
}

// Records what the world's logger writes while it lives.
class LogCapture : public spdlog::sinks::base_sink<std::mutex> {
public:
    std::vector<std::string> lines;

protected:
    void sink_it_(const spdlog::details::log_msg& message) override {
        // The payload is a view into the message being logged, so its text is copied to outlast
        // the call.
        lines.emplace_back(fmt::to_string(message.payload));
    }
    void flush_() override {}
};

// A system on the single entity of a kind skips its work when there is none or several, so
// single() finds only one; several are warned about once per kind, not at every look.
TEST(World, SingleFindsExactlyOneAndWarnsOnceAboutSeveral) {
    auto logger = engine::log::logger("engine::ecs");
    auto capture = std::make_shared<LogCapture>();
    // The logger is shared by name beyond this test, so the sink added here has to be taken off
    // again at the end.
    logger->sinks().push_back(capture);

    struct Case {
        const char* what;
        int markers;
        bool found;
    };
    const Case cases[] = {{"none", 0, false}, {"one", 1, true}, {"several", 3, false}};
    for (const Case& c : cases) {
        // A new world for each case keeps the marker counts at 0, 1 and 3 instead of adding up,
        // and starts with no warning given yet.
        World w;
        w.spawn_with(Name{"unmarked"});
        std::vector<Entity> marked;
        marked.reserve(static_cast<std::size_t>(c.markers));
        for (int i = 0; i < c.markers; ++i) {
            marked.push_back(w.spawn_with(Name{"marked"}, Marker{}));
        }
        capture->lines.clear();
        for (int frame = 0; frame < 3; ++frame) {
            const auto found = w.single<Marker>();
            EXPECT_EQ(found.has_value(), c.found) << c.what;
            if (c.found) {
                EXPECT_EQ(found, marked.front()) << c.what;
            }
            // Finding none and finding several both give an empty optional, and two empty
            // optionals compare equal, so this check holds for all three cases.
            EXPECT_EQ((w.single<Name, Marker>()), found) << c.what << ", with another type";
        }
        EXPECT_FALSE(w.single<Health>()) << c.what << ", a type no entity has had";
        if (c.markers > 1) {
            // Three frames with two kinds of lookup make six looks, yet only two lines may appear.
            // They come in the order of the first looks: Marker alone, then Name with Marker.
            ASSERT_EQ(capture->lines.size(), 2U) << c.what << ": once for each kind looked for";
            EXPECT_NE(capture->lines[0].find("several entities have (anonymous namespace)::Marker"),
                      std::string::npos)
                << capture->lines[0];
            EXPECT_NE(capture->lines[1].find("(anonymous namespace)::Name, "
                                             "(anonymous namespace)::Marker"),
                      std::string::npos)
                << capture->lines[1];
        } else {
            EXPECT_TRUE(capture->lines.empty()) << c.what;
        }
    }
    auto& sinks = logger->sinks();
    // Removes the sink by pointer identity, leaving the logger's other sinks in place.
    sinks.erase(std::remove(sinks.begin(), sinks.end(), capture), sinks.end());
}

TEST(World, TypeNamesAreSpelledAsInTheSource) {
    EXPECT_EQ(engine::ecs::type_name<Entity>(), "engine::ecs::Entity");
    EXPECT_EQ(engine::ecs::type_name<engine::ecs::Trigger<Entity>>(),
              "engine::ecs::Trigger<engine::ecs::Entity>");
    // The messages matched elsewhere in these tests contain such names, so their spelling matters
    // beyond this check.
    EXPECT_EQ(engine::ecs::type_name<Health>(), "(anonymous namespace)::Health");
}

// A forgotten plugin must not leave a feature quietly dead: required access stops, naming what
// is missing (and which entity lacks a component).
TEST(WorldDeathTest, RequiredAccessStopsNamingTheType) {
    // These three entities take indices 0 to 2, so the next one spawned prints as 3v0, as the
    // expected messages say.
    World w;
    w.spawn_with(Name{"a"}, Health{1});
    w.spawn_with(Name{"b"}, Health{2});
    w.spawn_with(Name{"c"});
    struct Case {
        const char* what;
        // Each access is a function pointer taking the world, so the lambdas below can't capture
        // it.
        void (*access)(World&);
        const char* message;
    };
    const Case cases[] = {
        {"read", [](World& world) { (void)world.required_resource<Health>(); },
         "fatal: no resource .*Health: is the plugin that installs it added\\?"},
        {"write", [](World& world) { (void)world.required_resource_mut<Name>(); },
         "fatal: no resource .*Name: is the plugin that installs it added\\?"},
        {"component", [](World& world) { (void)world.required_get<Health>(world.spawn()); },
         "fatal: entity 3v0 has no component .*Health"},
        {"component of a dead entity",
         [](World& world) {
             // The message must name the handle that was passed in, 3v0, even though that entity
             // is already gone.
             const Entity e = world.spawn_with(Health{3});
             world.despawn(e);
             (void)world.required_get<Health>(e);
         },
         "fatal: entity 3v0 is not alive, so has no component .*Health"},
        {"component of the null entity",
         [](World& world) { (void)world.required_get<Name>(engine::ecs::null_entity); },
         "fatal: the null entity is not alive, so has no component .*Name"},
    };
    for (const Case& c : cases) {
        // Each access dies in a child process, so an entity spawned there never reaches this
        // world. That is why two cases can both expect index 3.
        EXPECT_DEATH(c.access(w), c.message) << c.what;
    }

    w.insert_resource(Health{7});
    EXPECT_EQ(w.required_resource<Health>().value, 7);
    const auto before = *w.resource_changed_tick<Health>();
    // Without a new tick the write would be stamped with the same value as the insertion, and the
    // comparison below would fail.
    w.advance_tick();
    w.required_resource_mut<Health>().value = 8;
    EXPECT_GT(*w.resource_changed_tick<Health>(), before) << "write access stamps";
    EXPECT_EQ(w.resource<Health>()->value, 8);
}

TEST(World, DespawnIsRecursiveAndChildrenKeepTheirOrder) {
    World w;
    const Entity root = w.spawn();
    const Entity first = w.spawn();
    const Entity second = w.spawn();
    const Entity grandchild = w.spawn();
    w.set_parent(first, root);
    w.set_parent(second, root);
    w.set_parent(grandchild, first);
    EXPECT_EQ(w.children_of(root), (std::vector<Entity>{first, second}));

    // Takes the grandchild along and also drops the entity from the root's child list, without
    // disturbing the sibling.
    w.despawn(first);
    EXPECT_FALSE(w.alive(grandchild));
    EXPECT_EQ(w.children_of(root), (std::vector<Entity>{second}));

    const Entity third = w.spawn();
    w.set_parent(third, root);
    // Removes what hangs below the root but not the root itself.
    w.despawn_children(root);
    EXPECT_TRUE(w.alive(root));
    EXPECT_FALSE(w.alive(second));
    EXPECT_FALSE(w.alive(third));
    EXPECT_TRUE(w.children_of(root).empty());

    // A cycle is refused.
    const Entity a = w.spawn();
    const Entity b = w.spawn();
    w.set_parent(b, a);
    w.set_parent(a, b);
    // The second link would have made each entity the other's ancestor, so it is dropped and the
    // first entity stays a root.
    EXPECT_FALSE(w.parent_of(a));
}

TEST(World, ResourcesAreOptionalAndStampedByWriteAccess) {
    World w;
    EXPECT_EQ(w.resource<Health>(), nullptr);
    w.remove_resource<Health>();  // absent is fine

    w.insert_resource(Health{1});
    const auto inserted = *w.resource_added_tick<Health>();
    w.advance_tick();
    EXPECT_EQ(w.resource<Health>()->value, 1);
    // The tick has advanced since the insertion, so a read that stamped would show up as a
    // difference here.
    EXPECT_EQ(*w.resource_changed_tick<Health>(), inserted) << "reading does not stamp";

    const auto now = w.advance_tick();
    (void)w.resource_mut<Health>();  // a write without a change in value still counts
    EXPECT_EQ(*w.resource_changed_tick<Health>(), now);
    // Write access moves only the changed tick: the added tick still tells when the resource was
    // inserted.
    EXPECT_EQ(*w.resource_added_tick<Health>(), inserted);

    w.remove_resource<Health>();
    // With the resource gone there is no tick to report, so the optional is empty.
    EXPECT_FALSE(w.resource_changed_tick<Health>());
}

TEST(Commands, SpawnReservesAtOnceAndEverythingElseWaitsForApply) {
    World w;
    Commands cmd(w);
    // The id is usable straight away, so further commands can refer to the entity before its
    // components exist.
    const Entity e = cmd.spawn(Name{"queued"}).id();
    EXPECT_TRUE(w.alive(e));
    EXPECT_FALSE(w.has<Name>(e));
    cmd.insert_resource(Health{7});
    EXPECT_FALSE(w.has_resource<Health>());

    w.apply_commands();
    EXPECT_EQ(w.get<Name>(e)->value, "queued");
    EXPECT_EQ(w.resource<Health>()->value, 7);
}

TEST(Commands, ParentLinksAreMadeWhenApplied) {
    // "Despawn the children, then add new ones" must keep the new ones.
    World w;
    const Entity panel = w.spawn();
    const Entity old_child = w.spawn();
    w.set_parent(old_child, panel);

    Commands cmd(w);
    // Queued first, so when it runs the panel has only the old child. If the next line linked the
    // new child at once instead of on apply, this command would despawn that one too.
    cmd.entity(panel).despawn_children();
    const Entity fresh = cmd.entity(panel).spawn_child(Name{"fresh"}).id();
    w.apply_commands();

    EXPECT_FALSE(w.alive(old_child));
    EXPECT_TRUE(w.alive(fresh));
    EXPECT_EQ(w.children_of(panel), (std::vector<Entity>{fresh}));
}

TEST(Commands, CommandsOnDeadEntitiesDoNothing) {
    World w;
    Commands cmd(w);
    const Entity e = cmd.spawn().id();
    // Commands run in the order they were queued, so the insert and the parent link below find the
    // entity already dead and must be skipped.
    cmd.entity(e).despawn();
    cmd.entity(e).insert(Name{"late"});
    // The parent is spawned directly and is alive, which leaves the dead child as the only reason
    // to skip the link.
    cmd.entity(e).set_parent(w.spawn());
    w.apply_commands();
    EXPECT_FALSE(w.alive(e));
    EXPECT_EQ(w.count<Name>(), 0u);
}

TEST(Observers, TriggeredByACommandAndTheirCommandsApplyInTheSamePass) {
    World w;
    std::vector<std::string> log;
    w.add_observer<Ping>([&log](Trigger<Ping>& t) {
        log.push_back("ping " + std::to_string(t.event.value));
        // Ends the chain at 3, since each ping otherwise queues another and a single apply runs
        // them all.
        if (t.event.value < 3) {
            t.commands.trigger(t.target, Ping{t.event.value + 1});
        }
        t.commands.entity(t.target).insert(Health{t.event.value});
    });
    const Entity button = w.spawn();
    Commands(w).trigger(button, Ping{1});
    EXPECT_TRUE(log.empty());

    w.apply_commands();
    EXPECT_EQ(log, (std::vector<std::string>{"ping 1", "ping 2", "ping 3"}));
    // Each observer queues its next ping before its own insert, yet the last value wins. Commands
    // queued during the pass therefore go behind those already waiting: running them nested would
    // apply the inserts as 3, 2, 1 and leave 1.
    EXPECT_EQ(w.get<Health>(button)->value, 3);
    EXPECT_FALSE(w.has_pending_commands());

    // A direct trigger runs now; a dead target runs nothing.
    w.trigger(button, Ping{3});
    // The event value is 3, so the observer runs once and queues no further ping: three entries
    // become four.
    EXPECT_EQ(log.size(), 4u);
    w.despawn(button);
    w.trigger(button, Ping{3});
    EXPECT_EQ(log.size(), 4u);
}
