// Shows that a forged list count never makes the decoder allocate more than the bytes left could
// fill, while an honest list is allocated once at its final size.
#include <cstddef>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "allocation_counter.hpp"
#include "harrowfen/codec.hpp"

namespace {

using namespace harrowfen_shared;

// The smallest teammate status on the wire: every number and text empty, both options absent.
constexpr std::size_t status_bytes = 12;

// TeammatesUpdated claiming `count` statuses, followed by `present` smallest ones.
std::vector<std::uint8_t> teammates_frame(std::uint64_t count, std::size_t present) {
    std::vector<std::uint8_t> frame = {0x08};
    do {
        frame.push_back(static_cast<std::uint8_t>(count >= 0x80 ? (count & 0x7F) | 0x80 : count));
        count >>= 7;
    } while (count != 0);
    for (std::size_t i = 0; i < present; ++i) {
        const std::uint8_t status[status_bytes] = {0x07, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        frame.insert(frame.end(), std::begin(status), std::end(status));
    }
    return frame;
}

}  // namespace

TEST(CodecAllocation, AForgedListCountReservesNoMoreThanTheBytesLeftCouldFill) {
    const struct {
        std::uint64_t claimed;
        std::size_t present;
        std::size_t stray_bytes;  // after the statuses: too few for another one
    } cases[] = {
        {1'000'000'000, 0, 4},
        {1'000'000'000, 1000, 4},
        {~std::uint64_t{0}, 50'000, 0},
        {1001, 1000, 11},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.present);
        std::vector<std::uint8_t> frame = teammates_frame(c.claimed, c.present);
        frame.insert(frame.end(), c.stray_bytes, 0);
        allocation_counter::start();
        const auto decoded = decode_server_message(frame);
        const auto counts = allocation_counter::stop();
        ASSERT_FALSE(decoded.has_value());
        EXPECT_EQ(decoded.error(), DecodeError::UnexpectedEnd);
        // Room for what the bytes could hold, then one doubling for the element that fails.
        const std::size_t could_fit = (c.present * status_bytes + c.stray_bytes) / status_bytes;
        EXPECT_LE(counts.largest_bytes, 2 * (could_fit + 1) * sizeof(TeammateStatus));
    }
}

TEST(CodecAllocation, AnHonestListIsAllocatedOnceAtItsSize) {
    const std::vector<std::uint8_t> frame = teammates_frame(1000, 1000);
    allocation_counter::start();
    const auto decoded = decode_server_message(frame);
    const auto counts = allocation_counter::stop();
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(std::get<server_message::TeammatesUpdated>(decoded.value()).teammates.size(), 1000u);
    EXPECT_EQ(counts.allocations, 1);
    EXPECT_EQ(counts.largest_bytes, 1000 * sizeof(TeammateStatus));
}
