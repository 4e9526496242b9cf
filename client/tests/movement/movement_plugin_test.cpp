// The movement plugin on the real application: the tuning loaded at start-up and on F5, the
// cursor systems and the jump press carried into the fixed step.
#include <gtest/gtest.h>

#include <filesystem>
#include <utility>

#include "engine/collision/physics.hpp"
#include "engine/render/render_plugin.hpp"
#include "engine/scene/transform.hpp"
#include "engine/window/input.hpp"
#include "engine/window/window.hpp"
#include "movement/controller.hpp"
#include "movement/cursor.hpp"
#include "movement/movement_plugin.hpp"
#include "movement/tuning.hpp"
#include "movement/tuning_plugin.hpp"
#include "support.hpp"

using namespace harrowfen_client::movement;
using engine::app::App;
using engine::window::CursorGrabMode;
using engine::window::Key;
using engine::window::KeyEvent;
using engine::window::MouseButton;
using engine::window::MouseButtonEvent;
using harrowfen_test::edited_tuning;
using harrowfen_test::frame_time;
using harrowfen_test::ScratchDir;
namespace fs = std::filesystem;

namespace {

// Runs the movement plugin in a headless app whose input, files and frames are all driven by the
// test. The tuning is loaded while the plugin is added, so a tuning file must be written before
// construction; later reloads go through F5. Key and mouse helpers only queue events, and an
// app.update() call has to follow before their effect can be read from the window, TuningSource or
// MovementTuning. A test can leave the physics plugin out to see what the fixed step does without
// a collision world.
struct MovementApp {
    App app;
    explicit MovementApp(std::string tuning_path, bool physics = true) {
        app.add_plugin(engine::window::HeadlessWindowPlugin{});
        app.add_plugin(engine::render::RenderPlugin{});
        if (physics) {
            app.add_plugin(engine::collision::PhysicsPlugin{});
        }
        app.add_plugin(MovementPlugin{std::move(tuning_path)});
    }
    // Queues a single key-down event. The key then counts as held until release() is called and a
    // frame has run.
    void press(Key key) {
        app.world().resource_mut<engine::window::InputEvents>()->push(KeyEvent{key, true});
    }
    void release(Key key) {
        app.world().resource_mut<engine::window::InputEvents>()->push(KeyEvent{key, false});
    }
    // Press and release are queued together, so both arrive in the same frame.
    void click() {
        auto* events = app.world().resource_mut<engine::window::InputEvents>();
        events->push(MouseButtonEvent{MouseButton::Left, true});
        events->push(MouseButtonEvent{MouseButton::Left, false});
    }
    CursorGrabMode grab() { return engine::window::primary_window(app.world())->cursor.grab_mode; }
    const TuningSource& source() { return *app.world().resource<TuningSource>(); }
    const MovementTuning& tuning() { return *app.world().resource<MovementTuning>(); }
};

}  // namespace

TEST(TuningPlugin, StartUpOutcomes) {
    const ScratchDir dir("startup");
    dir.write("good.toml", edited_tuning({{"walk_speed = 4.6", "walk_speed = 5.5"}}));
    // The text is the valid built-in tuning plus one unknown table, so the extra field alone
    // causes the rejection.
    dir.write("extra.toml", std::string(BUILT_IN_TUNING_TEXT) + "\n[extra]\nx = 1\n");

    // No update() is called in this test: the outcome is there as soon as the app is constructed.
    MovementApp good((dir / "good.toml").string());
    EXPECT_EQ(good.source().status, "loaded " + (dir / "good.toml").string());
    EXPECT_EQ(good.tuning().ground.walk_speed, 5.5f);

    MovementApp rejected((dir / "extra.toml").string());
    EXPECT_NE(rejected.source().status.find("ERROR in " + (dir / "extra.toml").string() +
                                            ": unknown field `extra`"),
              std::string::npos)
        << rejected.source().status;
    EXPECT_EQ(rejected.tuning(), built_in_tuning());

    MovementApp missing((dir / "missing.toml").string());
    // Searching backwards from position 0 can only match at the start, so this checks a prefix.
    // The reason inside the bracket is left open.
    EXPECT_EQ(missing.source().status.rfind((dir / "missing.toml").string() + " not readable (", 0),
              0u)
        << missing.source().status;
    EXPECT_EQ(missing.tuning(), built_in_tuning());
}

TEST(TuningPlugin, F5ReloadsOncePerPressAndKeepsTheLastGoodValues) {
    const ScratchDir dir("reload");
    const fs::path file =
        dir.write("movement.toml", edited_tuning({{"walk_speed = 4.6", "walk_speed = 5.0"}}));
    MovementApp m(file.string());
    m.app.update(0);
    for (int i = 0; i < 90; ++i) {  // 1.5 s
        m.app.update(frame_time);
    }

    // The value differs from both the 5.0 loaded at start-up and the built-in 4.6, so 6.0 can only
    // come from this reload.
    dir.write("movement.toml", edited_tuning({{"walk_speed = 4.6", "walk_speed = 6.0"}}));
    m.press(Key::F5);
    m.app.update(frame_time);
    EXPECT_EQ(m.tuning().ground.walk_speed, 6.0f);
    // Just over 1.5 s have passed, shown as 2s; cutting off the fraction would give 1s.
    EXPECT_EQ(m.source().status, "loaded " + file.string() + " at 2s");

    // Held down: no second reload.
    dir.write("movement.toml", "not toml [");
    // The file is broken by now, so a second reload would replace the status with an error.
    m.app.update(frame_time);
    EXPECT_EQ(m.source().status, "loaded " + file.string() + " at 2s");

    // The release gets a frame of its own, so the following press counts as a new one.
    m.release(Key::F5);
    m.app.update(frame_time);
    m.press(Key::F5);
    m.app.update(frame_time);
    EXPECT_EQ(m.tuning().ground.walk_speed, 6.0f) << "a rejected file keeps the values in force";
    EXPECT_EQ(m.source().status.rfind("ERROR in " + file.string() + ": ", 0), 0u)
        << m.source().status;

    // A missing file is handled differently from a rejected one: the 6.0 that survived the parse
    // error is given up here.
    fs::remove(file);
    m.release(Key::F5);
    m.app.update(frame_time);
    m.press(Key::F5);
    m.app.update(frame_time);
    EXPECT_EQ(m.tuning(), built_in_tuning()) << "a vanished file brings the built-in values back";
}

