/*
 * Runs programs as child processes with their output captured, and examines screenshots pixel by
 * pixel. start_process forks with one pipe each for standard output and standard error;
 * wait_process drains both, enforces the timeout and reaps the child, and run_process joins the
 * two. Picture decodes an image to four bytes per pixel, and its at() does the addressing for
 * every comparison and count, so coordinates must lie inside the picture.
 */
#include "e2e_support.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

namespace harrowfen_e2e {

BackgroundProcess start_process(const std::string& program, const std::vector<std::string>& args,
                                const std::string& working_directory,
                                const std::vector<std::string>& environment) {
    BackgroundProcess process;
    int out_pipe[2];
    int err_pipe[2];
    if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0) {
        // The pid is still -1 here, which wait_process answers with a result of status -1.
        return process;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out_pipe[1], 1);
        dup2(err_pipe[1], 2);
        close(out_pipe[0]);
        close(err_pipe[0]);
        // Done before execvp, so a relative program path containing a slash is resolved from
        // working_directory. Failures leave through _exit, which skips the exit handlers and stdio
        // buffers copied from the parent.
        if (chdir(working_directory.c_str()) != 0) {
            _exit(127);
        }
        for (const std::string& variable : environment) {
            // putenv keeps the pointer instead of copying the text; the strings in `environment`
            // outlive the loop and last until execvp replaces the process image.
            putenv(const_cast<char*>(variable.c_str()));
        }
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const std::string& a : args) {
            argv.push_back(const_cast<char*>(a.c_str()));
        }
        argv.push_back(nullptr);
        execvp(program.c_str(), argv.data());
        // Reached only when execvp fails; the parent then sees exit status 127.
        _exit(127);
    }
    // The parent must give up its write ends, or its reads would never meet end of file and
    // wait_process would not finish.
    close(out_pipe[1]);
    close(err_pipe[1]);
    process.pid = pid;
    process.out_fd = out_pipe[0];
    process.err_fd = err_pipe[0];
    return process;
}

ProcessResult wait_process(BackgroundProcess& process, double timeout_seconds) {
    ProcessResult result;
    if (process.pid < 0) {
        return result;
    }
    const auto start = std::chrono::steady_clock::now();
    pollfd fds[2] = {{process.out_fd, POLLIN, 0}, {process.err_fd, POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open_pipes = 2;
    bool killed = false;
    // Both pipes are read in one loop because a child blocks once a pipe nobody reads is full.
    // After a kill the loop goes on, collecting what was already written.
    while (open_pipes > 0) {
        const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (elapsed > timeout_seconds && !killed) {
            kill(process.pid, SIGKILL);
            killed = true;
        }
        // The 100 ms limit brings the loop back to the timeout check even when the child prints
        // nothing.
        if (poll(fds, 2, 100) < 0) {
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd >= 0 && (fds[i].revents & (POLLIN | POLLHUP)) != 0) {
                char buffer[4096];
                const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
                if (n <= 0) {
                    close(fds[i].fd);
                    // poll skips negative descriptors, so the entry can stay and index i still
                    // matches its sink.
                    fds[i].fd = -1;
                    --open_pipes;
                } else {
                    sinks[i]->append(buffer, static_cast<std::size_t>(n));
                }
            }
        }
    }
    int wstatus = 0;
    waitpid(process.pid, &wstatus, 0);
    // A second wait on the same process now returns at once with the default result.
    process.pid = -1;
    result.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    return result;
}

ProcessResult run_process(const std::string& program, const std::vector<std::string>& args,
                          const std::string& working_directory, double timeout_seconds) {
    BackgroundProcess process = start_process(program, args, working_directory);
    return wait_process(process, timeout_seconds);
}

Picture::Picture(const std::filesystem::path& path) {
    int channels = 0;
    // The final 4 asks for RGBA whatever the file holds, which the size calculation and at()
    // depend on.
    unsigned char* data = stbi_load(path.c_str(), &width, &height, &channels, 4);
    if (data == nullptr) {
        width = 0;
        height = 0;
        return;
    }
    rgba.assign(data,
                data + static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    stbi_image_free(data);
}

// Scales without any gamma conversion and rounds to the nearest byte: 0.5 gives 127.5, which
// becomes 128.
Rgb srgb_bytes(float r, float g, float b) {
    return {static_cast<int>(std::lround(r * 255.0f)), static_cast<int>(std::lround(g * 255.0f)),
            static_cast<int>(std::lround(b * 255.0f))};
}

bool Picture::is(int x, int y, Rgb c) const {
    const unsigned char* p = at(x, y);
    return std::abs(p[0] - c.r) <= 2 && std::abs(p[1] - c.g) <= 2 && std::abs(p[2] - c.b) <= 2;
}

const unsigned char* Picture::at(int x, int y) const {
    // In a picture 10 wide, pixel (3, 2) starts at byte (2 * 10 + 3) * 4 = 92.
    return &rgba[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                  static_cast<std::size_t>(x)) *
                 4];
}

std::size_t Picture::differences(const Picture& other, int x0, int y0, int x1, int y1) const {
    std::size_t n = 0;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            // Comparing three bytes leaves alpha out. The match is exact, without the tolerance
            // that is() allows.
            n += std::memcmp(at(x, y), other.at(x, y), 3) != 0 ? 1U : 0U;
        }
    }
    return n;
}

std::size_t count_pixels(const Picture& shot, int x0, int y0, int x1, int y1,
                         const std::function<bool(int r, int g, int b)>& test) {
    std::size_t n = 0;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            const unsigned char* p = shot.at(x, y);
            n += test(p[0], p[1], p[2]) ? 1U : 0U;
        }
    }
    return n;
}

}  // namespace harrowfen_e2e
