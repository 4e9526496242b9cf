/*
 * Starts the test server, an X server, xdotool and the client as child processes, and turns what
 * they leave behind into something a test can poll. The test server and Xvfb each announce
 * themselves in a first line of output, a port or a display number, which their constructors wait
 * for; an empty answer means they did not start. From then on the server is watched by rereading
 * its record file and the screen by rereading its frame file, until a condition holds or
 * `patience` runs out. The destructors end the children with SIGTERM.
 */
#include "server_flows.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

#include "engine/render/screenshot.hpp"

namespace fs = std::filesystem;

namespace harrowfen_e2e {

namespace {

using Clock = std::chrono::steady_clock;

// The pause between two looks at the record file or the screen.
constexpr auto poll_period = std::chrono::milliseconds(200);

// The first line a program writes to `fd`, waiting up to `patience`; empty when none comes.
std::string first_line(int fd) {
    std::string line;
    const auto deadline = Clock::now() + patience;
    while (Clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        // A timeout or an interrupted poll is no failure: the loop looks at the deadline again at
        // least every 100 ms.
        if (poll(&p, 1, 100) <= 0) {
            continue;
        }
        char c = 0;
        // Reading one byte at a time takes nothing past the newline, so later output stays in the
        // pipe for `wait_process`. If the output ends before a newline, the partial line is
        // dropped.
        if (read(fd, &c, 1) != 1) {
            break;
        }
        if (c == '\n') {
            return line;
        }
        line += c;
    }
    return {};
}

void stop(BackgroundProcess& process) {
    // A process that never started has pid -1, and kill(-1) would signal every process this user
    // may signal.
    if (process.pid > 0) {
        kill(process.pid, SIGTERM);
        wait_process(process, 20);
    }
}

std::uint32_t big_endian_word(const std::string& bytes, std::size_t index) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        // Without the unsigned cast a byte above 127 could be sign-extended and overwrite the
        // higher bytes. The bytes 0, 0, 5, 0 give 5 * 256 = 1280.
        v = v << 8 | static_cast<unsigned char>(bytes[index * 4 + i]);
    }
    return v;
}

}  // namespace

RecordingServer::RecordingServer(const fs::path& dir, const std::vector<std::string>& flags)
    : record_(dir / "record.txt") {
    std::vector<std::string> args = {"--record", record_.string()};
    args.insert(args.end(), flags.begin(), flags.end());
    process_ = start_process(HARROWFEN_FAKE_SERVER, args, dir.string());
    // Returns once the server has printed its port, so `url()` is usable as soon as `started()`
    // holds.
    const std::string line = first_line(process_.out_fd);
    // Anything but a port number (nothing, when the server failed to start) leaves it 0.
    std::from_chars(line.data(), line.data() + line.size(), port_);
}

RecordingServer::~RecordingServer() {
    stop(process_);
}

std::string RecordingServer::url() const {
    return "ws://127.0.0.1:" + std::to_string(port_) + "/ws";
}

std::vector<std::string> RecordingServer::events() const {
    std::vector<std::string> events;
    std::ifstream in(record_);
    std::string line;
    while (std::getline(in, line)) {
        const auto space = line.find(' ');
        // A line still being written has no end yet: it is read on the next poll.
        if (space != std::string::npos && !in.eof()) {
            // Drops the time up to the first space: "1.25 frame ping" becomes "frame ping".
            events.push_back(line.substr(space + 1));
        }
    }
    return events;
}

