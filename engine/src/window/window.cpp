// The window state shared by the SDL window and the headless one; no SDL here.
#include "engine/window/window.hpp"

#include <memory>

#include "engine/window/input.hpp"
#include "window_state.hpp"

namespace engine::window {

namespace detail {

// The resources go in before process_input is registered, as that system requires them. The
// clipboard is the in-memory one; run_sdl later swaps in the system's.
void insert_window_state(app::App& app, const std::string& title, glm::vec2 logical_size) {
    ecs::World& w = app.world();
    insert_input_resources(w);
    w.insert_resource(memory_clipboard());
    w.spawn_with(Window{.title = title, .logical_size = logical_size}, PrimaryWindow{});
    app.add_systems(app::Stage::First, app::system(process_input, "process_input"));
}

}  // namespace detail

Window* primary_window(ecs::World& world) {
    const auto e = world.single<Window, PrimaryWindow>();
    return e ? &world.required_get<Window>(*e) : nullptr;
}

const Window* primary_window(const ecs::World& world) {
    const auto e = world.single<Window, PrimaryWindow>();
    return e ? &world.required_get<Window>(*e) : nullptr;
}

// Both lambdas hold the same shared string, so a read returns the last text written, also through
// copies of the Clipboard. It is empty until the first write.
Clipboard memory_clipboard() {
    auto text = std::make_shared<std::string>();
    return Clipboard{[text](const std::string& t) {
                         *text = t;
                         return true;
                     },
                     [text] { return *text; }};
}

// Sets no runner, so no SDL window is opened and the app keeps the loop it already has.
void HeadlessWindowPlugin::build(app::App& app) const {
    detail::insert_window_state(app, title, logical_size);
}

}  // namespace engine::window
