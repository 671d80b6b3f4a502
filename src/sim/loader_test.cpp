/*
 * Tests loadProgram from the outside, on files that exist only in a MemoryHost. sRecord and
 * intelRecord build correct records with their counts and checksums, so a test has to spell out by
 * hand only the records it wants damaged. load runs one file content through the loader and
 * returns the fault and the image together. The tests then compare the image's bytes and flags, or
 * the whole text of the fault.
 */
#include "sim/loader.h"

#include "host/host.h"
#include "host/memory_host.h"

#include <gtest/gtest.h>

#include <vector>

namespace zelk {
namespace {

// A Motorola record: type, count, address of addressBytes, data, one's complement checksum.
std::string sRecord(int type, std::uint32_t address, const std::vector<int>& data,
                    int addressBytes = 2) {
  // The count covers the address, the data and the checksum: two data bytes at a two-byte address
  // give 2 + 2 + 1 = 5.
  std::vector<int> bytes = {static_cast<int>(data.size()) + addressBytes + 1};
  // High byte first. shift is signed so that the loop can end, at -8.
  for (int shift = 8 * (addressBytes - 1); shift >= 0; shift -= 8)
    bytes.push_back(static_cast<int>((address >> shift) & 0xff));
  bytes.insert(bytes.end(), data.begin(), data.end());
  int sum = 0;
  std::string text = formatText("S%d", type);
  for (int byte : bytes) {
    sum += byte;
    text += formatText("%02X", byte);
  }
  // For $86 $01 at $1000 the sum is $05 + $10 + $00 + $86 + $01 = $9c, so the checksum is $63 and
  // the record S1051000860163.
  return text + formatText("%02X\n", ~sum & 0xff);
}

// An Intel record: count, offset, type, data, two's complement checksum.
std::string intelRecord(int type, unsigned offset, const std::vector<int>& data) {
  // Here the count is that of the data alone. offset must fit 16 bits, as its high part is not
  // masked.
  std::vector<int> bytes = {static_cast<int>(data.size()), static_cast<int>(offset >> 8),
                            static_cast<int>(offset & 0xff), type};
  bytes.insert(bytes.end(), data.begin(), data.end());
  int sum = 0;
  std::string text = ":";
  for (int byte : bytes) {
    sum += byte;
    text += formatText("%02X", byte);
  }
  // Makes the sum of all bytes 0 modulo 256: $86 $01 at $1000 sums to $99, so the checksum is $67.
  return text + formatText("%02X\n", -sum & 0xff);
}

std::string withCrLf(std::string text) {
  // The search resumes behind the inserted pair; from at it would find the same line feed again,
  // without end.
  for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 2))
    text.replace(at, 1, "\r\n");
  return text;
}

struct Loaded {
  // Empty when the file was loaded. After a fault, image may still hold the records that came
  // before it.
  std::optional<std::string> fault;
  LoadedImage image;
};

// Without binaryAddress the content is read as records. The file's name is fixed, which is why the
// expected faults start with "prog".
Loaded load(const std::string& content, std::optional<std::uint16_t> binaryAddress = {}) {
  MemoryHost host;
  host.files["prog"] = content;
  Loaded loaded;
  loaded.fault = loadProgram(host, "prog", binaryAddress, loaded.image);
  return loaded;
}

