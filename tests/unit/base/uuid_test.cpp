/*
 * Checks new version 4 UUIDs as text and as bytes, and the text form of fixed bytes.
 */
#include <gtest/gtest.h>

#include <set>

#include "base/uuid.h"

namespace {

bool is_lower_hex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

TEST(Uuid, TextHasTheHyphenatedLowercaseForm) {
  for (int i = 0; i < 200; ++i) {
    const std::string id = base::new_uuid_v4();
    ASSERT_EQ(id.size(), 36u) << id;
    for (std::size_t pos = 0; pos < id.size(); ++pos) {
      if (pos == 8 || pos == 13 || pos == 18 || pos == 23) {
        EXPECT_EQ(id[pos], '-') << id;
      } else {
        EXPECT_TRUE(is_lower_hex(id[pos])) << id;
      }
    }
    // Digit 14 is the upper half of byte 6. Digit 19 is the upper half of byte 8, whose top bits
    // 10 leave only 8, 9, a and b.
    EXPECT_EQ(id[14], '4') << "version nibble: " << id;
    EXPECT_NE(std::string("89ab").find(id[19]), std::string::npos) << "variant bits: " << id;
  }
}

TEST(Uuid, BytesCarryVersionAndVariantAndDiffer) {
  std::set<base::UuidBytes> seen;
  for (int i = 0; i < 1000; ++i) {
    const auto bytes = base::new_uuid_v4_bytes();
    EXPECT_EQ(bytes[6] >> 4, 4);
    EXPECT_EQ(bytes[8] >> 6, 2);
    seen.insert(bytes);
  }
  // The set drops duplicates, so a full count means no repeat.
  EXPECT_EQ(seen.size(), 1000u);
}

TEST(Uuid, FormatsKnownBytes) {
  // These bytes are not version 4; the formatter must leave them as they are.
  const base::UuidBytes bytes{0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef,
                              0xfe, 0xdc, 0xba, 0x98, 0x76, 0x54, 0x32, 0x10};
  EXPECT_EQ(base::format_uuid(bytes), "01234567-89ab-cdef-fedc-ba9876543210");
}

}  // namespace
