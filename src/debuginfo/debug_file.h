#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace zelk {

struct Assembler;
class Host;
class OutputFile;

/// Creates the debug information file and writes its header; nullptr when that fails.
std::unique_ptr<OutputFile> openDebugFile(Host& host, const std::string& name);
/// Writes the processor tag after the header.
void writeProcessorTag(Assembler& as);
/// Appends a source file's name record (pass 1).
void recordSourceFile(Assembler& as, const std::string& name);
/// Remembers the source line of the code at address (pass 2; the first record wins).
void recordLine(Assembler& as, std::uint16_t address, std::int32_t fileNumber, std::uint32_t line);
/// Writes the line section and the final 0 byte.
void finishDebugFile(Assembler& as);

} // namespace zelk
