// Replaces the global allocation functions of the test program with counting ones. They live
// in their own file so that the compiler never inlines them into callers, where it would take
// the malloc and free inside for a mismatched new and free.
#include "allocation_counter.hpp"

#include <cstdlib>
#include <new>

namespace {
bool counting = false;
allocation_counter::Counts counts;
}  // namespace

void* operator new(std::size_t size) {
    if (counting) {
        ++counts.allocations;
        counts.largest_bytes = counts.largest_bytes < size ? size : counts.largest_bytes;
    }
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace allocation_counter {

void start() {
    counts = {};
    counting = true;
}

Counts stop() {
    counting = false;
    return counts;
}

}  // namespace allocation_counter
