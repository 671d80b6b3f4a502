#include "codegen/processor.h"

#include "core/assembler.h"

namespace zelk {

// -x alone is -1 and -x1 to -x5 keep their digit; -x0 and -x6 to -x9 are 0, and -2 means the
// option was not given.
static bool extensionsRequested(std::int16_t cpuExtensions) {
  return cpuExtensions == -1 || (cpuExtensions >= 1 && cpuExtensions <= 5);
}

const char* selectProcessor(Assembler& as) {
  const bool extensions = extensionsRequested(as.options.cpuExtensions);
  as.processor.extensions = extensions;
  as.processor.processorTag = extensions ? 0x4d01a901 : 0x4d01a900;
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

} // namespace zelk
