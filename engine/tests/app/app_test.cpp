// The frame semantics the game relies on, frame by frame with manual time.
#include "engine/app/app.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

using namespace engine::app;
using engine::ecs::Entity;

namespace {

struct Counter {
    int value = 0;
};
struct Flag {};
struct Note {
    std::string text;
};
enum class Screen { Login, Connecting, Hideout };
enum class Pair { First, Second };

// A sixtieth of a second rounded down, which is also exactly two fixed steps of 8,333,333 ns at
// 120 Hz.
constexpr Nanos frame_60hz = 16'666'666;

// Appends a line to the shared log resource.
void record(World& w, std::string line) {
    w.resource_mut<std::vector<std::string>>()->push_back(std::move(line));
}

// Dereferences without a check, so a test must insert the vector resource before it logs or reads.
std::vector<std::string>& log_of(App& app) {
    return *app.world().resource_mut<std::vector<std::string>>();
}

}  // namespace

// Queued commands reach the world at the end of a stage or between the links of a chain. The same
// systems run with and without the chain to show the difference.
TEST(App, CommandsApplyAtStageEndAndBetweenChainedSystems) {
    App app;
    app.insert_resource(std::vector<std::string>{});
    // Builds a system that logs whether exactly the one Flag is visible in the world at the moment
    // it runs.
    auto probe = [](const std::string& name) {
        return [name](SystemContext& ctx) {
            record(ctx.world, name + (ctx.world.single<Flag>() ? " sees" : " blind"));
        };
    };
    auto spawn_flag = [](SystemContext& ctx) {
        if (ctx.world.count<Flag>() == 0) {
            ctx.commands.spawn(Flag{});
        }
    };
    app.add_systems(Stage::Update, chain(spawn_flag, probe("chained")));
    app.add_systems(Stage::Update, probe("same stage"));
    app.add_systems(Stage::PostUpdate, probe("next stage"));

    // The chain applies between its systems; the plain system after it in the same stage sees
    // the flag too, because the chain's apply made it visible.
    app.update(0);
    EXPECT_EQ(log_of(app),
              (std::vector<std::string>{"chained sees", "same stage sees", "next stage sees"}));

    App unchained;
    unchained.insert_resource(std::vector<std::string>{});
    unchained.add_systems(Stage::Update, spawn_flag);
    unchained.add_systems(Stage::Update, probe("same stage"));
    unchained.add_systems(Stage::PostUpdate, probe("next stage"));
    unchained.update(0);
    // With no chain the spawn waits for the end of Update, so the probe in that stage misses it
    // and the one in PostUpdate finds it.
    EXPECT_EQ(log_of(unchained), (std::vector<std::string>{"same stage blind", "next stage sees"}));
}

TEST(App, StartupRunsOnceBeforeTheFirstFrameWithItsCommandsApplied) {
    App app;
    app.insert_resource(std::vector<std::string>{});
    app.add_systems(Stage::Startup, [](SystemContext& ctx) { ctx.commands.spawn(Flag{}); });
    app.add_systems(Stage::First, [](SystemContext& ctx) {
        record(ctx.world, "first frame sees " + std::to_string(ctx.world.count<Flag>()));
    });
    app.update(0);
    app.update(frame_60hz);
    // The first 1 shows that the startup commands were applied before the First stage, or it would
    // be 0; the second shows that Startup did not run again, or it would be 2.
    EXPECT_EQ(log_of(app), (std::vector<std::string>{"first frame sees 1", "first frame sees 1"}));
}

