// Stopping on a programming error: one handler for the engine and the game. Bad input from
// outside is never a reason to stop; it is reported as a value.
#pragma once

#include <string_view>

namespace engine::core {

// Called with the message of a programming error. The default handler writes
// "fatal: {message}" as one line to standard error and aborts. A replacement may end the
// process or throw (tests do); if it returns, the program aborts.
using StopHandler = void (*)(std::string_view message);

// Installs `handler` for every thread (nullptr restores the default) and returns the previous
// one, so a caller can put it back.
StopHandler set_stop_handler(StopHandler handler);

// Stops the program through the handler. For broken invariants only.
[[noreturn]] void fatal(std::string_view message);

namespace detail {
[[noreturn]] void assert_failed(const char* condition, std::string_view message, const char* file,
                                int line);
}  // namespace detail

}  // namespace engine::core

// Stops through the handler, naming the condition and where it failed, when `condition` is
// false. Always on: the checks are cheap and a broken invariant must not run on quietly.
#define ENGINE_ASSERT(condition, message) \
    ((condition)                          \
         ? static_cast<void>(0)           \
         : ::engine::core::detail::assert_failed(#condition, (message), __FILE__, __LINE__))
