/*
 * Ends the program on an unrecoverable error. A failed assertion is built into one message and
 * passed to fatal, which calls the handler held in an atomic and aborts should that handler
 * return.
 */
#include "engine/core/assert.hpp"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace engine::core {

namespace {

void print_and_abort(std::string_view message) {
    // The view need not end in a null, so its length is given as the precision.
    std::fprintf(stderr, "fatal: %.*s\n", static_cast<int>(message.size()), message.data());
    std::fflush(stderr);
    std::abort();
}

std::atomic<StopHandler> current_handler{print_and_abort};

}  // namespace

StopHandler set_stop_handler(StopHandler handler) {
    // Null puts the default back; the previous handler is returned.
    return current_handler.exchange(handler != nullptr ? handler : print_and_abort);
}

void fatal(std::string_view message) {
    current_handler.load()(message);
    std::abort();
}

namespace detail {

void assert_failed(const char* condition, std::string_view message, const char* file, int line) {
    std::string text(message);
    text += " (";
    text += condition;
    text += " failed at ";
    text += file;
    text += ':';
    text += std::to_string(line);
    text += ')';
    fatal(text);
}

}  // namespace detail

}  // namespace engine::core
