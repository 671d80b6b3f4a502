#pragma once

// The code lines of a listing with cycle counts, read back into opcode, length and cycles: what
// the tests that check instruction forms against a listing compare.

#include <cstddef>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace zelk::test {

/// What the listing shows for one line of code.
struct Listed {
  unsigned opcode = 0;
  std::size_t length = 0;
  int cycles = 0;
};

/// The code lines of a listing with cycles: "8000 : 8612             [ 2] ...".
inline std::vector<Listed> listedCode(const std::string& listing) {
  std::vector<Listed> code;
  std::istringstream lines(listing);
  std::string line;
  while (std::getline(lines, line)) {
    unsigned address = 0;
    char bytes[33] = {};
    int cycles = 0;
    if (std::sscanf(line.c_str(), "%4x : %32[0-9a-f] [%d]", &address, bytes, &cycles) != 3)
      continue;
    Listed listed;
    std::sscanf(bytes, "%2x", &listed.opcode);
    listed.length = std::string(bytes).size() / 2;
    listed.cycles = cycles;
    code.push_back(listed);
  }
  return code;
}

} // namespace zelk::test
