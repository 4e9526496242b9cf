// Counts the test program's heap allocations, to show where code allocates nothing.
#pragma once

namespace allocation_counter {

// Starts counting from zero.
void start();
// Stops counting and returns the number of allocations since start().
int stop();

}  // namespace allocation_counter
