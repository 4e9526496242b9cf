// Input handling: SDL events into input events, and input events into the frame's input state.
#include <gtest/gtest.h>

#include <variant>

#include "engine/window/input.hpp"
#include "engine/window/window.hpp"
#include "sdl_events.hpp"

using namespace engine::window;

namespace {

// Queued input events go through an app update and are read back as key, button and key-press
// state. A held key lasts across frames, while just_pressed, just_released and the press list
// describe a single frame, so they are read right after the frame() that sets them. Other tests
// start one step earlier: push_sdl_event turns an SDL event into a queued one and returns true
// when the program should close. The accessors dereference resources that the window plugin
// provides, so it is added before anything else.
class InputApp {
public:
    InputApp() { app.add_plugin(HeadlessWindowPlugin{}); }

    void push(InputEvent e) { app.world().resource_mut<InputEvents>()->push(std::move(e)); }
    void frame() { app.update(16'666'666); }
    const ButtonInput<Key>& keys() { return *app.world().resource<ButtonInput<Key>>(); }
    const ButtonInput<MouseButton>& buttons() {
        return *app.world().resource<ButtonInput<MouseButton>>();
    }
    // Lists key-down events in the order they came, repeats included; releases are not in it.
    const std::vector<KeyPress>& presses() { return app.world().resource<KeyPresses>()->keys; }

    engine::app::App app;
};

// Only the scancode is filled in, so the translation has to go by key position. `mod` is the
// modifier state SDL reports with this very event.
SDL_Event key_event(Uint32 type, SDL_Scancode code, Uint16 mod, bool repeat = false) {
    SDL_Event e{};
    e.type = type;
    e.key.keysym.scancode = code;
    e.key.keysym.mod = mod;
    e.key.repeat = repeat ? 1 : 0;
    return e;
}

// The window id is a parameter so that a test can also send an event meant for another window.
SDL_Event window_event(SDL_WindowEventID id, Uint32 window_id) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = static_cast<Uint8>(id);
    e.window.windowID = window_id;
    return e;
}

}  // namespace

TEST(Input, FocusLossReleasesEveryHeldKeyAndButton) {
    InputApp in;
    in.push(KeyEvent{Key::KeyW, true});
    in.push(MouseButtonEvent{MouseButton::Left, true});
    in.frame();
    ASSERT_TRUE(in.keys().pressed(Key::KeyW));

    // No release events are queued: the focus loss alone has to produce them, and they must look
    // like real ones to code that reads just_released.
    in.push(FocusLostEvent{});
    in.frame();
    EXPECT_FALSE(in.keys().pressed(Key::KeyW)) << "its release went to another window";
    EXPECT_TRUE(in.keys().just_released(Key::KeyW));
    EXPECT_FALSE(in.buttons().pressed(MouseButton::Left));
    EXPECT_TRUE(in.buttons().just_released(MouseButton::Left));
    in.frame();
    EXPECT_FALSE(in.keys().just_released(Key::KeyW)) << "released once";
}

TEST(Input, AKeyRepeatIsListedButIsNoNewPress) {
    InputApp in;
    in.push(KeyEvent{Key::Backspace, true});
    in.frame();
    EXPECT_TRUE(in.keys().just_pressed(Key::Backspace));

    // The last argument marks a repeat. Both fall into one frame and are listed separately, and
    // the press from the frame before is no longer in the list.
    in.push(KeyEvent{Key::Backspace, true, true});
    in.push(KeyEvent{Key::Backspace, true, true});
    in.frame();
    EXPECT_TRUE(in.keys().pressed(Key::Backspace));
    EXPECT_FALSE(in.keys().just_pressed(Key::Backspace));
    EXPECT_EQ(in.presses().size(), 2u) << "each repeat still edits text";

    // A repeat after the release was lost (focus gone and back) does not count as a press.
    in.push(FocusLostEvent{});
    // The focus loss ahead of it in the queue has already let the key go, so this repeat finds the
    // key up and still must not start a press.
    in.push(KeyEvent{Key::Backspace, true, true});
    in.frame();
    EXPECT_FALSE(in.keys().just_pressed(Key::Backspace));
}

