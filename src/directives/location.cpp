#include "directives/location.h"

#include "core/assembler.h"
#include "core/diagnostics.h"
#include "core/gnu_diagnostics.h"
#include "core/name_notes.h"
#include "image/emit.h"
#include "isa/instruction_set.h"

#include <algorithm>
#include <cassert>

namespace zelk {

static bool inRange(std::int32_t value, std::int32_t low, std::int32_t high) {
  return value >= low && value <= high;
}

// True when the memory size is limited and address lies at or above it.
static bool outsideMemory(const LocationState& location, std::uint16_t address) {
  return location.memsizeLimit != 0 && address >= location.memsizeLimit;
}

// Places byte count times, stopping at the first memory problem, which is returned.
static ErrorCode placeRepeated(Assembler& as, std::uint32_t byte, std::uint32_t count) {
  for (std::uint32_t i = 0; i < count; ++i) {
    ErrorCode error = emitByte(as, byte);
    if (error != ErrorCode::None)
      return error;
  }
  return ErrorCode::None;
}

// Names the label of an org line after the new origin, so that it labels what follows it.
static ErrorCode defineOriginLabel(Assembler& as, std::uint16_t address) {
  StatementState& statement = as.statement;
  if (statement.label.empty())
    return ErrorCode::None;
  if (as.names != nullptr) [[unlikely]]
    noteName(as, NameRole::Label, statement.label, nullptr);
  return definitionError(as.symbols.define(statement.label, address, SymbolKind::Fixed,
                                           statement.labelFlags, as.run.pass));
}

// Takes the operand of an origin: a number from -32768 to 65535, whose low 16 bits are the
// address; an error for a forward reference or another number.
static ErrorCode popOrigin(Assembler& as, std::uint16_t& address) {
  Value value = as.values.pop();
  if (value.kind == ValueKind::Unresolved)
    return ErrorCode::UndefinedLabel;
  if (!inRange(value.number, -32768, 65535))
    return ErrorCode::ValueOutOfRange;
  address = static_cast<std::uint16_t>(value.number);
  return ErrorCode::None;
}

ErrorCode orgDirective(Assembler& as, std::uint16_t) {
  std::uint16_t address = 0;
  if (ErrorCode error = popOrigin(as, address); error != ErrorCode::None)
    return error;
  // Pass 2 places the same bytes again, so only pass 1 can tell an overlap.
  if (as.run.pass == 1 && as.image.isUsed(address))
    return ErrorCode::InvalidOrigin;
  as.location.locationCounter = address;
  // The line shows the new origin, so the statement processor leaves its label alone: the
  // label is defined here, naming the new origin rather than the old counter.
  as.statement.valueLine = true;
  as.statement.shownValue = address;
  ErrorCode labelError = defineOriginLabel(as, address);
  if (labelError != ErrorCode::None)
    return labelError;
  // The new counter stays even outside memory, so the statements after it report it too.
  return outsideMemory(as.location, address) ? ErrorCode::OutsideMemory : ErrorCode::None;
}

ErrorCode segmentDirective(Assembler& as, std::uint16_t selected) {
  assert(selected <= segment::bss && "the segment rows pass 0, 1 or 2");
  LocationState& location = as.location;
  location.savedCounters[static_cast<std::size_t>(location.currentSegment)] =
      location.locationCounter;
  location.currentSegment = selected;
  location.locationCounter = location.savedCounters[selected];
  return outsideMemory(location, location.locationCounter) ? ErrorCode::OutsideMemory
                                                           : ErrorCode::None;
}

ErrorCode reserveDirective(Assembler& as, std::uint16_t) {
  Value value = as.values.pop();
  if (value.kind == ValueKind::Unresolved)
    return ErrorCode::UndefinedLabel;
  if (!inRange(value.number, 1, 65535))
    return ErrorCode::ValueOutOfRange;
  setSizeClass(as.statement, sizeclass::byteData);
  // The classic layout reserves without writing, so that RAM areas add nothing to the image.
  if (as.options.dialect.reservesWithoutWriting)
    return reserveBytes(as, static_cast<std::size_t>(value.number));
  // Outside bss the reserved bytes are zeros in the image; in bss they are only counted.
  if (as.run.pass == 2 && as.location.currentSegment != segment::bss &&
      warningOn(as, Warning::ReserveBelowCode))
    as.diagnostics.warnings.reservedZeros.push_back(
        {as.location.locationCounter, static_cast<std::uint32_t>(value.number), currentPlace(as)});
  return placeRepeated(as, 0, static_cast<std::uint32_t>(value.number));
}

ErrorCode rorgDirective(Assembler& as, std::uint16_t) {
  std::uint16_t address = 0;
  if (ErrorCode error = popOrigin(as, address); error != ErrorCode::None)
    return error;
  LocationState& location = as.location;
  // Blocks do not nest: rend ends the one open.
  if (location.relocation.active)
    return ErrorCode::InvalidOrigin;
  location.relocation = {true, location.currentSegment, location.locationCounter,
                         location.savedCounters[segment::bss]};
  // The block is laid out as bss is: its labels name RAM, and no byte of it reaches the image.
  location.savedCounters[static_cast<std::size_t>(location.currentSegment)] =
      location.locationCounter;
  location.currentSegment = segment::bss;
  location.locationCounter = address;
  as.statement.valueLine = true;
  as.statement.shownValue = location.locationCounter;
  return outsideMemory(location, location.locationCounter) ? ErrorCode::OutsideMemory
                                                           : ErrorCode::None;
}

ErrorCode rendDirective(Assembler& as, std::uint16_t) {
  LocationState& location = as.location;
  if (!location.relocation.active)
    return ErrorCode::InvalidOrigin;
  const LocationState::Relocation relocation = location.relocation;
  location.relocation = {};
  location.savedCounters[segment::bss] = relocation.bssCounter;
  location.currentSegment = relocation.segment;
  location.locationCounter = relocation.counter;
  return ErrorCode::None;
}

// The fill byte of "align N,fill" (the extensions' form): one number from -128 to 255.
static ErrorCode alignmentFill(Assembler& as, std::uint32_t& fill) {
  if (as.values.size() != 2)
    return ErrorCode::SyntaxError;
  const Value& value = as.values.at(1);
  if (value.kind == ValueKind::String)
    return ErrorCode::SyntaxError;
  if (value.kind == ValueKind::Unresolved)
    return ErrorCode::UndefinedLabel;
  if (!inRange(value.number, -128, 255))
    return ErrorCode::ValueOutOfRange;
  fill = static_cast<std::uint32_t>(value.number) & 0xff;
  return ErrorCode::None;
}

ErrorCode alignDirective(Assembler& as, std::uint16_t argument) {
  std::uint32_t boundary = 2;
  std::uint32_t fill = 0;
  const bool withFill = argument == 2;
  const OperandForm form = as.operand.operandForm;
  if (withFill && form == OperandForm::WithList) {
    ErrorCode error = alignmentFill(as, fill);
    if (error != ErrorCode::None) {
      as.values.clear();
      return error;
    }
  }
  if (form == OperandForm::Present || (withFill && form == OperandForm::WithList)) {
    Value value = as.values.at(0);
    as.values.clear();
    if (value.kind == ValueKind::Unresolved)
      return ErrorCode::UndefinedLabel;
    if (!inRange(value.number, 2, 65535))
      return ErrorCode::ValueOutOfRange;
    boundary = static_cast<std::uint32_t>(value.number);
  }
  std::uint32_t remainder = as.location.locationCounter % boundary;
  std::uint32_t padding = remainder == 0 ? 0 : boundary - remainder;
  return placeRepeated(as, fill, padding);
}

ErrorCode fillDirective(Assembler& as, std::uint16_t) {
  const ValueStack& values = as.values;
  if (values.size() != 2) {
    as.values.clear();
    return ErrorCode::SyntaxError;
  }
  const Value count = values.at(0);
  const Value byte = values.at(1);
  as.values.clear();
  // The count decides the addresses of what follows, so it must be known in pass 1.
  if (count.kind == ValueKind::Unresolved)
    return ErrorCode::UndefinedLabel;
  if (!inRange(count.number, 0, 65535) || !inRange(byte.number, -128, 255))
    return ErrorCode::ValueOutOfRange;
  setSizeClass(as.statement, sizeclass::byteData);
  return placeRepeated(as, static_cast<std::uint32_t>(byte.number) & 0xff,
                       static_cast<std::uint32_t>(count.number));
}

ErrorCode memsizeDirective(Assembler& as, std::uint16_t) {
  Value value = as.values.pop();
  if (value.kind == ValueKind::Unresolved)
    return ErrorCode::UndefinedLabel;
  std::int32_t size = value.number;
  std::uint16_t& limit = as.location.memsizeLimit;
  // Small values are powers of two; 0, 16 and 65536 all mean the full 64 KiB.
  if (inRange(size, 1, 15))
    limit = static_cast<std::uint16_t>(1u << size);
  else if (size == 0 || size == 16 || size == 65536)
    limit = 0;
  else if (inRange(size, 256, 65535))
    limit = static_cast<std::uint16_t>(size);
  else
    return ErrorCode::ValueOutOfRange;
  return ErrorCode::None;
}

ErrorCode endDirective(Assembler& as, std::uint16_t) {
  if (as.operand.operandForm != OperandForm::Present)
    return ErrorCode::None;
  Value value = as.values.pop();
  // A forward reference is taken as it is: pass 2 sets the real address.
  if (value.kind != ValueKind::Unresolved) {
    std::uint16_t limit = as.location.memsizeLimit;
    if (limit != 0 && !inRange(value.number, 0, limit - 1))
      return ErrorCode::ValueOutOfRange;
    if (!inRange(value.number, -32767, 65535))
      return ErrorCode::ValueOutOfRange;
  }
  as.location.startAddress = static_cast<std::uint16_t>(value.number);
  as.statement.valueLine = true;
  as.statement.shownValue = as.location.startAddress;
  return ErrorCode::None;
}

ErrorCode nopDirective(Assembler& as, std::uint16_t opcode) {
  std::int32_t count = 1;
  if (as.operand.operandForm == OperandForm::Present) {
    Value value = as.values.pop();
    if (value.kind == ValueKind::Unresolved)
      return ErrorCode::UndefinedLabel;
    if (!inRange(value.number, -32768, 65535))
      return ErrorCode::ValueOutOfRange;
    count = static_cast<std::int16_t>(static_cast<std::uint16_t>(value.number));
    if (count < 1)
      return ErrorCode::ValueOutOfRange;
  }
  // The opcode's time on the run's processor, count times; 99 shows as too many to list. A
  // wide opcode, which the instruction set has none of, keeps the row's count.
  const std::uint32_t once = opcode > 0xff
                                 ? as.statement.cycleCount
                                 : cyclesOf(as.processor.cpu, static_cast<std::uint8_t>(opcode));
  std::uint32_t cycles = once * static_cast<std::uint32_t>(count);
  as.statement.cycleCount = static_cast<std::uint16_t>(std::min<std::uint32_t>(cycles, 99));
  for (std::int32_t i = 0; i < count; ++i) {
    ErrorCode error = opcode > 0xff ? emitWord(as, opcode) : emitByte(as, opcode);
    if (error != ErrorCode::None)
      return error;
  }
  return ErrorCode::None;
}

ErrorCode optimizeDirective(Assembler& as, std::uint16_t argument) {
  // Optimisation switched off for the whole run (-n) cannot be turned on by the source.
  std::int16_t& state = as.options.optimizeState;
  if (state != 1)
    state = static_cast<std::int16_t>(argument);
  return ErrorCode::None;
}

} // namespace zelk
