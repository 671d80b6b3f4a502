#pragma once

#include "debuginfo/debug_reader.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelk {

class Host;

/// The processor a debug file's processor tag names ("6800/6802", "6801/6803"), or nullptr.
const char* debugProcessorName(std::uint32_t tag);
/// The name of a symbol's size class (flags bits 0-2): "none", "byte", "word", "block", "long",
/// "code", or nullptr for the values no definition gives.
const char* debugSizeName(std::uint8_t flags);
/// The name of a symbol's section (flags bits 4-6): "code", "data", "bss", "struct",
/// "constant", or nullptr for the values no definition gives.
const char* debugSectionName(std::uint8_t flags);

/// A decoded debug file as text for people: header, processor, files, symbols, lines.
std::string debugInfoText(const DebugInfo& info);
/// A decoded debug file as one JSON object for other tools.
std::string debugInfoJson(const DebugInfo& info);
/// The symbols alone, one "name value" a line (the value in lower-case hexadecimal: four
/// digits, eight for a value stored in four bytes), by value, then by name.
std::string debugSymbolTable(const DebugInfo& info);
/// The symbols as a NoICE command file: a comment naming the source and the debug file (name),
/// then "DEF name 0xVALUE" for each symbol, by value, then by name.
std::string debugNoiceCommands(const DebugInfo& info, const std::string& name);
/// text as a JSON string with its quotes. Valid UTF-8 is kept; a text that is not valid UTF-8
/// has each byte above 0x7F written as the code point of the same value (ISO 8859-1).
std::string jsonString(std::string_view text);

/// Reads and decodes the debug file name, its header checksum checked; returns the fault as a
/// sentence ("can't open x.dbg."), or nothing.
std::optional<std::string> loadDebugInfo(Host& host, const std::string& name, DebugInfo& info);

/// The zelk-dbg program: decodes the debug file named in arguments (without the program name)
/// and prints it on host; returns the exit code (0 done, 1 usage, 2 unreadable or damaged file).
int runDebugDump(Host& host, const std::vector<std::string>& arguments);

} // namespace zelk
