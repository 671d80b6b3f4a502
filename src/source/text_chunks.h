#pragma once

// Runs of line text looked at sixteen bytes at a time: the reader copies a file's lines and the
// macro expansion a body's lines in such chunks.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zelk {

/// Bytes looked at at once.
constexpr std::size_t chunkSize = 16;

/// Sixteen bytes compared at once, where the compiler has vector instructions.
using Chunk = unsigned char __attribute__((vector_size(chunkSize)));

/// The number of bytes before the first byte of the chunk that mask marks (all bits of a
/// marked byte set); chunkSize when it marks none.
inline int leadingUnmarked(const Chunk& mask) {
#if defined(__SSE2__)
  // One bit for each byte, from the byte mask's top bits; the bit above them stands for a chunk
  // without a marked byte.
  __m128i bytes;
  static_assert(sizeof bytes == sizeof mask);
  std::memcpy(&bytes, &mask, sizeof bytes);
  const auto bits = static_cast<unsigned>(_mm_movemask_epi8(bytes));
  return std::countr_zero(bits | 1u << chunkSize);
#else
  std::uint64_t halves[2];
  static_assert(sizeof halves == sizeof mask);
  std::memcpy(halves, &mask, sizeof halves);
  for (int half = 0; half < 2; ++half) {
    if (halves[half] == 0)
      continue;
    const int bits = std::endian::native == std::endian::little ? std::countr_zero(halves[half])
                                                                : std::countl_zero(halves[half]);
    return 8 * half + bits / 8;
  }
  return static_cast<int>(chunkSize);
#endif
}

/// The number of line-text bytes at the start of a chunk of a file: the bytes before the first
/// control byte other than the tab (the line feed, the end mark, carriage returns).
inline int leadingText(const Chunk& chunk) {
  return leadingUnmarked((chunk < 0x20) & (chunk != '\t'));
}

/// The number of plain bytes at the start of a chunk of a macro body: those before the first
/// control byte other than the tab or the first backslash (which may begin a parameter).
inline int leadingBodyText(const Chunk& chunk) {
  return leadingUnmarked(((chunk < 0x20) & (chunk != '\t')) | (chunk == '\\'));
}

} // namespace zelk
