/*
 * Checks XOR scrambling against a separate byte-by-byte computation of the same rule, along with
 * what callers can rely on: a repeating 52-character key that restarts at each call, and a second
 * pass that restores the input.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "data/scrambler.h"

namespace {

// The expected bytes straight from the rule: byte XOR key character XOR 0xFF, key from its start.
std::vector<uint8_t> Expected(const std::vector<uint8_t>& in) {
  const char* key = GetScrambleKey();
  std::vector<uint8_t> out(in.size());
  for (size_t i = 0; i < in.size(); ++i) out[i] = in[i] ^ static_cast<uint8_t>(key[i % 52]) ^ 0xFF;
  return out;
}

TEST(Scrambler, KeyIsFiftyTwoPrintableCharacters) {
  const char* key = GetScrambleKey();
  ASSERT_EQ(std::strlen(key), 52u);
  for (int i = 0; i < 52; ++i) EXPECT_TRUE(key[i] >= 0x20 && key[i] < 0x7F) << i;
}

TEST(Scrambler, FiftyThreeBytesWrapToTheFirstKeyCharacter) {
  std::vector<uint8_t> in(53);
  for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<uint8_t>(i * 7 + 1);
  std::vector<uint8_t> out(53, 0xAA);
  ScrambleBuffer(out.data(), in.data(), in.size());
  EXPECT_EQ(out, Expected(in));
  // Output XOR input leaves only the key's part, and index 52 wraps to 52 % 52 = 0.
  EXPECT_EQ(out[52] ^ in[52], out[0] ^ in[0]);
  // Its own inverse, in place.
  ScrambleBuffer(out.data(), out.data(), out.size());
  EXPECT_EQ(out, in);
}

TEST(Scrambler, ZeroLengthLeavesDestinationAlone) {
  uint8_t dst[4] = {1, 2, 3, 4};
  const uint8_t src[4] = {9, 9, 9, 9};
  ScrambleBuffer(dst, src, 0);
  EXPECT_EQ(dst[0], 1);
  EXPECT_EQ(dst[3], 4);
}

TEST(Scrambler, EachCallStartsTheKeyAnew) {
  std::vector<uint8_t> text(20, 'a');
  std::vector<uint8_t> whole(20), halves(20);
  ScrambleBuffer(whole.data(), text.data(), 20);
  ScrambleBuffer(halves.data(), text.data(), 10);
  ScrambleBuffer(halves.data() + 10, text.data() + 10, 10);
  EXPECT_EQ(std::memcmp(whole.data(), halves.data(), 10), 0);
  // The second halves differ because whole used key characters 10 to 19 there, while the split
  // call began again at 0.
  EXPECT_NE(std::memcmp(whole.data() + 10, halves.data() + 10, 10), 0);
}

TEST(Scrambler, SevenBitTextStaysAZeroTerminatedString) {
  const char text[] = "Hello, lighthouse keeper. ~ {}";
  char buf[sizeof text];
  ScrambleBuffer(buf, text, std::strlen(text));
  buf[std::strlen(text)] = 0;
  EXPECT_EQ(std::strlen(buf), std::strlen(text));
  // Key characters and 7-bit text both have the top bit clear, and so does their XOR. The XOR with
  // 0xFF then sets it, so no scrambled byte can be zero and end the string early.
  for (size_t i = 0; i < std::strlen(text); ++i) EXPECT_GE(static_cast<uint8_t>(buf[i]), 0x80) << i;
}

}  // namespace
