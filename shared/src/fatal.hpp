// The one way the shared library stops on a programming error. The shared library stands
// apart from the engine, so this mirrors engine::core::fatal's default: the same one line.
#pragma once

#include <string_view>

namespace harrowfen_shared::detail {

// Writes "fatal: {message}" to standard error and aborts. For broken invariants only;
// bad input from outside is reported as a value instead.
[[noreturn]] void fatal(std::string_view message);

}  // namespace harrowfen_shared::detail
