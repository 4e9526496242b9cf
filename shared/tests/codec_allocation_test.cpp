// Shows that a forged list count is refused before the decoder allocates anything for it.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "allocation_counter.hpp"
#include "harrowfen/codec.hpp"

TEST(CodecAllocation, ABillionElementsInTenBytesFailBeforeAnyAllocation) {
    using namespace harrowfen_shared;
    // TeammatesUpdated claiming 1,000,000,000 statuses, then four bytes.
    const std::vector<std::uint8_t> frame = {0x08, 0x80, 0x94, 0xEB, 0xDC, 0x03, 0, 0, 0, 0};
    allocation_counter::start();
    const auto decoded = decode_server_message(frame);
    const int allocations = allocation_counter::stop();
    ASSERT_FALSE(decoded.has_value());
    EXPECT_EQ(decoded.error(), DecodeError::UnexpectedEnd);
    EXPECT_EQ(allocations, 0);
}
