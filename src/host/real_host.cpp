#include "host/real_host.h"

#include "host/native_file.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace zelk {

namespace {

constexpr std::size_t outputBufferSize = 64 * 1024;
constexpr std::size_t inputBlockSize = 4096;
[[maybe_unused]] constexpr int heapStep = 256 << 10;

// Progress lines come thousands of times a second on a long source; standard error gets them
// at most this often (and whenever standard output is written), the same bytes in fewer writes.
constexpr std::chrono::milliseconds errFlushInterval{50};

class BlockInputFile final : public InputFile {
public:
  explicit BlockInputFile(std::unique_ptr<NativeFile> file) : file_(std::move(file)) {}

  // Reads come in windows of a few KiB; the file is read in larger blocks and the windows are
  // served from the block, so a long source costs a few hundred system calls, not thousands.
  std::size_t read(char* buffer, std::size_t size) override {
    std::size_t total = 0;
    while (total < size) {
      if (next_ == end_ && !refill())
        break;
      std::size_t count = std::min(size - total, end_ - next_);
      std::memcpy(buffer + total, block_.get() + next_, count);
      next_ += count;
      total += count;
    }
    return total;
  }

  std::optional<FileIdentity> identity() override { return file_->identity(); }

  // A seek into the block in hand (the usual case: to where the last read ended) moves within
  // it; any other drops the block.
  bool seek(std::uint64_t offset) override {
    if (offset >= blockOffset_ && offset - blockOffset_ <= end_) {
      next_ = static_cast<std::size_t>(offset - blockOffset_);
      return true;
    }
    if (!file_->seek(offset))
      return false;
    blockOffset_ = offset;
    next_ = end_ = 0;
    return true;
  }

private:
  static constexpr std::size_t blockSize = 64 * 1024;

  // Reads the next block after the one in hand; false at the end of the file or on an error.
  bool refill() {
    if (block_ == nullptr)
      block_ = std::make_unique<char[]>(blockSize);
    blockOffset_ += end_;
    next_ = end_ = 0;
    // A read that brings less than it asked for has met the end of the file (or a signal):
    // the next refill reads on from there.
    while (end_ < blockSize) {
      const std::size_t asked = blockSize - end_;
      const std::size_t got = file_->read(block_.get() + end_, asked);
      end_ += got;
      if (got < asked)
        break;
    }
    return end_ > 0;
  }

  std::unique_ptr<NativeFile> file_;
  std::unique_ptr<char[]> block_;
  std::uint64_t blockOffset_ = 0; // the file offset of block_[0]
  std::size_t next_ = 0;          // the next byte to hand out
  std::size_t end_ = 0;           // the bytes in the block
};

// The buffer over an output file. The file stays with it after the close, until it is committed
// or goes with the handle.
class BufferedOutputFile final : public OutputFile {
public:
  BufferedOutputFile() : buffer_(std::make_unique_for_overwrite<char[]>(outputBufferSize)) {}
  ~BufferedOutputFile() override { close(); }
  BufferedOutputFile(const BufferedOutputFile&) = delete;
  BufferedOutputFile& operator=(const BufferedOutputFile&) = delete;

  // Takes the file once it is open; made before, the handle leaves no file behind when there
  // is no memory for it.
  void adopt(std::unique_ptr<NativeFile> file) { file_ = std::move(file); }

  // Every listing line comes through here: the usual write is one bounds test and a copy.
  void write(const char* data, std::size_t size) override {
    if (file_ == nullptr || failed_)
      return;
    if (size > outputBufferSize - used_) {
      flush();
      if (size >= outputBufferSize) {
        failed_ = failed_ || !file_->write(data, size);
        return;
      }
    }
    std::memcpy(buffer_.get() + used_, data, size);
    used_ += size;
  }

  bool close() override {
    if (file_ == nullptr || closed_)
      return !failed_;
    flush();
    closed_ = true;
    if (!file_->close())
      failed_ = true;
    return !failed_;
  }

