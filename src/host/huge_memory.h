#pragma once

#include <cstddef>

namespace zelk {

/// The tables of a large assembly (symbol slots and records) are read at random over many
/// megabytes. Memory for them comes in pieces of hugeChunkBytes, on a POSIX system aligned to
/// that size, which the system may back with huge pages: a table then costs a few page faults
/// instead of thousands, and far fewer misses of the address translation.
constexpr std::size_t hugeChunkBytes = std::size_t{2} << 20;

/// bytes rounded up to a multiple of hugeChunkBytes; less than bytes when that overflows.
constexpr std::size_t roundedToHugeChunks(std::size_t bytes) {
  return (bytes + hugeChunkBytes - 1) / hugeChunkBytes * hugeChunkBytes;
}

/// Zero-filled memory of bytes rounded up to a multiple of hugeChunkBytes (aligned to
/// hugeChunkBytes on a POSIX system); throws std::bad_alloc.
void* allocateHuge(std::size_t bytes);

/// Gives back memory from allocateHuge(bytes), with the same bytes.
void releaseHuge(void* memory, std::size_t bytes);

/// A deleter for memory from allocateHuge of a size known where it is made.
struct ReleaseHuge {
  std::size_t bytes = 0;
  void operator()(void* memory) const { releaseHuge(memory, bytes); }
};

} // namespace zelk