// Writer and reader in either order: the reader sees each write exactly once, never its own.
TEST(App, ChangeDetectionSeesEveryWriteOnceInEitherOrder) {
    for (const bool writer_first : {true, false}) {
        App app;
        app.insert_resource(Counter{});
        app.insert_resource(std::vector<std::string>{});
        auto writer = [](SystemContext& ctx) {
            // The expected logs hold no such line, which is how the test proves that a system's
            // own write is not news to it.
            if (ctx.changed<Counter>()) {
                record(ctx.world, "writer saw a change");
            }
            const Time& t = ctx.time();
            // The first update leaves elapsed at 0 even though it is passed a full frame, so these
            // two values pick frames 0 and 2. The counter goes to 1 and then 2.
            const bool write_now = t.elapsed == 0 || t.elapsed == 2 * frame_60hz;
            if (write_now) {
                ctx.resource_mut<Counter>()->value += 1;
            }
        };
        auto reader = [](SystemContext& ctx) {
            if (ctx.changed<Counter>()) {
                record(ctx.world, "reader saw " + std::to_string(ctx.resource<Counter>()->value));
            }
        };
        if (writer_first) {
            app.add_systems(Stage::Update, writer);
            app.add_systems(Stage::Update, reader);
        } else {
            app.add_systems(Stage::Update, reader);
            app.add_systems(Stage::Update, writer);
        }
        for (int frame = 0; frame < 5; ++frame) {
            app.update(frame_60hz);
            // This also drops the writer-first reader's "reader saw 1" of frame 0, which is why
            // only "reader saw 2" is expected in that order.
            if (frame == 0) {
                log_of(app).clear();  // the first run sees the inserted resource as changed
            }
        }
        // Writes happen in frames 0 and 2. Writer-first: seen in the same frame (frame 2).
        // Reader-first: seen in the next frame (frame 1 for the write of frame 0, frame 3 for
        // that of frame 2).
        const std::vector<std::string> expected =
            writer_first ? std::vector<std::string>{"reader saw 2"}
                         : std::vector<std::string>{"reader saw 1", "reader saw 2"};
        EXPECT_EQ(log_of(app), expected) << (writer_first ? "writer first" : "reader first");
    }
}

// A system with nothing to work on skips its run: a change it could not act on is still news at
// its next run, whereas a run that merely returns has seen it.
TEST(App, ASkippedRunLeavesTheChangesItCouldNotActOnForTheNextRun) {
    App app;
    app.insert_resource(Counter{});
    app.insert_resource(std::vector<std::string>{});
    // Registered before both readers, so they can see the write in the frame it is made, the
    // second update.
    app.add_systems(Stage::Update, [](SystemContext& ctx) {
        if (ctx.time().elapsed == frame_60hz) {
            ctx.resource_mut<Counter>()->value = 1;
        }
    });
    for (const bool skips : {true, false}) {
        // The two readers differ only in how they leave when there is no Flag, so any difference
        // in the log comes from skip_run.
        app.add_systems(Stage::Update, [skips](SystemContext& ctx) {
            if (!ctx.changed<Counter>()) {
                return;
            }
            if (!ctx.world.single<Flag>()) {
                if (skips) {
                    ctx.skip_run();
                }
                return;
            }
            record(ctx.world, std::string(skips ? "skipping" : "returning") + " reader saw " +
                                  std::to_string(ctx.resource<Counter>()->value));
        });
    }
    app.update(0);
    app.update(frame_60hz);  // the write, with nothing to show it on
    // Spawned straight into the world between frames, so the third update is the first in which a
    // reader can act.
    app.world().spawn_with(Flag{});
    app.update(frame_60hz);
    // One more frame without a write shows that the skipping reader does not report the same
    // change twice.
    app.update(frame_60hz);
    EXPECT_EQ(log_of(app), (std::vector<std::string>{"skipping reader saw 1"}));
}

