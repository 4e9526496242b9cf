// The plain draw data: colours and asset stores with their handles.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/draw/assets.hpp"
#include "engine/draw/color.hpp"

using namespace engine::draw;

TEST(Color, SrgbRoundTripsThroughLinear) {
    const Color c = Color::srgb(0.34f, 0.39f, 0.37f, 0.7f);
    // By the sRGB curve, ((0.34 + 0.055) / 1.055) to the power 2.4 is about 0.09463.
    EXPECT_NEAR(c.linear.r, 0.09463f, 1e-5f);
    const glm::vec4 back = c.to_srgb();
    EXPECT_NEAR(back.r, 0.34f, 1e-5f);
    EXPECT_NEAR(back.g, 0.39f, 1e-5f);
    EXPECT_NEAR(back.b, 0.37f, 1e-5f);
    EXPECT_FLOAT_EQ(back.a, 0.7f);
}

TEST(Assets, HandlesOfRemovedAssetsGoStale) {
    Assets<int> store;
    const auto a = store.add(1);
    store.remove(a);
    const auto b = store.add(2);
    // The freed slot is reused, so the index alone can't tell the two handles apart, and the old
    // one must still find nothing.
    EXPECT_EQ(b.index, a.index);
    EXPECT_EQ(store.get(a), nullptr);
    EXPECT_EQ(*store.get(b), 2);
    const auto before = store.version(b);
    *store.get_mut(b) = 3;
    // Write access raises the version, which lets a holder of the handle notice a changed asset
    // without comparing values.
    EXPECT_GT(store.version(b), before);
}

TEST(Assets, OnlyOlderUnreferencedWhileReferencedAssetsAreCollected) {
    Assets<int> store;
    const auto owned = store.add(1);
    const auto kept = store.add(2, AssetLifetime::WhileReferenced);
    const auto loose = store.add(3, AssetLifetime::WhileReferenced);
    const std::uint64_t added_before = store.adds();
    store.add(4, AssetLifetime::WhileReferenced);  // too new
    std::vector<Handle<int>> out;
    // Of the three assets added before the mark, the first has the default lifetime and the second
    // is reported as referenced, leaving only the third to collect.
    store.collect_unreferenced(
        added_before, [&](Handle<int> h) { return h == kept; }, out);
    EXPECT_EQ(out, std::vector<Handle<int>>{loose});
    EXPECT_NE(store.get(owned), nullptr) << "collecting removes nothing";
}
