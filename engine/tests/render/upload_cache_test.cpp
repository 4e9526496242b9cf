// GPU copies of assets, here with a plain struct standing in for the GPU objects.
#include "upload_cache.hpp"

#include <gtest/gtest.h>

#include <string>

using namespace engine::draw;
using namespace engine::render;

namespace {

struct Copy {
    std::string text;
    int uploads = 0;  // into this copy since it was made empty
};

// Refuses empty texts, as the texture upload refuses images without pixels.
bool upload(Copy& copy, const std::string& text) {
    copy.text = text;
    ++copy.uploads;
    return !text.empty();
}

}  // namespace

TEST(UploadCache, CopiesFollowTheirAssets) {
    Assets<std::string> store;
    UploadCache<std::string, Copy> cache;
    const auto a = store.add("a");
    ASSERT_NE(cache.get(store, a, upload), nullptr);
    EXPECT_EQ(cache.get(store, a, upload)->uploads, 1) << "unchanged: not uploaded again";

    *store.get_mut(a) = "a2";
    EXPECT_EQ(cache.get(store, a, upload)->text, "a2");
    EXPECT_EQ(cache.get(store, a, upload)->uploads, 2) << "a new version is uploaded in place";

    const auto empty = store.add("");
    EXPECT_EQ(cache.get(store, empty, upload), nullptr) << "refused";
    EXPECT_EQ(cache.get(store, Handle<std::string>{}, upload), nullptr) << "null handle";

    // A slot reused by a new asset starts from an empty copy.
    store.remove(a);
    EXPECT_EQ(cache.get(store, a, upload), nullptr) << "stale handle";
    const auto b = store.add("b");
    ASSERT_EQ(b.index, a.index);
    EXPECT_EQ(cache.get(store, b, upload)->uploads, 1);
    EXPECT_EQ(cache.size(), 2u);

    // Sweeping frees the copies of assets that left the store, and keeps the rest.
    store.remove(empty);
    cache.sweep(store);
    EXPECT_EQ(cache.size(), 1u);
    EXPECT_EQ(cache.get(store, b, upload)->uploads, 1);
}
