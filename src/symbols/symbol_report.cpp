#include "symbols/symbol_report.h"

#include "driver/assembler.h"

namespace zelk {

// Placeholder until the symbol report is built.
void reportSymbols(Assembler& as) { (void)as; }

} // namespace zelk
