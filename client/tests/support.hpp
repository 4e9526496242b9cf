// Helpers shared by the client's tests: scratch directories, the built-in tuning text with
// edits, and the whole client built headless.
#pragma once

#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/app/app.hpp"
#include "engine/window/input.hpp"
#include "net/bridge.hpp"

namespace harrowfen_test {

inline constexpr engine::app::Nanos frame_time = 16'666'666;  // one frame at 60 Hz

// A fresh, empty directory for one test's files. Its name holds `name` and this process's id,
// so test processes running side by side, from this checkout or another, never share one. It
// is removed when it goes out of scope, unless the test has failed: then it stays for a look.
class ScratchDir {
public:
    explicit ScratchDir(std::string_view name);
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(std::string_view file) const { return path_ / file; }
    // Writes `contents` byte for byte to `file` in the directory; returns the file's path.
    std::string write(std::string_view file, std::string_view contents) const;

private:
    std::filesystem::path path_;
};

// The built-in tuning text with exact pieces of text replaced; a piece that is not there fails
// the test.
std::string edited_tuning(
    std::initializer_list<std::pair<std::string_view, std::string_view>> changes);

// Asks HeadlessClient for a fake server link: a bridge of its own, put in before the first frame
// in place of any other, whose network-side ends the test holds.
struct FakeLink {};

// The whole client as the program builds it from `args` (which must pass the start-up checks),
// without a window or GPU, after its first frame, of zero length.
struct HeadlessClient {
    engine::app::App app;
    // With FakeLink: push events into `link->events`, read the sent commands from
    // `link->commands`.
    std::optional<harrowfen_client::net::NetworkEnds> link;

    explicit HeadlessClient(const std::vector<std::string>& args);
    HeadlessClient(const std::vector<std::string>& args, FakeLink);
    engine::ecs::World& world() { return app.world(); }
    void frame(engine::app::Nanos dt = frame_time) { app.update(dt); }
    // Queued for the next frame, as the window would.
    void input(engine::window::InputEvent event);
};

}  // namespace harrowfen_test
