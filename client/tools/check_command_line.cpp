// Says whether the client takes a command line, by the client's own start-up checks, without
// opening a window or connecting anywhere: status 0 when it does; when it does not, the client's
// own message on standard error and its status 101. scripts/run asks it before it starts a test
// server for a client. Usage: check_command_line [CLIENT OPTION]...
#include <cstdio>
#include <string>
#include <variant>
#include <vector>

#include "launch_options.hpp"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    const auto planned = harrowfen_client::plan_startup(args);
    if (const auto* error = std::get_if<harrowfen_client::LaunchError>(&planned)) {
        std::fprintf(stderr, "%s\n", error->message.c_str());
        return harrowfen_client::launch_error_status;
    }
    return 0;
}