bool RecordingServer::wait_for(
    const std::function<bool(const std::vector<std::string>&)>& done) const {
    const auto deadline = Clock::now() + patience;
    for (;;) {
        // The condition is tried before the deadline, so it is tested at least once, each time on
        // the whole record read afresh.
        if (done(events())) {
            return true;
        }
        if (Clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(poll_period);
    }
}

bool RecordingServer::wait_for_count(const std::string& prefix, std::size_t count) const {
    return wait_for([&](const auto& events) { return count_of(events, prefix) >= count; });
}

std::size_t count_of(const std::vector<std::string>& events, const std::string& prefix) {
    std::size_t n = 0;
    for (const std::string& e : events) {
        // A plain prefix match: "frame StartRaid" also counts "frame StartRaid map=Raid".
        n += e.starts_with(prefix) ? 1U : 0U;
    }
    return n;
}

bool accepts_connections(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) {
        return false;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The connection is only a probe and is closed at once; a server listening there sees it open
    // and end.
    const bool accepted =
        connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return accepted;
}

VirtualScreen::VirtualScreen(const fs::path& dir) : frame_file_(dir / "Xvfb_screen0") {
    // With -displayfd 1 Xvfb picks a free display number itself and writes it to its standard
    // output, so screens of parallel tests do not collide. -fbdir makes it keep the screen in
    // `frame_file_`.
    process_ = start_process("Xvfb",
                             {"-displayfd", "1", "-screen", "0", "1280x720x24", "-fbdir",
                              dir.string(), "-nolisten", "tcp"},
                             dir.string());
    const std::string number = first_line(process_.out_fd);
    display_ = number.empty() ? "" : ":" + number;
}

VirtualScreen::~VirtualScreen() {
    stop(process_);
}

Picture VirtualScreen::grab() const {
    // The X server keeps the screen in the file as an X window dump: a header of big-endian
    // words, a colour map, then 32-bit pixels in the server's byte order (little-endian here),
    // red in bits 16-23.
    std::ifstream in(frame_file_, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Picture shot;
    // 100 bytes hold 25 header words, enough for the highest one read below, word 19.
    if (bytes.size() < 100) {
        return shot;
    }
    const std::uint32_t header_size = big_endian_word(bytes, 0);
    const std::size_t width = big_endian_word(bytes, 4);
    const std::size_t height = big_endian_word(bytes, 5);
    const std::uint32_t bits_per_pixel = big_endian_word(bytes, 11);
    const std::size_t bytes_per_line = big_endian_word(bytes, 12);
    const std::size_t colours = big_endian_word(bytes, 19);
    // The pixels follow the header and the colour map, whose entries take 12 bytes each.
    const std::size_t start = header_size + colours * 12;
    if (bits_per_pixel != 32 || bytes.size() < start + bytes_per_line * height) {
        return shot;
    }
    shot.width = static_cast<int>(width);
    shot.height = static_cast<int>(height);
    shot.rgba.resize(width * height * 4);
    for (std::size_t y = 0; y < height; ++y) {
        for (std::size_t x = 0; x < width; ++x) {
            // Rows are stepped by `bytes_per_line`, which may be more than width * 4, while the
            // copy is packed tightly. Little-endian order puts blue first, so red is at p[2].
            const char* p = &bytes[start + y * bytes_per_line + x * 4];
            unsigned char* q = &shot.rgba[(y * width + x) * 4];
            q[0] = static_cast<unsigned char>(p[2]);
            q[1] = static_cast<unsigned char>(p[1]);
            q[2] = static_cast<unsigned char>(p[0]);
            q[3] = 255;
        }
    }
    return shot;
}

bool VirtualScreen::wait_until(const std::function<bool(const Picture&)>& shows,
                               const fs::path& png) const {
    const auto deadline = Clock::now() + patience;
    for (;;) {
        const Picture shot = grab();
        // `shows` is not called on a picture that could not be read, so it may index pixels freely
        // within the screen.
        const bool held = shot.width > 0 && shows(shot);
        // Past the deadline the last picture is still saved, and the result tells whether it held.
        if (held || Clock::now() > deadline) {
            const auto save = [&](const fs::path& path) {
                engine::render::save_image_file(path.string(),
                                                static_cast<std::uint32_t>(shot.width),
                                                static_cast<std::uint32_t>(shot.height), shot.rgba);
            };
            save(png);
            // A developer's copy that outlives a passing test, for looking at the screens.
            if (const char* keep = std::getenv("HARROWFEN_E2E_PICTURES"); keep != nullptr) {
                save(fs::path(keep) / png.filename());
            }
            return held;
        }
        std::this_thread::sleep_for(poll_period);
    }
}

bool VirtualScreen::xdotool(const std::vector<std::string>& args) const {
    BackgroundProcess process = start_process("xdotool", args, "/", {display_variable()});
    // A run that was killed or never started has status -1, so it counts as failed too.
    return wait_process(process, patience.count()).status == 0;
}

ClientRun::ClientRun(const VirtualScreen& screen, const std::vector<std::string>& args) {
    std::vector<std::string> all = {"--movement-tuning",
                                    HARROWFEN_SOURCE_DIR "/client/movement.toml"};
    // The caller's arguments come after the movement tuning, which every client run gets.
    all.insert(all.end(), args.begin(), args.end());
    process_ =
        start_process(HARROWFEN_BINARY, all, HARROWFEN_SOURCE_DIR, {screen.display_variable()});
}

ClientRun::~ClientRun() {
    stop(process_);
}

ProcessResult ClientRun::close() {
    // The same guard as in `stop`, but here the result is returned, so a test can check the exit
    // status and the error output.
    if (process_.pid > 0) {
        kill(process_.pid, SIGTERM);
    }
    return wait_process(process_, 20);
}

}  // namespace harrowfen_e2e
