// The scripted test server's command line: every option with its help line, and the parser the
// program reads its arguments with. A bad argument is a message, never a crash.
#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "fake_server.hpp"

namespace harrowfen_fake_server {

struct Settings {
    Script script;
    std::string record_path;  // empty: no record file
    std::string ca_path;      // with tls: where to write the test authority; empty: nowhere
    bool help = false;
};

// The settings the arguments (the program's name left out) ask for, read left to right (a
// repeated option replaces the earlier value), or what is wrong with them.
std::variant<Settings, std::string> parse_command_line(const std::vector<std::string_view>& args);

// What --help prints: what the server does, then every option and script with its default.
std::string help_text();

}  // namespace harrowfen_fake_server
