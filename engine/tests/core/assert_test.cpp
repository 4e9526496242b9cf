// Stopping on a programming error: the replaceable handler, the default one, the assert.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "engine/core/assert.hpp"

using namespace engine::core;

namespace {

// Carries the stop message out of the handler as an exception. It owns a copy because the handler
// only receives a view.
struct Stopped {
    std::string message;
};

void throw_stopped(std::string_view message) {
    throw Stopped{std::string(message)};
}
void return_quietly(std::string_view) {}

// Installs a handler for one test and puts the previous one back.
struct ScopedHandler {
    StopHandler previous;
    // Setting a handler returns the one it replaces, which the destructor puts back even when a
    // test leaves by an exception.
    explicit ScopedHandler(StopHandler handler) : previous(set_stop_handler(handler)) {}
    ~ScopedHandler() { set_stop_handler(previous); }
};

// Runs the callback under a throwing handler and returns the message, or a fixed text if nothing
// stopped. The parameter is a plain function pointer, so lambdas passed here can't capture.
std::string stop_message(void (*stop)()) {
    const ScopedHandler scoped(throw_stopped);
    try {
        stop();
    } catch (const Stopped& s) {
        return s.message;
    }
    return "(did not stop)";
}

}  // namespace

TEST(Stop, AReplacedHandlerSeesTheMessageAndGivesBackThePrevious) {
    EXPECT_EQ(stop_message([] { fatal("the world has no clock"); }), "the world has no clock");
    const std::string failed = stop_message([] {
        const int steps = 0;
        ENGINE_ASSERT(steps > 0, "a frame needs a step");
    });
    // Searching backwards from position 0 can only match at the start, which makes this a prefix
    // test. The file and line that follow vary.
    EXPECT_EQ(failed.rfind("a frame needs a step (steps > 0 failed at ", 0), 0u) << failed;
    EXPECT_NE(failed.find("assert_test.cpp:"), std::string::npos) << failed;
    EXPECT_EQ(stop_message([] { ENGINE_ASSERT(1 + 1 == 2, "arithmetic"); }), "(did not stop)");

    const StopHandler first = set_stop_handler(throw_stopped);
    EXPECT_EQ(set_stop_handler(first), throw_stopped);
    EXPECT_EQ(set_stop_handler(nullptr), first) << "nullptr restores the default";
    // Getting the starting handler back here shows that nullptr had installed that same one as the
    // default.
    EXPECT_EQ(set_stop_handler(first), first);
}

TEST(StopDeathTest, TheDefaultPrintsOneLineAndAHandlerThatReturnsStillStops) {
    EXPECT_DEATH(fatal("broken invariant"), "^fatal: broken invariant\n$");
    // The statement runs in a child process, so the handler it installs doesn't leak into other
    // tests. The empty pattern accepts any output: only the death counts.
    EXPECT_DEATH(
        {
            set_stop_handler(return_quietly);
            fatal("still stops");
        },
        "");
}
