// Internal: how the app framework stops on a programming error.
#pragma once

#include <string_view>

namespace engine::app::detail {

// Writes "fatal: {message}" to standard error and aborts. For broken invariants only.
[[noreturn]] void fatal(std::string_view message);

}  // namespace engine::app::detail
