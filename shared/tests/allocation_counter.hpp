// Counts the test program's heap allocations, to show where code allocates nothing.
#pragma once

#include <cstddef>

namespace allocation_counter {

struct Counts {
    int allocations = 0;
    std::size_t largest_bytes = 0;  // the largest single allocation
};

// Starts counting from zero.
void start();
// Stops counting and returns what was allocated since start().
Counts stop();

}  // namespace allocation_counter
