#include "http/answer_cache.h"

#include <gtest/gtest.h>

using kovra::server::AnswerCache;

namespace {

AnswerCache::Kept text(size_t bytes, char c = 'x') {
    return {std::make_shared<const std::string>(bytes, c), std::string("\"") + c + '"'};
}

} // namespace

TEST(AnswerCache, ServesOnlyUnderTheGenerationItWasReadAt) {
    AnswerCache cache(1000);
    cache.keep("a", 5, text(10, 'a'));
    ASSERT_TRUE(cache.find("a", 5));
    EXPECT_EQ(*cache.find("a", 5).body, std::string(10, 'a'));
    EXPECT_EQ(cache.find("a", 5).etag, "\"a\"") << "the tag is kept with its answer";
    EXPECT_FALSE(cache.find("a", 6)) << "a write came after the answer was read";
    EXPECT_FALSE(cache.find("a", 5)) << "a newer generation dropped the stale answer";
    EXPECT_EQ(cache.bytes(), 0u);

    // A slow request that read under an older generation never replaces a newer answer.
    cache.keep("b", 8, text(10, 'n'));
    cache.keep("b", 7, text(10, 'o'));
    ASSERT_TRUE(cache.find("b", 8));
    EXPECT_EQ(cache.find("b", 8).body->front(), 'n');
    EXPECT_EQ(cache.find("b", 8).etag, "\"n\"");
}

TEST(AnswerCache, KeepsWithinItsBytesDroppingTheLeastRecentlyUsed) {
    AnswerCache cache(1000);
    cache.keep("a", 1, text(240));
    cache.keep("b", 1, text(240));
    cache.keep("c", 1, text(240));
    ASSERT_TRUE(cache.find("a", 1)); // "b" is now the least recently used
    cache.keep("d", 1, text(240));
    cache.keep("e", 1, text(240));
    EXPECT_LE(cache.bytes(), 1000u);
    EXPECT_FALSE(cache.find("b", 1));
    EXPECT_TRUE(cache.find("a", 1));
    EXPECT_TRUE(cache.find("e", 1));
    EXPECT_EQ(cache.entries(), 4u);

    cache.keep("big", 1, text(251)); // more than a quarter of the cache is never kept
    EXPECT_FALSE(cache.find("big", 1));
    EXPECT_EQ(cache.entries(), 4u);
}
