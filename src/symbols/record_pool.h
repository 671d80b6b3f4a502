#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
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
      blocks_.push_back(std::make_unique<Record[]>(blockRecords));
      next_ = blocks_.back().get();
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
    for (const std::unique_ptr<Record[]>& block : blocks_) {
      const Record* const records = block.get();
      const std::uint32_t count = std::min<std::uint32_t>(size_ - number, blockRecords);
      for (std::uint32_t k = 0; k < count; ++k)
        visit(records[k], number + k);
      number += count;
    }
  }
  /// Number of records handed out.
  std::uint32_t size() const { return size_; }

private:
  std::vector<std::unique_ptr<Record[]>> blocks_;
  Record* next_ = nullptr; ///< the next free record of the current block
  std::size_t left_ = 0;   ///< records left in the current block
  std::uint32_t size_ = 0;
};

} // namespace zelk
