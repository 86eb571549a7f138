// The crypto adapter: Base64 in its three variants, SHA-256, random bytes.
#include <gtest/gtest.h>

#include <string>

#include "platform/crypto/base64.h"
#include "platform/crypto/digest.h"
#include "platform/crypto/random.h"

using platform::Base64Decode;
using platform::Base64Encode;
using platform::Base64Variant;

namespace {

// Checks Base64 against fixed text in both directions, then SHA-256 and the random source. The
// sample bytes reach the letters where the two alphabets differ, and a decode that fails must give
// an empty result instead of the part it could read. The tests share no state.
TEST(Base64, EachVariantEncodesAndDecodesBackExactly) {
  // The length is given because of the NUL inside, which would cut the text to 13 bytes. Fifteen
  // bytes make five full groups, so the padded variant adds no = here.
  const std::string bytes("session=abc\xfb\xff\x00?", 15);
  struct Case {
    Base64Variant variant;
    std::string text;
  } cases[] = {
      {Base64Variant::kStandard, "c2Vzc2lvbj1hYmP7/wA/"},
      {Base64Variant::kStandardNoPadding, "c2Vzc2lvbj1hYmP7/wA/"},
      {Base64Variant::kUrlSafeNoPadding, "c2Vzc2lvbj1hYmP7_wA_"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Base64Encode(bytes, c.variant), c.text);
    EXPECT_EQ(Base64Decode(c.text, c.variant), bytes);
  }
  EXPECT_EQ(Base64Encode("ab"), "YWI=");
  EXPECT_EQ(Base64Encode("ab", Base64Variant::kStandardNoPadding), "YWI");
  EXPECT_EQ(Base64Encode(""), "");
  EXPECT_EQ(Base64Decode(""), "");
}

TEST(Base64, DecodingTakesTheWholeTextOrNothing) {
  // Each text is a near miss of YWI=: padding left out, misplaced or followed by more, a foreign
  // character, or a lone letter whose six bits cannot fill a byte.
  for (const char* text : {"YWI", "YW=I", "YWI=x", "YW I=", "YWI=\n", "YWI*", "Y"}) {
    EXPECT_FALSE(Base64Decode(text)) << text;
  }
  EXPECT_FALSE(Base64Decode("c2Vz_w", Base64Variant::kStandardNoPadding)) << "URL-safe letters";
  EXPECT_FALSE(Base64Decode("c2Vz/w", Base64Variant::kUrlSafeNoPadding)) << "standard letters";
  EXPECT_EQ(Base64Decode("YWI="), "ab");
}

TEST(Sha256, MatchesTheStandardTestVectors) {
  EXPECT_EQ(platform::Sha256Hex("", 0),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(platform::Sha256Hex("abc", 3),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(Random, FillsTheBufferWithFreshBytes) {
  std::string a(32, '\0'), b(32, '\0');
  ASSERT_TRUE(platform::FillRandom(a.data(), a.size()));
  ASSERT_TRUE(platform::FillRandom(b.data(), b.size()));
  EXPECT_NE(a, std::string(32, '\0'));
  EXPECT_NE(a, b);
}

}  // namespace
