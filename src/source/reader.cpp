#include "source/reader.h"

#include "driver/assembler.h"

namespace zelk {

bool openSourceFile(Assembler& as, const std::string& name) {
  (void)as;
  (void)name;
  return false;
}

bool readSourceLine(Assembler& as) {
  (void)as;
  return false;
}

void resumeFrame(Assembler& as) { (void)as; }

std::uint32_t enclosingFileLine(const Assembler& as) {
  for (int level = as.input.depth - 1; level >= 0; --level) {
    const SourceFrame& frame = as.input.frames[static_cast<std::size_t>(level)];
    if (!frame.isMacro() || level == 0)
      return frame.line;
  }
  return 0;
}

std::int32_t enclosingFileNumber(const Assembler& as) {
  for (int level = as.input.depth - 1; level >= 0; --level) {
    const SourceFrame& frame = as.input.frames[static_cast<std::size_t>(level)];
    if (!frame.isMacro() || level == 0)
      return frame.fileNumber;
  }
  return 0;
}

std::uint32_t mainFileLine(const Assembler& as) {
  return as.input.depth > 0 ? as.input.frames[0].line : 0;
}

ErrorCode includeDirective(Assembler& as, std::uint16_t argument) {
  (void)as;
  (void)argument;
  return ErrorCode::None;
}

} // namespace zelk
