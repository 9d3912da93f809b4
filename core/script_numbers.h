// Numbers that scripts give (positions, offsets): 32-bit two's complement, so that a sum
// at the ends of the range wraps as the scripts' own arithmetic does, and never overflows.
#pragma once
#include <cstdint>

inline int32_t WrappedSum(int64_t a, int64_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b)));
}
