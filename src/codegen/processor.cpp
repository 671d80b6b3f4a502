#include "codegen/processor.h"

#include "core/assembler.h"
#include "debuginfo/debug_file.h"

#include <algorithm>
#include <iterator>
#include <string>

namespace zelk {

// -x alone is -1 and -x1 to -x5 keep their digit; -x0 and -x6 to -x9 are 0, and -2 means the
// option was not given.
static bool extensionsRequested(std::int16_t cpuExtensions) {
  return cpuExtensions == -1 || (cpuExtensions >= 1 && cpuExtensions <= 5);
}

// The tag of the debug file names the processor.
static std::uint32_t processorTag(Processor cpu) {
  switch (cpu) {
  case Processor::M6800:
    return 0x4d01a900;
  case Processor::M6801:
    return 0x4d01a901;
  case Processor::HD6301:
    return 0x4d01a902;
  }
  return 0x4d01a900;
}

// Whether the processor has the 6801's instructions: the two families -x tells apart.
static bool has6801Instructions(Processor cpu) { return (featuresOf(cpu) & feature::m6801) != 0; }

// The processor in use from here on; the mnemonics only it has become rows to find.
static void useProcessor(Assembler& as, Processor cpu) {
  as.processor.cpu = cpu;
  const bool ownRows = cpu == Processor::HD6301;
  as.run.extraRows = static_cast<std::uint8_t>((as.run.extraRows & ~rowsOfProcessor) |
                                               (ownRows ? rowsOfProcessor : 0));
}

const char* selectProcessor(Assembler& as) {
  Processor cpu =
      extensionsRequested(as.options.cpuExtensions) ? Processor::M6801 : Processor::M6800;
  if (as.options.cpu)
    cpu = *as.options.cpu;
  useProcessor(as, cpu);
  as.processor.processorTag = processorTag(cpu);
  as.processor.chosenByOption = as.options.cpuExtensions != -2 || as.options.cpu.has_value();
  as.processor.optionCpu = cpu;
  // Sources test these names with `if` to assemble code for one processor only: __6800__ and
  // __6802__, __6801__ and __6803__, or __6301__ and __6303__.
  for (const NamedProcessor& named : namedProcessors) {
    if (named.processor != cpu)
      continue;
    const std::string symbol = "__" + std::string(named.name) + "__";
    (void)as.symbols.define(symbol, 1, SymbolKind::Fixed, 0x50, as.run.pass);
  }
  switch (cpu) {
  case Processor::M6800:
    return nullptr;
  case Processor::M6801:
    return "6801/6803";
  case Processor::HD6301:
    return "6301/6303";
  }
  return nullptr;
}

void startProcessor(Assembler& as) { useProcessor(as, as.processor.optionCpu); }

ErrorCode switchProcessor(Assembler& as, Processor cpu) {
  ProcessorState& processor = as.processor;
  // A processor chosen on the command line is not to be overruled by the source: a family other
  // than the one it chose is refused, and the one it chose stays.
  if (processor.chosenByOption) {
    if (has6801Instructions(cpu) != has6801Instructions(processor.optionCpu))
      return ErrorCode::ValueOutOfRange;
    cpu = processor.optionCpu;
  }
  useProcessor(as, cpu);
  // The debug file names the processor pass 1 ended with.
  if (as.run.pass == 1 && processor.processorTag != processorTag(cpu)) {
    processor.processorTag = processorTag(cpu);
    rewriteProcessorTag(as);
  }
  return ErrorCode::None;
}

namespace {

// A processor the cpu directive names by number.
struct ProcessorNumber {
  std::int32_t number;
  Processor cpu;
};

constexpr ProcessorNumber processorNumbers[] = {
    {6800, Processor::M6800},  {6802, Processor::M6800}, {6808, Processor::M6800},
    {6801, Processor::M6801},  {6803, Processor::M6801}, {6301, Processor::HD6301},
    {6303, Processor::HD6301},
};

} // namespace

ErrorCode cpuDirective(Assembler& as, std::uint16_t) {
  const Value value = as.values.pop();
  if (value.kind == ValueKind::Unresolved)
    return ErrorCode::UndefinedLabel;
  const ProcessorNumber* named =
      std::find_if(std::begin(processorNumbers), std::end(processorNumbers),
                   [&value](const ProcessorNumber& p) { return p.number == value.number; });
  if (named == std::end(processorNumbers))
    return ErrorCode::ValueOutOfRange;
  return switchProcessor(as, named->cpu);
}

} // namespace zelk