// Each file must give the same image: two bytes at $1000 and two at $fffe.
TEST(Loader, RecordsPlaceTheirBytes) {
  struct Case {
    const char* what;
    std::string file;
  };
  // The S0 header carries a byte for address 0 that must be neither loaded nor counted, or
  // byteCount would be 5 and the S5 record's 2 would be wrong.
  const Case cases[] = {
      {"S1 and S9", sRecord(0, 0, {'h'}) + sRecord(1, 0x1000, {0x86, 0x01}) +
                        sRecord(1, 0xfffe, {0x10, 0x00}) + sRecord(5, 2, {}) +
                        sRecord(9, 0x1000, {})},
      {"S3 and S7, CR LF, a blank line",
       withCrLf(sRecord(3, 0x1000, {0x86, 0x01}, 4) + sRecord(3, 0xfffe, {0x10, 0x00}, 4)) +
           std::string("\n") + sRecord(7, 0, {}, 4)},
      {"Intel hex with a zero upper address",
       intelRecord(4, 0, {0, 0}) + intelRecord(0, 0x1000, {0x86, 0x01}) +
           intelRecord(0, 0xfffe, {0x10, 0x00}) + intelRecord(1, 0, {})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Loaded loaded = load(c.file);
    // The message is evaluated only on failure, when there is a fault to dereference.
    ASSERT_FALSE(loaded.fault) << *loaded.fault;
    EXPECT_EQ(4u, loaded.image.byteCount);
    EXPECT_EQ(0x86, loaded.image.bytes[0x1000]);
    EXPECT_EQ(0x01, loaded.image.bytes[0x1001]);
    // The last address of the space is loaded, and the one just behind the data at $1000 is not.
    EXPECT_EQ(1, loaded.image.loaded[0xffff]);
    EXPECT_EQ(0, loaded.image.loaded[0x1002]);
  }
}

TEST(Loader, DamagedFilesAreRefusedWithTheirLine) {
  std::string good = sRecord(1, 0x1000, {0x86, 0x01});
  std::string wrongSum = good;
  // The last character is the line feed, so this changes the checksum's low digit, here from 3 to
  // 0.
  wrongSum[wrongSum.size() - 2] = wrongSum[wrongSum.size() - 2] == '0' ? '1' : '0';
  struct Case {
    std::string file;
    const char* fault;
  };
  const Case cases[] = {
      {good + good.substr(0, 8) + "\n", "prog, line 2: the record is truncated"},
      {good + wrongSum, "prog, line 2: the record's checksum is wrong"},
      {"S105100086010063\n", "prog, line 1: the record is longer than its count says"},
      {"S1051000860G63\n", "prog, line 1: 'G' is not a hexadecimal digit"},
      {"S1051000860163" + std::string("6\n"),
       "prog, line 1: the record is longer than its count says"},
      {good.substr(0, 11) + "\n", "prog, line 1: the record is truncated"},
      {"S1\n", "prog, line 1: the record is truncated"},
      {"S10200FD\n", "prog, line 1: the record's count is too small for its address"},
      {":0110000086\n", "prog, line 1: the record is truncated"},
      {good + "junk\n", "prog, line 2: this is not an S-record"},
      {good + sRecord(5, 2, {}), "prog, line 2: the count record says 2 data records, but there "
                                 "are 1"},
      {good, "prog ends without a count or end record: it is truncated"},
      {sRecord(2, 0xffff, {1, 2}, 3) + sRecord(8, 0, {}, 3),
       "prog, line 1: data at $ffff runs past $ffff"},
      {sRecord(3, 0x12340000, {1}, 4), "prog, line 1: data at $12340000 runs past $ffff"},
      {intelRecord(0, 0x1000, {1}), "prog ends without an end-of-file record: it is truncated"},
      {intelRecord(4, 0, {0, 1}) + intelRecord(0, 0, {1}) + intelRecord(1, 0, {}),
       "prog, line 2: data at $10000 runs past $ffff"},
      {intelRecord(6, 0, {}), "prog, line 1: record type 06 is not an Intel hex type"},
      {"\n\n", "prog is empty"},
      {"\x8e\x00\xff", "prog is neither S-records nor Intel hex (a binary file needs --load ADDR)"},
      {good + std::string(700, '0') + "\n", "prog, line 2: the line is too long for a record"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Loaded loaded = load(c.file);
    // Ends the test here if the file was accepted, since the next line dereferences the fault.
    ASSERT_TRUE(loaded.fault);
    EXPECT_EQ(c.fault, *loaded.fault);
  }
}

TEST(Loader, BinaryFilesGoWhereTheyAreToldAndMustFit) {
  // The length is given because the data holds a zero byte, at which a plain literal would end.
  // Two bytes at $fffe just fit; the three below do not.
  Loaded loaded = load(std::string("\x10\x00", 2), 0xfffe);
  ASSERT_FALSE(loaded.fault);
  EXPECT_EQ(0x10, loaded.image.bytes[0xfffe]);
  EXPECT_EQ(2u, loaded.image.byteCount);
  loaded = load(std::string(3, 'x'), 0xfffe);
  ASSERT_TRUE(loaded.fault);
  EXPECT_EQ("prog does not fit between $fffe and $ffff", *loaded.fault);
  // Address 0 is still an address, so this takes the binary path and not the one for records.
  loaded = load("", 0);
  ASSERT_TRUE(loaded.fault);
  EXPECT_EQ("prog is empty", *loaded.fault);
  // One byte more than the whole address space.
  loaded = load(std::string(0x10001, 'x'), 0);
  ASSERT_TRUE(loaded.fault);
  EXPECT_EQ("prog does not fit between $0000 and $ffff", *loaded.fault);
}

TEST(Loader, AMissingFile) {
  // The host has no files, so opening fails and the fault names the file that was asked for.
  MemoryHost host;
  LoadedImage image;
  EXPECT_EQ("can't open gone.s19", loadProgram(host, "gone.s19", std::nullopt, image));
}

} // namespace
} // namespace zelk
