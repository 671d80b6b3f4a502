#include "dis/disassembler.h"

#include "host/host.h"
#include "isa/decode.h"

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <set>

namespace zelk {

namespace {

// What a byte of the image is, once the code has been followed.
enum class Cell : std::uint8_t {
  Unknown,  ///< no path reached it: data
  Code,     ///< the first byte of an instruction
  CodeBody, ///< a later byte of an instruction
  Data,     ///< in a range the control file names
};

constexpr std::uint8_t opcodeRts = opcodeOf("rts", AddressMode::Inherent);
constexpr std::uint8_t opcodeRti = opcodeOf("rti", AddressMode::Inherent);
constexpr std::uint8_t opcodeBra = opcodeOf("bra", AddressMode::Relative);
constexpr std::uint8_t opcodeJmpIndexed = opcodeOf("jmp", AddressMode::Indexed);
constexpr std::uint8_t opcodeJmpExtended = opcodeOf("jmp", AddressMode::Extended);
constexpr std::uint8_t opcodeJsrDirect = opcodeOf("jsr", AddressMode::Direct);
constexpr std::uint8_t opcodeJsrExtended = opcodeOf("jsr", AddressMode::Extended);

std::string line(const std::string& label, const std::string& mnemonic, const std::string& operand);

class Disassembler {
public:
  Disassembler(const ImageView& image, const DisassemblerSettings& settings)
      : image_(image), settings_(settings), cells_(std::make_unique<Cell[]>(0x10000)),
        kinds_(std::make_unique<DataKind[]>(0x10000)) {}

  std::string run(const Controls& controls, const std::vector<AddressName>& names);

private:
  bool loaded(std::uint32_t address) const {
    return address <= 0xffff && image_.loaded[address] != 0;
  }
  std::uint8_t byteAt(std::uint32_t address) const { return image_.bytes[address & 0xffff]; }
  std::uint16_t wordAt(std::uint32_t address) const {
    return static_cast<std::uint16_t>(byteAt(address) << 8 | byteAt(address + 1));
  }

  void markData(const DataRange& range);
  void markVectors();
  void follow(std::uint16_t entry);
  void nameAddresses(const Controls& controls, const std::vector<AddressName>& names);
  void need(std::uint16_t address) { needed_.insert(address); }
  std::string nameOf(std::uint16_t address) const;
  bool startsLine(std::uint16_t address) const;

  std::string head() const;
  std::string equates() const;
  std::string body();
  std::string instructionLine(std::uint16_t address);
  std::string operandOf(std::uint16_t address, const DecodedInstruction& instruction) const;
  std::string addressText(std::uint16_t value, std::uint16_t at, bool direct) const;
  std::size_t dataRun(std::uint32_t address) const;
  std::string dataLines(std::uint16_t address, std::size_t count);
  std::string labelAt(std::uint16_t address) const;

