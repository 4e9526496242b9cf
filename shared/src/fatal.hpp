// The one way the shared library stops on a programming error.
#pragma once

#include <string_view>

namespace harrowfen_shared::detail {

// Writes "fatal error: {message}" to standard error and aborts. For broken invariants only;
// bad input from outside is reported as a value instead.
[[noreturn]] void fatal(std::string_view message);

}  // namespace harrowfen_shared::detail
