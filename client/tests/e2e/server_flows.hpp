// Helpers of the whole-client runs against the scripted test server: the standalone server with
// its record file, a private X screen whose pixels can be read at any moment, the client and
// xdotool run on that screen.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "e2e_support.hpp"

namespace harrowfen_e2e {

// Generous, for a slow and loaded machine; waits end as soon as what they wait for happens.
inline constexpr std::chrono::seconds patience{60};

// The standalone test server on an ephemeral port of 127.0.0.1, recording to a file in `dir`.
// Stopped when it goes out of scope.
class RecordingServer {
public:
    RecordingServer(const std::filesystem::path& dir, const std::vector<std::string>& flags);
    ~RecordingServer();
    RecordingServer(const RecordingServer&) = delete;
    RecordingServer& operator=(const RecordingServer&) = delete;

    bool started() const { return port_ != 0; }
    std::string url() const;
    // The record file's lines without their leading time, e.g. "frame StartRaid map=Raid".
    std::vector<std::string> events() const;
    // Polls the record until `done` holds for its events or `patience` passes.
    bool wait_for(const std::function<bool(const std::vector<std::string>&)>& done) const;
    // Waits until `count` events start with `prefix`.
    bool wait_for_count(const std::string& prefix, std::size_t count) const;

private:
    BackgroundProcess process_;
    std::filesystem::path record_;
    int port_ = 0;
};

// Events that start with `prefix`.
std::size_t count_of(const std::vector<std::string>& events, const std::string& prefix);

// Whether something accepts TCP connections on 127.0.0.1 at `port`.
bool accepts_connections(int port);

// An Xvfb screen of 1280x720 of our own, its pixels mapped to a file by the X server, so a
// picture can be taken whenever the test wants one. Stopped when it goes out of scope.
class VirtualScreen {
public:
    explicit VirtualScreen(const std::filesystem::path& dir);
    ~VirtualScreen();
    VirtualScreen(const VirtualScreen&) = delete;
    VirtualScreen& operator=(const VirtualScreen&) = delete;

    bool started() const { return !display_.empty(); }
    // "DISPLAY=:N", for the environment of the programs shown on it.
    std::string display_variable() const { return "DISPLAY=" + display_; }
    // What the screen shows now; empty when it cannot be read.
    Picture grab() const;
    // Polls the screen until `shows` holds or `patience` passes; the last picture is saved to
    // `png` either way, for a look after the run.
    bool wait_until(const std::function<bool(const Picture&)>& shows,
                    const std::filesystem::path& png) const;
    // Runs xdotool on the screen with the arguments; returns whether it succeeded.
    bool xdotool(const std::vector<std::string>& args) const;

private:
    BackgroundProcess process_;
    std::filesystem::path frame_file_;
    std::string display_;
};

// The client on `screen` with the arguments, killed when it goes out of scope if still running.
class ClientRun {
public:
    ClientRun(const VirtualScreen& screen, const std::vector<std::string>& args);
    ~ClientRun();
    ClientRun(const ClientRun&) = delete;
    ClientRun& operator=(const ClientRun&) = delete;

    // Asks the client to close its window as a player would and waits for it to end.
    ProcessResult close();

private:
    BackgroundProcess process_;
};

}  // namespace harrowfen_e2e
