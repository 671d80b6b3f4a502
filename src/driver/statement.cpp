#include "driver/statement.h"

#include "driver/assembler.h"
#include "source/reader.h"

namespace zelk {

// Until statements are assembled, a pass reads and counts every line.
void runPass(Assembler& as) {
  while (readSourceLine(as))
    as.statement.listThisLine = false;
}

} // namespace zelk
