// Stops the program on a programming error.
#include "fatal.hpp"

#include <cstdio>
#include <cstdlib>

namespace harrowfen_shared::detail {

void fatal(std::string_view message) {
    std::fprintf(stderr, "fatal: %.*s\n", static_cast<int>(message.size()), message.data());
    std::fflush(stderr);
    std::abort();
}

}  // namespace harrowfen_shared::detail
