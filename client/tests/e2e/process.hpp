// Runs the client binary as a child process and collects what it printed and its status.
#pragma once

#include <string>
#include <vector>

namespace harrowfen_e2e {

struct ProcessResult {
    int status = -1;  // exit status, or -1 when killed or not started
    std::string out;
    std::string err;
    double seconds = 0.0;
};

// Runs the program with the arguments in `working_directory`, killing it after
// `timeout_seconds`.
ProcessResult run_process(const std::string& program, const std::vector<std::string>& args,
                          const std::string& working_directory, double timeout_seconds);

// A program started in the background, its output collected when it is waited for.
struct BackgroundProcess {
    int pid = -1;
    int out_fd = -1;
    int err_fd = -1;
};
BackgroundProcess start_process(const std::string& program, const std::vector<std::string>& args,
                                const std::string& working_directory);
ProcessResult wait_process(BackgroundProcess& process, double timeout_seconds);

}  // namespace harrowfen_e2e
