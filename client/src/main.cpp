// Harrowfen client: the program's entry point.
//
// Command line (every option is spelled out in full; no short forms, no --option=value):
//   --name TEXT                survivor name, pre-filled on the login screen (default: empty)
//   --server URL               game server WebSocket URL (default: ws://127.0.0.1:8080/ws)
//   --movement-tuning PATH     movement tuning file (default: client/movement.toml)
//   --log-fps                  log frame-time statistics once per second
//   --quick-raid               log in with --name, form a party alone and start a raid
//   --quick-playground         the same, starting the server-hosted movement playground
//   --playground               open the offline movement playground instead of the login screen
//   --screenshot PATH          take timed screenshots to PATH, then end the program
//   --screenshot-after SECS    delay before the first screenshot (default: 8)
//   --screenshot-count N       number of screenshots (default: 1); several are saved as
//                              PATH-less-extension-1.png, -2.png, ...
//   --screenshot-interval SECS delay between screenshots (default: 1)
// A command-line error prints one line on standard error and ends with exit status 101.
#include <string>
#include <vector>

#include "client_app.hpp"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    harrowfen_client::end_process(harrowfen_client::run_client(args));
}