TEST(App, JustInsertedOrReplacedIsTrueOnceAfterEachInsert) {
    App app;
    app.insert_resource(std::vector<std::string>{});
    // Frame by frame: what the Update system queues, and whether the condition then holds
    // in the next frame.
    struct Step {
        const char* queue;
        bool condition_next_frame;
    };
    const std::vector<Step> steps = {
        {"insert", true},   {"nothing", false}, {"replace", true}, {"insert twice", true},
        {"nothing", false}, {"remove", false},  {"insert", true},
    };
    std::size_t frame = 0;
    bool armed = false;
    // Registered ahead of the system that queues the inserts. Those commands apply after this
    // condition was checked, so an insert can only show up in the following frame.
    app.add_systems(Stage::Update, system([](SystemContext& ctx) {
                                       record(ctx.world, "ran");
                                   }).run_if(resource_added<Counter>()));
    // Captures by reference because the loop below changes `frame` and `armed` between updates.
    app.add_systems(Stage::Update, [&steps, &frame, &armed](SystemContext& ctx) {
        // Each step spans two updates with the same `frame`; without this guard the second would
        // queue the command again.
        if (!armed) {
            return;
        }
        const std::string what = steps[frame].queue;
        if (what == "insert" || what == "replace") {
            ctx.commands.insert_resource(Counter{static_cast<int>(frame)});
        } else if (what == "insert twice") {
            ctx.commands.insert_resource(Counter{1});
            ctx.commands.insert_resource(Counter{2});
        } else if (what == "remove") {
            ctx.commands.remove_resource<Counter>();
        }
    });
    for (frame = 0; frame < steps.size(); ++frame) {
        armed = true;
        app.update(frame_60hz);
        armed = false;
        // Only the second update is judged, so lines logged while the command was being queued are
        // thrown away.
        log_of(app).clear();
        app.update(frame_60hz);  // the next frame, in which nothing is queued
        const bool ran = !log_of(app).empty();
        log_of(app).clear();
        // The "nothing" steps show that an insert does not count twice, and "remove" that a
        // missing resource does not satisfy the condition. The last insert shows that it holds
        // again after a removal.
        EXPECT_EQ(ran, steps[frame].condition_next_frame) << "after " << steps[frame].queue;
    }
}

TEST(App, StatesLastRequestWinsAndTheCurrentValueIsIgnored) {
    App app;
    app.insert_resource(std::vector<std::string>{});
    app.init_state(Screen::Login);
    for (Screen s : {Screen::Login, Screen::Connecting, Screen::Hideout}) {
        // The log uses the enum's number: Login is 0, Connecting 1 and Hideout 2.
        const std::string name = std::to_string(static_cast<int>(s));
        app.add_systems(on_enter(s),
                        [name](SystemContext& ctx) { record(ctx.world, "enter " + name); });
        app.add_systems(on_exit(s),
                        [name](SystemContext& ctx) { record(ctx.world, "exit " + name); });
    }
    // The initial value is entered at the first transition point, before a start-up request
    // is applied.
    app.add_systems(Stage::Startup,
                    [](SystemContext& ctx) { request_state(ctx.world, Screen::Hideout); });
    app.update(0);
    EXPECT_EQ(log_of(app), (std::vector<std::string>{"enter 0", "exit 0", "enter 2"}));
    log_of(app).clear();

    // Both requests come before one update, so the second overwrites the first and state 0 is
    // never entered.
    request_state(app.world(), Screen::Login);
    request_state(app.world(), Screen::Connecting);
    app.update(frame_60hz);
    EXPECT_EQ(log_of(app), (std::vector<std::string>{"exit 2", "enter 1"}));
    log_of(app).clear();

    // Asking for the current state runs neither exit nor enter, yet the request is still used up,
    // as the check on `pending` shows.
    request_state(app.world(), Screen::Connecting);
    app.update(frame_60hz);
    EXPECT_TRUE(log_of(app).empty());
    EXPECT_FALSE(app.world().resource<NextState<Screen>>()->pending);
}

