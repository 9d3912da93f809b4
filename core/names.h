// Names (of objects, screens, files, variables, keywords) without regard to case: only the
// ASCII letters A-Z fold; bytes from 0x80, letters of the game's code page, stand as they are.
#pragma once
#include <cstddef>
#include <cstring>

inline int FoldAscii(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }

inline bool SameNameNoCase(const char* a, const char* b) {
  for (;; ++a, ++b) {
    int x = FoldAscii(static_cast<unsigned char>(*a)), y = FoldAscii(static_cast<unsigned char>(*b));
    if (x != y) return false;
    if (!x) return true;
  }
}

// The same within fields of `size` bytes that need not end in a zero.
inline bool SameNameNoCaseWithin(const char* a, const char* b, size_t size) {
  for (size_t i = 0; i < size; ++i) {
    int x = FoldAscii(static_cast<unsigned char>(a[i])), y = FoldAscii(static_cast<unsigned char>(b[i]));
    if (x != y) return false;
    if (!x) return true;
  }
  return true;
}

inline bool StartsWithNoCase(const char* text, const char* prefix) {
  for (; *prefix; ++text, ++prefix)
    if (!*text || FoldAscii(static_cast<unsigned char>(*text)) != FoldAscii(static_cast<unsigned char>(*prefix)))
      return false;
  return true;
}

// A name into a field of `size` bytes: cut to size - 1 characters, the rest of the field
// cleared (so a stored field holds no stale bytes); none leaves the field empty.
inline void CopyName(char* out, const char* name, size_t size) {
  std::memset(out, 0, size);
  if (!name) return;
  size_t n = std::strlen(name);
  if (n > size - 1) n = size - 1;
  std::memcpy(out, name, n);
}