TEST(Input, ModifiersComeFromEachKeyEvent) {
    // Shift+Left then Ctrl+A, each pressed and released within one frame: by the frame's end no
    // modifier is held, but every press keeps the modifiers of its own event.
    InputEvents events;
    // A modifier's own press already carries its bit and its release no longer does. The Caps Lock
    // bit on A must not disturb the result, and the last entry mixes right Shift with left Ctrl.
    const SDL_Event sdl[] = {
        key_event(SDL_KEYDOWN, SDL_SCANCODE_LSHIFT, KMOD_LSHIFT),
        key_event(SDL_KEYDOWN, SDL_SCANCODE_LEFT, KMOD_LSHIFT),
        key_event(SDL_KEYUP, SDL_SCANCODE_LEFT, KMOD_LSHIFT),
        key_event(SDL_KEYUP, SDL_SCANCODE_LSHIFT, KMOD_NONE),
        key_event(SDL_KEYDOWN, SDL_SCANCODE_RCTRL, KMOD_RCTRL),
        key_event(SDL_KEYDOWN, SDL_SCANCODE_A, KMOD_RCTRL | KMOD_CAPS),
        key_event(SDL_KEYUP, SDL_SCANCODE_A, KMOD_RCTRL),
        key_event(SDL_KEYUP, SDL_SCANCODE_RCTRL, KMOD_NONE),
        key_event(SDL_KEYDOWN, SDL_SCANCODE_B, KMOD_RSHIFT | KMOD_LCTRL, true),
    };
    // False means the event does not ask the program to close; the event is queued all the same.
    for (const SDL_Event& e : sdl) {
        EXPECT_FALSE(detail::push_sdl_event(e, 1, events));
    }
    ASSERT_EQ(events.pending.size(), std::size(sdl));
    // A reference into the pending list, so it has to be read before the loop below moves the
    // events out.
    const auto& repeat = std::get<KeyEvent>(events.pending.back());
    EXPECT_TRUE(repeat.repeat);
    EXPECT_TRUE(repeat.modifiers.shift && repeat.modifiers.ctrl) << "either side counts";

    InputApp in;
    for (InputEvent& e : events.pending) {
        in.push(std::move(e));
    }
    in.frame();
    EXPECT_FALSE(in.keys().pressed(Key::ShiftLeft));
    EXPECT_FALSE(in.keys().pressed(Key::ControlRight));
    // Of the nine events four are releases, which leaves five presses to compare.
    struct Expected {
        Key key;
        bool shift;
        bool ctrl;
    };
    const Expected expected[] = {{Key::ShiftLeft, true, false},
                                 {Key::ArrowLeft, true, false},
                                 {Key::ControlRight, false, true},
                                 {Key::KeyA, false, true},
                                 {Key::KeyB, true, true}};
    // Stops the test on a mismatch, as the loop would otherwise index past the end of the list.
    ASSERT_EQ(in.presses().size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(in.presses()[i].key, expected[i].key) << i;
        EXPECT_EQ(in.presses()[i].modifiers.shift, expected[i].shift) << i;
        EXPECT_EQ(in.presses()[i].modifiers.ctrl, expected[i].ctrl) << i;
    }
}

TEST(Input, WindowEventsBecomeFocusLossCursorLeavingOrClosing) {
    InputEvents events;
    // The program's own window is 7 throughout. Losing focus and the cursor leaving are queued as
    // events and do not close the program.
    EXPECT_FALSE(detail::push_sdl_event(window_event(SDL_WINDOWEVENT_FOCUS_LOST, 7), 7, events));
    EXPECT_FALSE(detail::push_sdl_event(window_event(SDL_WINDOWEVENT_LEAVE, 7), 7, events));
    EXPECT_FALSE(detail::push_sdl_event(window_event(SDL_WINDOWEVENT_CLOSE, 8), 7, events))
        << "another window closing";
    EXPECT_TRUE(detail::push_sdl_event(window_event(SDL_WINDOWEVENT_CLOSE, 7), 7, events));
    // A quit carries no window id here and closes the program without one.
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    EXPECT_TRUE(detail::push_sdl_event(quit, 7, events));
    // Neither the closing events nor the quit add anything to the queue; the two entries keep the
    // order they were pushed in.
    ASSERT_EQ(events.pending.size(), 2u);
    EXPECT_TRUE(std::holds_alternative<FocusLostEvent>(events.pending[0]));
    EXPECT_TRUE(std::holds_alternative<CursorLeftEvent>(events.pending[1]));
}

// The input resources come with a window plugin: input processed without one is a forgotten
// plugin, which stops the program naming the missing resource rather than reading nothing.
TEST(Input, ProcessedWithoutAWindowPluginStopsTheProgram) {
    engine::app::App app;
    // Added by hand, because without the plugin nothing else would run the input step.
    app.add_systems(engine::app::Stage::First, engine::app::system(process_input));
    // The update runs in a child process, so its fatal stop does not end the test run; the text is
    // matched against what the child wrote to stderr.
    EXPECT_DEATH(app.update(0),
                 "fatal: no resource engine::window::ButtonInput<engine::window::Key>");
}