TEST(App, TransitionRunsExitThenScopedDespawnThenEnter) {
    App app;
    app.insert_resource(std::vector<std::string>{});
    app.init_state(Screen::Login);
    // Counts the entities carrying a state scope by walking the view, and returns text ready for
    // the log.
    auto count_scoped = [](World& w) {
        std::size_t n = 0;
        for (auto&& item : w.view<StateScoped<Screen>>()) {
            (void)item;
            ++n;
        }
        return std::to_string(n);
    };
    // Only the root carries the scope; the child has just a Note. The later "0 notes" therefore
    // proves that despawning the root takes its child along.
    app.add_systems(on_enter(Screen::Login), [&](SystemContext& ctx) {
        const Entity root = ctx.commands.spawn(StateScoped<Screen>{Screen::Login}).id();
        ctx.commands.entity(root).spawn_child(Note{"child"});
    });
    app.add_systems(on_exit(Screen::Login), [&](SystemContext& ctx) {
        record(ctx.world, "exit sees " + count_scoped(ctx.world) + " scoped");
    });
    app.add_systems(on_enter(Screen::Hideout), [&](SystemContext& ctx) {
        // Logged before this system queues its own scoped entity, so the count covers only what
        // the despawn left behind. The new entity appears in Update, which then sees 1.
        record(ctx.world, "enter sees " + count_scoped(ctx.world) + " scoped, " +
                              std::to_string(ctx.world.count<Note>()) + " notes");
        ctx.commands.spawn(StateScoped<Screen>{Screen::Hideout});
    });
    app.add_systems(Stage::Update, [&](SystemContext& ctx) {
        record(ctx.world, "update sees " + count_scoped(ctx.world) + " scoped");
    });
    app.update(0);
    // Drops what the first frame logged while entering Login, leaving only the transition to
    // compare.
    log_of(app).clear();
    request_state(app.world(), Screen::Hideout);
    app.update(frame_60hz);
    EXPECT_EQ(log_of(app),
              (std::vector<std::string>{"exit sees 1 scoped", "enter sees 0 scoped, 0 notes",
                                        "update sees 1 scoped"}));
}