  const ImageView& image_;
  const DisassemblerSettings& settings_;
  std::unique_ptr<Cell[]> cells_;
  std::unique_ptr<DataKind[]> kinds_;
  std::vector<std::uint16_t> pending_;
  std::set<std::uint16_t> needed_;
  std::set<std::uint16_t> immediates_; // words of immediate operands that point into the image
  std::map<std::uint16_t, std::string> names_;
};

void Disassembler::markData(const DataRange& range) {
  for (std::uint32_t address = range.first; address <= range.last; ++address) {
    if (!loaded(address))
      continue;
    cells_[address] = Cell::Data;
    kinds_[address] = range.kind;
  }
  if (range.kind != DataKind::Vectors)
    return;
  for (std::uint32_t address = range.first; address + 1 <= range.last; address += 2)
    if (loaded(address) && loaded(address + 1))
      pending_.push_back(wordAt(address));
}

// The processor's interrupt vectors that the image sets, unless the control file says what
// they hold.
void Disassembler::markVectors() {
  std::uint32_t first = 0xfff8;
  if (settings_.cpu == Processor::M6801)
    first = 0xfff0;
  if (settings_.cpu == Processor::HD6301)
    first = 0xffee;
  for (std::uint32_t address = first; address < 0x10000; address += 2) {
    if (!loaded(address) || !loaded(address + 1) || cells_[address] != Cell::Unknown ||
        cells_[address + 1] != Cell::Unknown)
      continue;
    markData({static_cast<std::uint16_t>(address), static_cast<std::uint16_t>(address + 1),
              DataKind::Vectors});
  }
}

// Follows the code from entry along every path: an instruction whose bytes are all in the
// image and not yet taken is code, and its successors are followed in turn.
void Disassembler::follow(std::uint16_t entry) {
  pending_.push_back(entry);
  while (!pending_.empty()) {
    const std::uint16_t at = pending_.back();
    pending_.pop_back();
    if (!loaded(at) || cells_[at] != Cell::Unknown)
      continue;
    const std::uint8_t bytes[3] = {byteAt(at), byteAt(at + 1u), byteAt(at + 2u)};
    const DecodedInstruction decoded = decodeInstruction(settings_.cpu, bytes, at);
    if (decoded.form == nullptr)
      continue;
    bool free = true;
    for (std::uint32_t i = 0; i < decoded.length; ++i)
      free = free && loaded(at + i) && cells_[at + i] == Cell::Unknown;
    if (!free)
      continue;
    cells_[at] = Cell::Code;
    for (std::uint32_t i = 1; i < decoded.length; ++i)
      cells_[at + i] = Cell::CodeBody;
    const InstructionForm& form = *decoded.form;
    const auto next = static_cast<std::uint16_t>(at + decoded.length);
    switch (form.mode) {
    case AddressMode::Relative:
      need(decoded.operand);
      pending_.push_back(decoded.operand);
      if (form.opcode != opcodeBra)
        pending_.push_back(next);
      continue;
    case AddressMode::Direct:
    case AddressMode::Extended:
      need(decoded.operand);
      if (form.opcode == opcodeJmpExtended || form.opcode == opcodeJsrExtended ||
          form.opcode == opcodeJsrDirect)
        pending_.push_back(decoded.operand);
      if (form.opcode != opcodeJmpExtended)
        pending_.push_back(next);
      continue;
    case AddressMode::BitDirect:
      need(decoded.operand);
      pending_.push_back(next);
      continue;
    case AddressMode::ImmediateWord:
      // A word that points into the image is most often an address (ldx #table).
      if (loaded(decoded.operand))
        immediates_.insert(decoded.operand);
      pending_.push_back(next);
      continue;
    default:
      break;
    }
    if (form.opcode == opcodeRts || form.opcode == opcodeRti || form.opcode == opcodeJmpIndexed)
      continue;
    pending_.push_back(next);
  }
}

// Every address that gets a name: the names given, then Lhhhh.
void Disassembler::nameAddresses(const Controls& controls, const std::vector<AddressName>& names) {
  std::set<std::string> taken;
  auto give = [&](std::uint16_t address, const std::string& name) {
    if (names_.count(address) != 0 || taken.count(name) != 0)
      return;
    names_[address] = name;
    taken.insert(name);
  };
  for (const AddressName& label : controls.labels) {
    give(label.address, label.name);
    need(label.address);
  }
  // The names of the debug file are used where an address needs one.
  for (const AddressName& name : names)
    if (needed_.count(name.address) != 0)
      give(name.address, name.name);
  for (std::uint16_t address : needed_)
    if (names_.count(address) == 0)
      give(address, formatText("L%04x", address));
}

std::string Disassembler::nameOf(std::uint16_t address) const {
  auto found = names_.find(address);
  return found == names_.end() ? std::string() : found->second;
}

// Whether a line of the source can begin at address, so that a label there stands in the
// label field: the first byte of an instruction, or any byte of data.
bool Disassembler::startsLine(std::uint16_t address) const {
  return loaded(address) && cells_[address] != Cell::CodeBody;
}

std::string Disassembler::head() const {
  const char* comment = settings_.motorola ? "*" : ";";
  std::string text = formatText("%s Disassembled by zelk-dis from %s for the %s.\n", comment,
                                settings_.imageName.c_str(), settings_.cpuName);
  if (settings_.motorola) {
    text += "* Assemble with: zelk --motorola\n";
    if (settings_.cpu != Processor::M6800)
      text += line("", "cpu", settings_.cpuName);
    return text;
  }
  text += settings_.cpu == Processor::M6800
              ? "; Assemble with: zelk\n"
              : formatText("; Assemble with: zelk --cpu=%s\n", settings_.cpuName);
  // The forms stay as written: no extended address becomes direct, no jmp a bra.
  text += line("", "noopt", "");
  return text;
}

// The names of addresses where no line begins: outside the image or inside an instruction.
std::string Disassembler::equates() const {
  std::string text;
  for (const auto& [address, name] : names_)
    if (!startsLine(address))
      text += formatText("%-15s equ     $%04x\n", name.c_str(), address);
  return text;
}

// The label of the line that begins at address, if it has one.
std::string Disassembler::labelAt(std::uint16_t address) const {
  return startsLine(address) ? nameOf(address) : std::string();
}

// A line of the source: label, mnemonic and operand in their columns.
std::string line(const std::string& label, const std::string& mnemonic,
                 const std::string& operand) {
  std::string text = label;
  text.append(label.size() < 15 ? 16 - label.size() : 1, ' ');
  text += mnemonic;
  if (!operand.empty()) {
    text.append(mnemonic.size() < 7 ? 8 - mnemonic.size() : 1, ' ');
    text += operand;
  }
  return text + "\n";
}

// An address operand: its name where it has one that may stand there, else the number. A
// direct operand is one byte: its name must be known when the assembler first reads it (an
// equate at the head, or a label further up), or it would take the extended form.
std::string Disassembler::addressText(std::uint16_t value, std::uint16_t at, bool direct) const {
  std::string name = nameOf(value);
  const bool known = !startsLine(value) || value < at;
  if (name.empty() || (direct && !settings_.motorola && !known))
    name = direct ? formatText("$%02x", value) : formatText("$%04x", value);
  if (settings_.motorola)
    return (direct ? "<" : (value < 0x100 ? ">" : "")) + name;
  return (direct ? "<" : "") + name;
}

// The operand as the decoder shows it, with a name in place of an address or word the
// disassembly names; direct and extended addresses take their form marks.
std::string Disassembler::operandOf(std::uint16_t address,
                                    const DecodedInstruction& instruction) const {
  switch (instruction.form->mode) {
  case AddressMode::Undefined:
  case AddressMode::Inherent:
  case AddressMode::Immediate:
  case AddressMode::Indexed:
  case AddressMode::BitIndexed:
    break;
  case AddressMode::ImmediateWord: {
    const std::string name = nameOf(instruction.operand);
    if (!name.empty())
      return "#" + name;
    break;
  }
  case AddressMode::Direct:
    return addressText(instruction.operand, address, true);
  case AddressMode::Extended:
    return addressText(instruction.operand, address, false);
  case AddressMode::Relative: {
    const std::string name = nameOf(instruction.operand);
    if (!name.empty())
      return name;
    break;
  }
  case AddressMode::BitDirect: {
    // One byte whatever the name's value, so a name may stand there before its definition.
    const std::string name = nameOf(instruction.operand);
    if (!name.empty())
      return formatText("#$%02x,", unsigned{instruction.mask}) + name;
    break;
  }
  }
  return operandText(instruction);
}

std::string Disassembler::instructionLine(std::uint16_t address) {
  const std::uint8_t bytes[3] = {byteAt(address), byteAt(address + 1u), byteAt(address + 2u)};
  const DecodedInstruction decoded = decodeInstruction(settings_.cpu, bytes, address);
  // The default layout has no way to force the 6801's direct jsr (the assembler chooses the
  // call's form itself): its bytes are written as they are.
  if (!settings_.motorola && decoded.form->opcode == opcodeJsrDirect) {
    std::string text = line(labelAt(address), "fcb", formatText("$%02x,$%02x", bytes[0], bytes[1]));
    text.insert(text.size() - 1, formatText("      ; jsr $%02x", bytes[1]));
    return text;
  }
  return line(labelAt(address), decoded.form->mnemonic, operandOf(address, decoded));
}

// How many bytes from address on form one run of data: loaded, data, of one kind, up to the
// next label.
std::size_t Disassembler::dataRun(std::uint32_t address) const {
  const Cell cell = cells_[address];
  const DataKind kind = cell == Cell::Data ? kinds_[address] : DataKind::Bytes;
  std::size_t count = 1;
  for (std::uint32_t next = address + 1; next <= 0xffff && loaded(next); ++next, ++count) {
    const Cell nextCell = cells_[next];
    if (nextCell == Cell::Code || nextCell == Cell::CodeBody)
      break;
    const DataKind nextKind = nextCell == Cell::Data ? kinds_[next] : DataKind::Bytes;
    if (nextKind != kind || names_.count(static_cast<std::uint16_t>(next)) != 0)
      break;
  }
  return count;
}

// A character fcc writes as itself.
bool plainCharacter(std::uint8_t c) { return c >= 0x20 && c < 0x7f && c != '"' && c != '\\'; }

std::string Disassembler::dataLines(std::uint16_t address, std::size_t count) {
  const DataKind kind = cells_[address] == Cell::Data ? kinds_[address] : DataKind::Bytes;
  std::string text;
  std::uint32_t at = address;
  const std::uint32_t end = address + static_cast<std::uint32_t>(count);
  while (at < end) {
    const auto here = static_cast<std::uint16_t>(at);
    if ((kind == DataKind::Words || kind == DataKind::Vectors) && at + 1 < end) {
      const std::uint16_t word = wordAt(at);
      std::string operand = formatText("$%04x", word);
      if (kind == DataKind::Vectors && !nameOf(word).empty())
        operand = nameOf(word);
      text += line(labelAt(here), "fdb", operand);
      at += 2;
      continue;
    }
    if (kind == DataKind::Text && plainCharacter(byteAt(at))) {
      std::string characters;
      while (at < end && plainCharacter(byteAt(at)) && characters.size() < 40)
        characters += static_cast<char>(byteAt(at++));
      text += line(labelAt(here), "fcc", "\"" + characters + "\"");
      continue;
    }
    std::string operand;
    for (int n = 0; n < 8 && at < end; ++n) {
      if (kind == DataKind::Text && plainCharacter(byteAt(at)))
        break;
      operand += formatText("%s$%02x", operand.empty() ? "" : ",", byteAt(at++));
    }
    text += line(labelAt(here), "fcb", operand);
  }
  return text;
}

std::string Disassembler::body() {
  std::string text;
  bool inRun = false;
  for (std::uint32_t address = 0; address <= 0xffff;) {
    if (!loaded(address)) {
      inRun = false;
      ++address;
      continue;
    }
    const auto here = static_cast<std::uint16_t>(address);
    if (!inRun) {
      text += line("", "org", formatText("$%04x", here));
      inRun = true;
    }
    if (cells_[address] == Cell::Code) {
      const std::uint8_t bytes[3] = {byteAt(address), byteAt(address + 1), byteAt(address + 2)};
      const std::uint8_t length = decodeInstruction(settings_.cpu, bytes, here).length;
      text += instructionLine(here);
      address += length;
      continue;
    }
    const std::size_t count = dataRun(address);
    text += dataLines(here, count);
    address += static_cast<std::uint32_t>(count);
  }
  return text;
}

std::string Disassembler::run(const Controls& controls, const std::vector<AddressName>& names) {
  for (const DataRange& range : controls.data)
    markData(range);
  markVectors();
  std::vector<std::uint16_t> entries = controls.entries;
  // The vectors' targets, gathered by markData.
  entries.insert(entries.end(), pending_.begin(), pending_.end());
  pending_.clear();
  for (std::uint16_t entry : entries) {
    need(entry);
    follow(entry);
  }
  // An immediate word gets a name where a line of the source begins (it may be a constant).
  for (std::uint16_t value : immediates_)
    if (startsLine(value))
      need(value);
  nameAddresses(controls, names);
  return head() + equates() + body();
}

} // namespace

std::string disassembleImage(const ImageView& image, const DisassemblerSettings& settings,
                             const Controls& controls, const std::vector<AddressName>& names) {
  Disassembler disassembler(image, settings);
  return disassembler.run(controls, names);
}

} // namespace zelk
