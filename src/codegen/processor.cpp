#include "codegen/processor.h"

#include "core/assembler.h"
#include "debuginfo/debug_file.h"

#include <algorithm>
#include <iterator>

namespace zelk {

// -x alone is -1 and -x1 to -x5 keep their digit; -x0 and -x6 to -x9 are 0, and -2 means the
// option was not given.
static bool extensionsRequested(std::int16_t cpuExtensions) {
  return cpuExtensions == -1 || (cpuExtensions >= 1 && cpuExtensions <= 5);
}

// The tag of the debug file names the processor family.
static std::uint32_t processorTag(Processor cpu) {
  return cpu == Processor::M6800 ? 0x4d01a900 : 0x4d01a901;
}

const char* selectProcessor(Assembler& as) {
  const bool extensions = extensionsRequested(as.options.cpuExtensions);
  const Processor cpu = extensions ? Processor::M6801 : Processor::M6800;
  as.processor.cpu = cpu;
  as.processor.processorTag = processorTag(cpu);
  as.processor.chosenByOption = as.options.cpuExtensions != -2;
  as.processor.optionCpu = cpu;
  // Sources test these names with `if` to assemble code for one family only.
  const char* names[2] = {"__6800__", "__6802__"};
  if (extensions) {
    names[0] = "__6801__";
    names[1] = "__6803__";
  }
  for (const char* name : names)
    (void)as.symbols.define(name, 1, SymbolKind::Fixed, 0x50, as.run.pass);
  return extensions ? "6801/6803" : nullptr;
}

namespace {

// A processor the cpu directive names, and whether it has the 6801's instructions.
struct ProcessorNumber {
  std::int32_t number;
  bool extensions;
};

constexpr ProcessorNumber processorNumbers[] = {
    {6800, false}, {6802, false}, {6808, false}, {6801, true},
    {6803, true},  {6301, true},  {6303, true},
};

} // namespace

void startProcessor(Assembler& as) { as.processor.cpu = as.processor.optionCpu; }

ErrorCode cpuDirective(Assembler& as, std::uint16_t) {
  const Value value = as.values.pop();
  if (value.kind == ValueKind::Unresolved)
    return ErrorCode::UndefinedLabel;
  const ProcessorNumber* named =
      std::find_if(std::begin(processorNumbers), std::end(processorNumbers),
                   [&value](const ProcessorNumber& p) { return p.number == value.number; });
  if (named == std::end(processorNumbers))
    return ErrorCode::ValueOutOfRange;
  ProcessorState& processor = as.processor;
  const Processor cpu = named->extensions ? Processor::M6801 : Processor::M6800;
  // A family chosen on the command line is not to be overruled by the source.
  if (processor.chosenByOption && cpu != processor.optionCpu)
    return ErrorCode::ValueOutOfRange;
  processor.cpu = cpu;
  // The debug file names the family pass 1 ended with.
  if (as.run.pass == 1 && processor.processorTag != processorTag(cpu)) {
    processor.processorTag = processorTag(cpu);
    rewriteProcessorTag(as);
  }
  return ErrorCode::None;
}

} // namespace zelk