  bool commit() override { return closed_ && !failed_ && file_->commit(); }

private:
  void flush() {
    if (!failed_ && used_ > 0)
      failed_ = !file_->write(buffer_.get(), used_);
    used_ = 0;
  }

  std::unique_ptr<NativeFile> file_;
  bool failed_ = false;
  bool closed_ = false;
  std::unique_ptr<char[]> buffer_;
  std::size_t used_ = 0;
};

} // namespace

RealHost::RealHost() {
#if defined(__GLIBC__)
  // The heap grows in steps of 256 KiB instead of 128 KiB: a short run asks the system for
  // memory fewer times. Larger steps cost memory, as the system may back them with huge pages,
  // resident whole.
  mallopt(M_TOP_PAD, heapStep);
#endif
  outBuffer_.reserve(outputBufferSize);
}

RealHost::~RealHost() { flushOut(); }

void RealHost::writeOut(const char* data, std::size_t size) {
  flushErr();
  if (outBuffer_.size() + size > outputBufferSize)
    flushOutBuffer();
  if (size >= outputBufferSize) {
    outFailed_ = !writeStandard(StandardStream::Output, data, size) || outFailed_;
    return;
  }
  outBuffer_.insert(outBuffer_.end(), data, data + size);
}

void RealHost::writeErr(const char* data, std::size_t size) {
  flushOutBuffer();
  if (size > 0)
    errLineOpen_ = data[size - 1] == '\r';
  errBuffer_.insert(errBuffer_.end(), data, data + size);
  std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
  if (now - lastErrFlush_ >= errFlushInterval || errBuffer_.size() >= outputBufferSize) {
    flushErr();
    lastErrFlush_ = now;
  }
}

void RealHost::flushOut() {
  flushErr();
  flushOutBuffer();
}

void RealHost::flushOutBuffer() {
  if (!outBuffer_.empty())
    outFailed_ =
        !writeStandard(StandardStream::Output, outBuffer_.data(), outBuffer_.size()) || outFailed_;
  outBuffer_.clear();
}

void RealHost::flushErr() {
  if (!errBuffer_.empty())
    writeStandard(StandardStream::Error, errBuffer_.data(), errBuffer_.size());
  errBuffer_.clear();
}

std::unique_ptr<InputFile> RealHost::openRead(const std::string& name) {
  std::unique_ptr<NativeFile> file = openNativeRead(name);
  if (file == nullptr)
    return nullptr;
  return std::make_unique<BlockInputFile>(std::move(file));
}

std::unique_ptr<OutputFile> RealHost::create(const std::string& name) {
  auto buffered = std::make_unique<BufferedOutputFile>();
  std::unique_ptr<NativeFile> file = createNative(name, outputs_);
  if (file == nullptr)
    return nullptr;
  buffered->adopt(std::move(file));
  return buffered;
}

bool RealHost::sameFile(const std::string& first, const std::string& second) {
  return sameNativeFile(first, second);
}

std::optional<std::string> RealHost::foundName(const std::string& name) {
  return foundNativeName(name);
}

bool RealHost::errShowsColor() const { return showsColor(StandardStream::Error); }

InputByte RealHost::readIn(char& byte) {
  if (inNext_ == inBuffer_.size() && !inEnded_) {
    // Whoever writes the input may wait for what was written so far.
    flushOut();
    inBuffer_.resize(inputBlockSize);
    std::optional<std::size_t> got = readStandardInput(inBuffer_.data(), inBuffer_.size());
    inBuffer_.resize(got.value_or(0));
    inNext_ = 0;
    if (!got)
      return InputByte::NotYet;
    inEnded_ = *got == 0;
  }
  if (inEnded_)
    return InputByte::End;
  byte = inBuffer_[inNext_++];
  return InputByte::Read;
}

std::optional<std::string> RealHost::environment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr)
    return std::nullopt;
  return std::string(value);
}

} // namespace zelk
