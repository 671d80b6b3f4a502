/*
 * Runs an external objdump over a raw binary and parses its tab-separated output into address,
 * mnemonic and operand records, which can then be turned into plain text lines. Callers probe for
 * the tool first, because a pipe that cannot be opened gives the same empty list as output without
 * instructions.
 */
#include "disassembler.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace zelk::test {

bool disassemblerAvailable() {
  std::string command = std::string(disassembler) + " --version >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

std::vector<Disassembled> disassemble(const std::string& path, std::uint16_t origin) {
  // -D is needed because objdump treats a raw binary as data, which -d would skip.
  std::string command = std::string(disassembler) +
                        " -b binary -m m68hc11 --adjust-vma=" + std::to_string(origin) + " -D '" +
                        path + "' 2>&1";
  std::vector<Disassembled> lines;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr)
    return lines;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
    std::string line = buffer;
    if (!line.empty() && line.back() == '\n')
      line.pop_back();
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
      fields.push_back(line.substr(start, tab - start));
    fields.push_back(line.substr(start));
    // Section headings and error messages have no address field ending in a colon and are dropped.
    // In "    2000:\t96 40\tldaa\t*0x40" fields 0, 2 and 3 are kept and the bytes ignored; stoul
    // later stops at the colon.
    if (fields.size() < 3 || fields[0].empty() || fields[0].back() != ':')
      continue;
    Disassembled d;
    d.address = static_cast<std::uint16_t>(std::stoul(fields[0], nullptr, 16));
    d.mnemonic = fields[2];
    d.operand = fields.size() > 3 ? fields[3] : "";
    // The disassembler writes a branch target as "0x0x2012".
    if (d.operand.rfind("0x0x", 0) == 0)
      d.operand.erase(0, 2);
    lines.push_back(d);
  }
  pclose(pipe);
  return lines;
}

std::string asLines(const std::vector<Disassembled>& lines) {
  std::string text;
  char address[8];
  for (const Disassembled& line : lines) {
    std::snprintf(address, sizeof address, "%04x", line.address);
    text += std::string(address) + " " + line.mnemonic;
    if (!line.operand.empty())
      text += " " + line.operand;
    text += "\n";
  }
  return text;
}

std::string withoutComments(const std::string& text) {
  std::istringstream in(text);
  std::string kept;
  for (std::string line; std::getline(in, line);)
    if (!line.empty() && line[0] != '#')
      kept += line + "\n";
  return kept;
}

} // namespace zelk::test
