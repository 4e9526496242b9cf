/*
 * Prints the message by its length, as a string_view need not be null-terminated, then aborts.
 */
#include "fatal.hpp"

#include <cstdio>
#include <cstdlib>

namespace engine::app::detail {

void fatal(std::string_view message) {
    std::fprintf(stderr, "fatal: %.*s\n", static_cast<int>(message.size()), message.data());
    std::fflush(stderr);
    std::abort();
}

}  // namespace engine::app::detail