TEST(Cursor, EscapeFreesAndAClickCapturesOnlyAFreeCursor) {
    MovementApp m("missing.toml");
    // The test registers the toggle system itself, so that clicks and Escape act on the cursor.
    m.app.add_systems(engine::app::Stage::Update, toggle_cursor_grab);
    m.app.update(0);
    EXPECT_EQ(m.grab(), CursorGrabMode::None);
    m.click();
    m.app.update(frame_time);
    EXPECT_EQ(m.grab(), CursorGrabMode::Locked);

    // The cursor is locked at this point. If the click were applied after Escape had freed it, it
    // would be captured again at once.
    m.press(Key::Escape);
    m.click();  // Escape and a click in one frame leave the cursor free
    m.app.update(frame_time);
    EXPECT_EQ(m.grab(), CursorGrabMode::None);

    // Set by hand, because a click leads to Locked. If a click ignored the current mode, Confined
    // would turn into Locked here.
    engine::window::primary_window(m.app.world())->cursor.grab_mode = CursorGrabMode::Confined;
    m.release(Key::Escape);
    m.click();
    m.app.update(frame_time);
    EXPECT_EQ(m.grab(), CursorGrabMode::Confined) << "a click only captures a free cursor";
}

TEST(Cursor, CapturedIsAnyGrabOfTheOnePrimaryWindow) {
    MovementApp m("missing.toml");
    m.app.update(0);
    auto& w = m.app.world();
    for (const auto& [mode, captured] :
         {std::pair{CursorGrabMode::None, false}, std::pair{CursorGrabMode::Confined, true},
          std::pair{CursorGrabMode::Locked, true}}) {
        engine::window::primary_window(w)->cursor.grab_mode = mode;
        EXPECT_EQ(cursor_captured(w), captured);
    }
    // A window that is not the primary one does not count; with two primary ones there is no
    // one primary window, so nothing is captured.
    w.spawn_with(engine::window::Window{});
    // The primary window is still Locked from the last round of the loop.
    EXPECT_TRUE(cursor_captured(w));
    const auto second = w.spawn_with(engine::window::Window{}, engine::window::PrimaryWindow{});
    EXPECT_FALSE(cursor_captured(w));
    // With the second primary window gone, the first is the only one again and its unchanged grab
    // counts once more.
    w.despawn(second);
    EXPECT_TRUE(cursor_captured(w));
}

TEST(CharacterController, TheJumpPressWaitsForThePhysicsWorldAndIsDroppedWhenTheCursorIsFree) {
    // Without the physics world the step does nothing and the press stays latched.
    MovementApp bare("missing.toml", /*physics=*/false);
    bare.app.world().spawn_with(Character::spawned({0, 0, 0}, 0.0f, built_in_tuning()));
    bare.app.update(0);
    // The latch is set directly, so the test does not depend on how a key press gets there.
    bare.app.world().resource_mut<PendingPresses>()->jump = true;
    for (int i = 0; i < 10; ++i) {
        bare.app.update(frame_time);
    }
    EXPECT_TRUE(bare.app.world().resource<PendingPresses>()->jump);
    const auto body = *bare.app.world().single<Character>();
    // The body has not moved at all, not even by falling, so an exact comparison works.
    EXPECT_EQ(bare.app.world().get<Character>(body)->position, glm::vec3(0.0f));

    // With physics and a free cursor, the press is taken and dropped: no jump.
    MovementApp m("missing.toml");
    m.app.world().spawn_with(engine::scene::Transform{},
                             engine::collision::BoxCollider{{50, 0.5f, 50}});
    const auto e =
        m.app.world().spawn_with(Character::spawned({0, 0.52f, 0}, 0.0f, built_in_tuning()));
    m.app.update(0);
    // Half a second lets the body settle on the floor first. A missing jump then cannot be
    // explained by the body still being in the air.
    for (int i = 0; i < 30; ++i) {
        m.app.update(frame_time);
    }
    m.app.world().resource_mut<PendingPresses>()->jump = true;
    m.app.update(frame_time);
    // One frame is enough to take the press, so it cannot fire later when the cursor is captured.
    EXPECT_FALSE(m.app.world().resource<PendingPresses>()->jump);
    // A jump would show as upward speed; the state check below also rules out that the body left
    // the ground.
    EXPECT_LE(m.app.world().get<Character>(e)->velocity.y, 0.0f);
    EXPECT_TRUE(std::holds_alternative<Grounded>(m.app.world().get<Character>(e)->state));
}
