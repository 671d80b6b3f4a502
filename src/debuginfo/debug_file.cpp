#include "debuginfo/debug_file.h"

#include "driver/assembler.h"

namespace zelk {

// Placeholders until the debug file is built.
std::unique_ptr<OutputFile> openDebugFile(Host& host, const std::string& name) {
  return host.create(name);
}

void writeProcessorTag(Assembler& as) { (void)as; }

void recordSourceFile(Assembler& as, const std::string& name) {
  (void)as;
  (void)name;
}

void recordLine(Assembler& as, std::uint16_t address, std::int32_t fileNumber, std::uint32_t line) {
  (void)as;
  (void)address;
  (void)fileNumber;
  (void)line;
}

void finishDebugFile(Assembler& as) { (void)as; }

} // namespace zelk
