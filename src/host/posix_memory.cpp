#include "host/huge_memory.h"

#include <cstdint>
#include <new>
#include <sys/mman.h>

namespace zelk {

void* allocateHuge(std::size_t bytes) {
  const std::size_t size = roundedToHugeChunks(bytes);
  if (size < bytes || size > SIZE_MAX - hugeChunkBytes)
    throw std::bad_alloc();
  // A mapping one chunk larger holds an aligned piece of the size; the rest is given back.
  void* mapped = ::mmap(nullptr, size + hugeChunkBytes, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED)
    throw std::bad_alloc();
  const auto start = reinterpret_cast<std::uintptr_t>(mapped);
  const std::uintptr_t aligned =
      (start + hugeChunkBytes - 1) & ~(std::uintptr_t{hugeChunkBytes} - 1);
  if (aligned > start)
    ::munmap(mapped, aligned - start);
  const std::uintptr_t end = start + size + hugeChunkBytes;
  if (end > aligned + size)
    ::munmap(reinterpret_cast<void*>(aligned + size), end - (aligned + size));
  void* memory = reinterpret_cast<void*>(aligned);
#ifdef MADV_HUGEPAGE
  // Only advice: without huge pages the memory works the same.
  ::madvise(memory, size, MADV_HUGEPAGE);
#endif
  return memory;
}

void releaseHuge(void* memory, std::size_t bytes) {
  if (memory != nullptr)
    ::munmap(memory, roundedToHugeChunks(bytes));
}

} // namespace zelk
