/*
 * Checks that toUtf16 and fromUtf16 undo each other for valid text and give an empty optional, not
 * a replacement character, for malformed input.
 */
#include "platform/Utf16.h"

#include <gtest/gtest.h>

using tarvo::platform::fromUtf16;
using tarvo::platform::toUtf16;

TEST(Utf16, NamesInEveryScriptGoThereAndBack) {
  for (const std::string_view name : {"", "Video-1.avi", "记录/车辆", "Año", "\xF0\x9F\x9A\x8C bus"}) {
    const auto wide = toUtf16(name);
    ASSERT_TRUE(wide) << name;
    EXPECT_EQ(fromUtf16(*wide), std::string(name));
  }
  EXPECT_EQ(toUtf16("记录"), std::u16string(u"记录"));
  // A character beyond 16 bits becomes a surrogate pair, here D83D DE8C.
  EXPECT_EQ(toUtf16("\xF0\x9F\x9A\x8C"), std::u16string(u"\U0001F68C"));
}

TEST(Utf16, BytesThatAreNotUtf8AreRefused) {
  // Overlong forms, an encoded surrogate, a value above U+10FFFF, sequences cut short and stray
  // bytes.
  for (const std::string& bad : {std::string("\xC0\xAF"), std::string("\xE0\x80\xAF"), std::string("\xED\xA0\x80"),
                                 std::string("\xF4\x90\x80\x80"), std::string("a\xE8\xAE"), std::string("\xFF"),
                                 std::string("\x80"), std::string("\xC3")})
    EXPECT_FALSE(toUtf16(bad)) << testing::PrintToString(bad);
  EXPECT_FALSE(fromUtf16(std::u16string(1, char16_t(0xD800))));
  EXPECT_FALSE(fromUtf16(std::u16string(1, char16_t(0xDC00))));
  // The literal is split because "b" would otherwise be read as another hex digit of the escape.
  EXPECT_FALSE(
      fromUtf16(u"a\xD800"
                "b"));
}
