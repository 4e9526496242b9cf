// Shows that a forged list count is refused before the decoder allocates anything for it.
#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

#include <gtest/gtest.h>

#include "harrowfen/codec.hpp"

namespace {
bool counting = false;
int allocations = 0;
}  // namespace

// Counts every allocation of this test program while `counting` is set.
void* operator new(std::size_t size) {
    if (counting) {
        ++allocations;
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

TEST(CodecAllocation, ABillionElementsInTenBytesFailBeforeAnyAllocation) {
    using namespace harrowfen_shared;
    // TeammatesUpdated claiming 1,000,000,000 statuses, then four bytes.
    const std::vector<std::uint8_t> frame = {0x08, 0x80, 0x94, 0xEB, 0xDC, 0x03, 0, 0, 0, 0};
    counting = true;
    allocations = 0;
    const auto decoded = decode_server_message(frame);
    counting = false;
    ASSERT_FALSE(decoded.has_value());
    EXPECT_EQ(decoded.error(), DecodeError::UnexpectedEnd);
    EXPECT_EQ(allocations, 0);
}