TEST(App, FixedStepCountsAndOverstep) {
    struct Case {
        std::vector<Nanos> frames;
        int steps;
        // The time left over after the whole steps, as a share of one step.
        float overstep_fraction;
    };
    // Time left over carries into the next frame: 12,500,000 gives one step and leaves 4,166,667;
    // the next 12,500,000 makes 16,666,667, which is two steps and 1 ns. The one-second frame is
    // cut to 250,000,000, which is 30 steps of 8,333,333 and 10 ns. A negative delta counts as 0.
    const std::vector<Case> cases = {
        {{0}, 0, 0.0f},              // the first frame's delta is 0
        {{0, frame_60hz}, 2, 0.0f},  // exactly two steps of 8,333,333 ns
        {{0, 8'333'332}, 0, 8'333'332.0f / 8'333'333.0f},
        {{0, 8'333'333}, 1, 0.0f},
        {{0, 12'500'000, 12'500'000}, 3, 1.0f / 8'333'333.0f},
        {{0, 1'000'000'000}, 30, 10.0f / 8'333'333.0f},  // capped at 0.25 s
        {{0, -5}, 0, 0.0f},
    };
    for (const Case& c : cases) {
        App app;
        app.set_fixed_rate(120.0);
        app.insert_resource(Counter{});
        app.add_systems(Stage::FixedUpdate, [](SystemContext& ctx) {
            // While the fixed stage runs, the clock's delta is the step and not the frame's delta.
            // 120 Hz is 8,333,333.3 ns, kept as whole nanoseconds.
            EXPECT_EQ(ctx.time().delta, 8'333'333) << "the fixed stage reads the step";
            ctx.resource_mut<Counter>()->value += 1;
        });
        for (Nanos f : c.frames) {
            app.update(f);
        }
        EXPECT_EQ(app.world().resource<Counter>()->value, c.steps) << c.frames.back();
        EXPECT_NEAR(app.world().resource<FixedTime>()->overstep_fraction(), c.overstep_fraction,
                    1e-6f)
            << c.frames.back();
        // Compares against the last frame's delta after clamping, so the one-second case expects
        // max_frame_delta and the -5 case expects 0.
        EXPECT_EQ(app.world().resource<Time>()->delta,
                  std::clamp<Nanos>(c.frames.back(), 0, max_frame_delta))
            << "the frame clock is restored after the fixed steps";
    }
}

TEST(App, FixedRatesThatGiveNoStepStopTheProgram) {
    const double inf = std::numeric_limits<double>::infinity();
    // Zero, negative, NaN and infinite rates have no usable step. 3e9 Hz would be a third of a
    // nanosecond, which becomes 0 in whole nanoseconds.
    for (const double hz : {0.0, -120.0, std::nan(""), inf, 3e9}) {
        // EXPECT_DEATH runs the statement in a child process and matches its error output against
        // a pattern, so the loop goes on after each stop.
        EXPECT_DEATH(App().set_fixed_rate(hz), "fatal: set_fixed_rate") << hz;
    }
    App app;
    // One step per nanosecond, the shortest step that whole nanoseconds can hold.
    app.set_fixed_rate(1e9);
    EXPECT_EQ(app.world().resource<FixedTime>()->step, 1);
    // This rate asks for a step of 1e21 ns, while a signed 64-bit count ends near 9.2e18.
    app.set_fixed_rate(1e-12);
    EXPECT_EQ(app.world().resource<FixedTime>()->step, std::numeric_limits<Nanos>::max())
        << "a step beyond the nanosecond range saturates";

    // A step written directly is checked before the fixed loop.
    app.world().resource_mut<FixedTime>()->step = 0;
    EXPECT_DEATH(app.update(0), "fatal: FixedTime::step");
}

TEST(App, MessagesAreReadOncePerReaderAcrossTwoFrames) {
    App app;
    app.add_message<Note>();
    app.insert_resource(std::vector<std::string>{});
    bool late_reader_on = false;
    // Builds a reader under a given name; each registered one keeps its own place in the message
    // stream.
    auto reader = [](const std::string& name) {
        return [name](SystemContext& ctx) {
            for (const Note& n : ctx.read<Note>()) {
                record(ctx.world, name + " " + n.text);
            }
        };
    };
    // Runs before the writer's stage, so it gets the messages one frame later than the reader that
    // follows the writer in Update.
    app.add_systems(Stage::PreUpdate, reader("early"));
    app.add_systems(Stage::Update, [](SystemContext& ctx) {
        if (ctx.time().elapsed == 0) {
            ctx.write(Note{"a"});
            ctx.write(Note{"b"});
        }
    });
    app.add_systems(Stage::Update, reader("late"));
    // Does not run in the first two frames, so it has read nothing by the time its condition
    // opens.
    app.add_systems(
        Stage::Update,
        system(reader("gated")).run_if(condition([&](const World&) { return late_reader_on; })));
    app.update(0);
    EXPECT_EQ(log_of(app), (std::vector<std::string>{"late a", "late b"}));
    log_of(app).clear();
    app.update(frame_60hz);
    EXPECT_EQ(log_of(app), (std::vector<std::string>{"early a", "early b"}));
    log_of(app).clear();
    late_reader_on = true;  // two frames later the messages are gone
    app.update(frame_60hz);
    // An empty log also shows that the early and late readers, which still run in this frame, do
    // not get the same messages again.
    EXPECT_TRUE(log_of(app).empty());
}

TEST(App, SetsShareOneConditionEvaluationAndAndStopsAtTheFirstFalse) {
    App app;
    app.insert_resource(std::vector<std::string>{});
    int evaluations = 0;
    bool open = false;
    // Counts its own evaluations, so the test can tell one shared check from one check per system.
    auto gate = condition([&](const World&) {
        ++evaluations;
        return open;
    });
    // The condition sits on the chain of both sets, so it is evaluated once a frame for the two
    // systems together.
    app.add_systems(Stage::Update, chain(set(Pair::First), set(Pair::Second)).run_if(gate));
    // Registered ahead of the "first" system on purpose: the expected order can then come only
    // from the chained sets, not from the order of registration.
    app.add_systems(Stage::Update, system([](SystemContext& ctx) {
                                       record(ctx.world, "second");
                                   }).in_set(Pair::Second));
    app.add_systems(Stage::Update, system([](SystemContext& ctx) {
                                       record(ctx.world, "first");
                                   }).in_set(Pair::First));
    app.update(0);
    EXPECT_TRUE(log_of(app).empty());
    EXPECT_EQ(evaluations, 1);
    open = true;
    app.update(frame_60hz);
    EXPECT_EQ(log_of(app), (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(evaluations, 2);

    // With AND, a false first condition leaves the second unevaluated, so its own tick does not
    // move and it still sees the change made meanwhile.
    log_of(app).clear();
    bool screen_ok = false;
    app.add_systems(Stage::Update, system([](SystemContext& ctx) { record(ctx.world, "panel"); })
                                       .run_if(condition([&](const World&) { return screen_ok; }))
                                       .run_if(resource_changed<Counter>()));
    app.insert_resource(Counter{});
    app.update(frame_60hz);
    app.update(frame_60hz);
    screen_ok = true;
    // The change from three frames back is still news here, so the panel runs; in the next update
    // it has been seen. Had the second condition been evaluated while screen_ok was false, the
    // count would be 0.
    app.update(frame_60hz);
    app.update(frame_60hz);
    // Counts only the panel lines, as the gate is still open and the two set systems log in these
    // frames too.
    EXPECT_EQ(std::count(log_of(app).begin(), log_of(app).end(), "panel"), 1);
}

TEST(App, EachRegistrationKeepsItsOwnMemory) {
    // Keeps its count in a member, so the log shows whether two registrations share one object.
    struct CountRuns {
        int runs = 0;
        void operator()(SystemContext& ctx) {
            ++runs;
            record(ctx.world, std::to_string(runs));
        }
    };
    App app;
    app.insert_resource(std::vector<std::string>{});
    CountRuns shared;
    app.add_systems(Stage::Update, shared);
    app.add_systems(Stage::PostUpdate, shared);
    app.update(0);
    app.update(frame_60hz);
    // Each registration works on its own copy of `shared`, so both count 1 and then 2. A single
    // shared object would have logged 1, 2, 3, 4.
    EXPECT_EQ(log_of(app), (std::vector<std::string>{"1", "1", "2", "2"}));
}

TEST(App, ExitMessageEndsTheLoopAfterTheFrame) {
    App app;
    int frames = 0;
    // Asks to exit in the third frame. The count below stays at 3 because run returns once that
    // frame is over and starts no fourth.
    app.add_systems(Stage::Update, [&frames](SystemContext& ctx) {
        if (++frames == 3) {
            ctx.write(AppExit{0});
        }
    });
    EXPECT_EQ(app.run(), 0);
    EXPECT_EQ(frames, 3);
}

// A resource a plugin always installs (a state, a message type, the clock) that is missing is a
// forgotten plugin: using it stops the program, naming the type, rather than dropping the
// request or the message or crashing.
TEST(App, ResourcesOfAPluginNeverAddedStopTheProgramWhenUsed) {
    struct Case {
        const char* what;
        // A plain function pointer, so the lambdas in the table cannot capture and get all they
        // need from the App.
        void (*use)(App&);
        // A pattern, not literal text: the .* stands for the namespace part, because compilers
        // spell an unnamed namespace differently.
        const char* message;
    };
    const Case cases[] = {
        {"a request", [](App& app) { request_state(app.world(), Pair::Second); },
         "fatal: no resource engine::app::NextState<.*Pair>"},
        {"a run condition",
         [](App& app) {
             app.add_systems(Stage::Update,
                             system([](SystemContext&) {}).run_if(in_state(Pair::First)));
             app.update(0);
         },
         "fatal: no resource engine::app::State<.*Pair>"},
        {"a write",
         [](App& app) {
             app.add_systems(Stage::Update, [](SystemContext& ctx) { ctx.write(Note{"lost"}); });
             app.update(0);
         },
         "fatal: no resource engine::app::Messages<.*Note>"},
        {"a read",
         [](App& app) {
             app.add_systems(Stage::Update, [](SystemContext& ctx) { (void)ctx.read<Note>(); });
             app.update(0);
         },
         "fatal: no resource engine::app::Messages<.*Note>"},
        {"the clock removed",
         [](App& app) {
             // Unlike the other cases, this resource is there from the start, so it has to be
             // removed to be missing.
             app.world().remove_resource<Time>();
             app.update(0);
         },
         "fatal: no resource engine::app::Time"},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh App, so no resource or system from an earlier one can affect it.
        App app;
        EXPECT_DEATH(c.use(app), c.message) << c.what;
    }
}

TEST(App, ASystemThatThrowsStopsTheProgramWithItsName) {
    App app;
    // The second argument of system() is the name that the fatal message must quote, followed by
    // the exception's text.
    app.add_systems(Stage::Update,
                    system([](SystemContext&) { throw std::runtime_error("boom"); }, "explode"));
    EXPECT_DEATH(app.update(0), "fatal: system 'explode' threw: boom");
}

TEST(Time, OneShotTimersAndDurationConversion) {
    // A timer with no duration is finished before its first tick.
    Timer zero{0};
    EXPECT_TRUE(zero.finished());
    Timer t{4 * nanos_per_second};
    t.tick(3 * nanos_per_second);
    EXPECT_FALSE(t.finished());
    // 3 s and 2 s make 5 s, which is past the 4 s duration, so elapsed is held at 4 s.
    t.tick(2 * nanos_per_second);
    EXPECT_TRUE(t.finished());
    EXPECT_EQ(t.elapsed, t.duration) << "stops at its duration";

    struct Case {
        double seconds;
        // Holds either the expected duration or the expected error text; the loop below picks its
        // checks by which one is set.
        std::variant<Nanos, std::string> expected;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // Negative zero is not treated as negative, and 1e-10 s is a tenth of a nanosecond, which
    // becomes 0. NaN is reported as too big. 2^64 seconds is an error, whereas 1e12 s is accepted
    // as a number of seconds and only its 1e21 ns are cut to the largest value.
    const std::vector<Case> cases = {
        {0.5, Nanos{500'000'000}},
        {-0.0, Nanos{0}},
        {1e-10, Nanos{0}},
        {8.0, Nanos{8'000'000'000}},
        {-1.0, std::string(duration_negative_text)},
        {inf, std::string(duration_too_big_text)},
        {-inf, std::string(duration_negative_text)},
        {std::nan(""), std::string(duration_too_big_text)},
        {18446744073709551616.0, std::string(duration_too_big_text)},
        {1e12, std::numeric_limits<Nanos>::max()},  // beyond 64-bit nanoseconds: saturates
    };
    for (const Case& c : cases) {
        const auto got = duration_from_secs(c.seconds);
        if (std::holds_alternative<Nanos>(c.expected)) {
            // ASSERT leaves the test at once on a mismatch, so std::get below never throws on the
            // wrong alternative.
            ASSERT_TRUE(std::holds_alternative<Nanos>(got)) << c.seconds;
            EXPECT_EQ(std::get<Nanos>(got), std::get<Nanos>(c.expected)) << c.seconds;
        } else {
            ASSERT_TRUE(std::holds_alternative<DurationError>(got)) << c.seconds;
            EXPECT_EQ(std::get<DurationError>(got).message, std::get<std::string>(c.expected))
                << c.seconds;
        }
    }
}
