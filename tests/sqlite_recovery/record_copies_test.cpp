#include "sqlite_recovery/record_copies.h"

#include <gtest/gtest.h>

#include <string>

namespace vesmar {
namespace {

// The flat set grows many times over a table's keys; a lost or invented key would hide a deleted
// row or let a copy through.
TEST(ContentKeySetTest, EveryKeyIsFoundOnceAcrossGrowthAndOthersNever) {
  ContentKeySet set;
  const auto key = [](std::uint64_t i) {
    ContentHasher h;
    h.Number(i);
    return h.Key();
  };
  EXPECT_FALSE(set.Contains(ContentKey{}));
  EXPECT_TRUE(set.Insert(ContentKey{}));
  EXPECT_FALSE(set.Insert(ContentKey{}));
  for (std::uint64_t i = 0; i < 20'000; ++i) ASSERT_TRUE(set.Insert(key(i))) << i;
  for (std::uint64_t i = 0; i < 20'000; ++i) {
    ASSERT_FALSE(set.Insert(key(i))) << i;
    ASSERT_TRUE(set.Contains(key(i))) << i;
  }
  for (std::uint64_t i = 20'000; i < 40'000; ++i) ASSERT_FALSE(set.Contains(key(i))) << i;
  // Keys that collide in their low bits probe past each other.
  for (std::uint64_t i = 1; i <= 100; ++i) EXPECT_TRUE(set.Insert(ContentKey{i << 40, i}));
  for (std::uint64_t i = 1; i <= 100; ++i) EXPECT_TRUE(set.Contains(ContentKey{i << 40, i}));
}

TEST(ContentHasherTest, WhereOneTextEndsAndTheNextBeginsCounts) {
  const auto keyOf = [](const std::string& a, const std::string& b) {
    ContentHasher h;
    h.Bytes(a.data(), a.size());
    h.Bytes(b.data(), b.size());
    return h.Key();
  };
  EXPECT_EQ(keyOf("ab", "c"), keyOf("ab", "c"));
  EXPECT_FALSE(keyOf("ab", "c") == keyOf("a", "bc"));
  EXPECT_FALSE(keyOf("abcdefgh", "") == keyOf("abcdefg", "h"));
  EXPECT_FALSE(keyOf("ab", "") == keyOf("ab", std::string(1, '\0')));
}

}  // namespace
}  // namespace vesmar
