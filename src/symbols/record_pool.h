#pragma once

#include "host/huge_memory.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace zelk {

/// Fixed-size records handed out from large blocks; a record never moves and is never returned.
template <typename Record, std::size_t blockRecords = 4096> class RecordPool {
  static_assert(blockRecords > 0 && (blockRecords & (blockRecords - 1)) == 0,
                "a block holds a power of two records, so an index splits by shift and mask");

public:
  /// A new value-initialised record (all zero for a plain record); throws std::bad_alloc.
  Record& take() {
    if (left_ == 0) {
      // Record numbers are 32 bits wide; the last one stays free so that number + 1 fits too.
      if (size_ >= std::numeric_limits<std::uint32_t>::max() - blockRecords)
        throw std::bad_alloc();
      // Room first, so that a block once made is always kept.
      if (blocks_.size() == blocks_.capacity())
        blocks_.reserve(2 * blocks_.size() + 1);
      next_ = newBlock();
      blocks_.push_back(next_);
      left_ = blockRecords;
    }
    --left_;
    ++size_;
    return *next_++;
  }
  /// The record handed out as number index (counting from 0 in the order of take()).
  Record& operator[](std::uint32_t index) {
    return blocks_[index / blockRecords][index % blockRecords];
  }
  /// The record handed out as number index.
  const Record& operator[](std::uint32_t index) const {
    return blocks_[index / blockRecords][index % blockRecords];
  }
  /// Visits every record handed out, in the order of take(), as visit(record, number); quicker
  /// than operator[] for each number, since it goes through a block at a time.
  template <typename Visitor> void forEach(Visitor&& visit) const {
    std::uint32_t number = 0;
    for (const Record* const records : blocks_) {
      const std::uint32_t count = std::min<std::uint32_t>(size_ - number, blockRecords);
      for (std::uint32_t k = 0; k < count; ++k)
        visit(records[k], number + k);
      number += count;
    }
  }
  /// Number of records handed out.
  std::uint32_t size() const { return size_; }

private:
  static constexpr std::size_t blockBytes = sizeof(Record) * blockRecords;
  // A pool past this many blocks is a large table: its further blocks are cut from huge chunks.
  static constexpr std::size_t ownBlocks = 16;
  static constexpr bool fromChunks = std::is_trivially_destructible_v<Record> &&
                                     blockBytes <= hugeChunkBytes && blockBytes >= 4096;

  // A block of value-initialised records.
  Record* newBlock() {
    if constexpr (fromChunks) {
      if (blocks_.size() >= ownBlocks) {
        if (chunkLeft_ < blockBytes) {
          std::unique_ptr<char[], ReleaseHuge> chunk(
              static_cast<char*>(allocateHuge(hugeChunkBytes)), ReleaseHuge{hugeChunkBytes});
          chunks_.push_back(std::move(chunk));
          chunkNext_ = chunks_.back().get();
          chunkLeft_ = hugeChunkBytes;
        }
        auto* block = reinterpret_cast<Record*>(chunkNext_);
        chunkNext_ += blockBytes;
        chunkLeft_ -= blockBytes;
        std::uninitialized_value_construct_n(block, blockRecords);
        return block;
      }
    }
    owned_.push_back(std::make_unique<Record[]>(blockRecords));
    return owned_.back().get();
  }

  std::vector<Record*> blocks_; ///< every block, in the order of take()
  std::vector<std::unique_ptr<Record[]>> owned_;
  std::vector<std::unique_ptr<char[], ReleaseHuge>> chunks_;
  char* chunkNext_ = nullptr; ///< the free space of the current chunk
  std::size_t chunkLeft_ = 0; ///< bytes left in the current chunk
  Record* next_ = nullptr;    ///< the next free record of the current block
  std::size_t left_ = 0;      ///< records left in the current block
  std::uint32_t size_ = 0;
};

} // namespace zelk
