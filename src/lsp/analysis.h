#pragma once

#include "core/name_observer.h"
#include "host/host.h"
#include "isa/instruction_set.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace zelk::lsp {

/// The program a file belongs to: the root source and the options it is assembled with.
struct Program {
  std::string source;                 ///< absolute path of the root source
  std::string directory;              ///< where relative names of the command line start
  std::vector<std::string> arguments; ///< the command line, the source included, as written
  std::string flagsFile;              ///< the file that gave them; empty for a lone file
  std::size_t sourceIndex = 0;        ///< the argument that names the source
  std::string error;                  ///< why the flags file could not be used, if it could not
  bool motorola = false;              ///< --motorola: the classic Motorola layout
  bool ignoreCase = false;            ///< -i: mnemonics in any case

  friend bool operator==(const Program&, const Program&) = default;
};

/// The name of the file that holds a program's command line.
inline constexpr char flagsFileName[] = "zelk_flags.txt";

/// The program of the file at path: the command line of the nearest flags file in its
/// directory or above, or else the file alone with the default options.
Program programOf(const std::string& path);
/// The program that assembles the file at path alone with the options of program.
Program aloneWithOptionsOf(const Program& program, const std::string& path);

/// A place in a file: 1-based line, 1-based byte column (0: the whole line), byte length.
struct Place {
  std::string file;
  std::uint32_t line = 0;
  std::uint32_t column = 0;
  std::uint32_t length = 0;

  friend bool operator==(const Place&, const Place&) = default;
  friend auto operator<=>(const Place&, const Place&) = default;
};

/// A message of the run about one place, with the places that explain it.
struct Message {
  Place at;
  int severity = 1; ///< 1 error, 2 warning, 3 information
  std::string text;
  std::vector<std::pair<Place, std::string>> related;
};

/// A name where the run met it.
struct NameAt {
  NameRole role;
  std::string name;    ///< as the symbol table knows it (a local label with its scope)
  Place at;            ///< of the name as written; column 0 when it was not found in the line
  std::string written; ///< as the source writes it
};

/// What a defined name stands for at the end of the run.
struct NameValue {
  bool macro = false;
  bool defined = false;
  std::int32_t value = 0;
};

/// What one run of a program found: its messages, every file it read, and its names.
struct Analysis {
  Program program;
  int exitCode = 0;
  Processor processor = Processor::M6800;                          ///< the processor of the run
  std::map<std::string, std::vector<Message>> messages;            ///< by file
  std::map<std::string, std::shared_ptr<const std::string>> texts; ///< every file read
  std::vector<NameAt> names;                                       ///< in the order pass 1 met them
  std::unordered_map<std::string, NameValue> values; ///< of every name defined or used
  /// The places where each name is defined, first definition first.
  std::unordered_map<std::string, std::vector<std::size_t>> definitions;

  /// The text the run read of a file, or nullptr.
  const std::string* textOf(const std::string& path) const;
  /// The entry of names whose place covers the 1-based byte column of line in file.
  std::optional<std::size_t> nameAt(const std::string& file, std::uint32_t line,
                                    std::uint32_t column) const;
  /// The entries of names in each file, by index.
  std::unordered_map<std::string, std::vector<std::size_t>> namesByFile;
};

/// Assembles program on disk with buffers (absolute path -> unsaved text) laid over it; stops
/// early, with an analysis that is to be thrown away, once cancelled() is true.
std::shared_ptr<Analysis> analyze(const Program& program, Host& disk,
                                  const std::map<std::string, std::string>& buffers,
                                  const std::function<bool()>& cancelled);

} // namespace zelk::lsp
