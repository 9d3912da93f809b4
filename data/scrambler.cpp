#include "data/scrambler.h"

#include <cstdint>

#ifndef QIRN_SCRAMBLE_KEY
#error "QIRN_SCRAMBLE_KEY (the scrambler's key phrase) must be defined by the build"
#endif

namespace {

constexpr char kKeyPhrase[] = QIRN_SCRAMBLE_KEY;

constexpr bool IsPrintablePhrase(const char* s) {
  for (; *s; ++s)
    if (*s < 0x20 || *s > 0x7E) return false;
  return true;
}

// Game data is scrambled with exactly this phrase; every character below 0x80 keeps a
// scrambled 7-bit text free of zero bytes.
static_assert(sizeof(kKeyPhrase) - 1 == SCRAMBLE_KEY_LENGTH, "the scrambler's key phrase has 52 characters");
static_assert(IsPrintablePhrase(kKeyPhrase), "the scrambler's key phrase is printable 7-bit text");

const char* const g_keyPhrase = kKeyPhrase;

}  // namespace

void ScrambleBuffer(void* destination, const void* source, size_t length) {
  auto* dst = static_cast<uint8_t*>(destination);
  const auto* src = static_cast<const uint8_t*>(source);
  const char* key = g_keyPhrase;
  for (size_t i = 0; i < length; ++i) {
    dst[i] = static_cast<uint8_t>(src[i] ^ static_cast<uint8_t>(*key) ^ 0xFF);
    if (!*++key) key = g_keyPhrase;
  }
}

const char* GetScrambleKey() { return g_keyPhrase; }
