// Memory for large tables on Windows: committed pages that the system zero-fills when they are
// first touched. Huge pages need a privilege that ordinary users lack, so none are asked for.
#include "host/huge_memory.h"

#include <cstdint>
#include <new>
#include <windows.h>

namespace zelk {

void* allocateHuge(std::size_t bytes) {
  const std::size_t size = roundedToHugeChunks(bytes);
  if (size < bytes || size > SIZE_MAX - hugeChunkBytes)
    throw std::bad_alloc();
  void* memory = ::VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  if (memory == nullptr)
    throw std::bad_alloc();
  return memory;
}

void releaseHuge(void* memory, std::size_t) {
  if (memory != nullptr)
    ::VirtualFree(memory, 0, MEM_RELEASE);
}

} // namespace zelk
