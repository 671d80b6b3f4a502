#include "driver/run.h"

#include "codegen/processor.h"
#include "core/assembler.h"
#include "core/diagnostics.h"
#include "core/run_abort.h"
#include "debuginfo/debug_file.h"
#include "driver/command_line.h"
#include "driver/dependency_file.h"
#include "driver/end_warnings.h"
#include "driver/statement.h"
#include "image/object_writers.h"
#include "image/usage_map.h"
#include "listing/listing.h"
#include "source/local_labels.h"
#include "source/reader.h"
#include "symbols/symbol_report.h"

#include <strings.h>

#include <cassert>
#include <iterator>
#include <new>
#include <vector>

namespace zelk {

namespace {

constexpr const char* sourceExtensions[] = {"zlk", "asm", "s"};

bool isPathSeparator(char c) { return c == '\\' || c == ':' || c == '/'; }

// The part of a name after its last directory separator or drive colon.
std::string baseName(const std::string& name) {
  std::size_t at = name.size();
  while (at > 0 && !isPathSeparator(name[at - 1]))
    --at;
  return name.substr(at);
}

// The name without its extension; a leading dot and dots in directory names are kept.
std::string withoutExtension(const std::string& name) {
  for (std::size_t at = name.size(); at > 1; --at) {
    char c = name[at - 1];
    if (isPathSeparator(c))
      break;
    if (c == '.')
      return name.substr(0, at - 1);
  }
  return name;
}

std::string toLower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  return text;
}

std::string toUpper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z')
      c = static_cast<char>(c - 'a' + 'A');
  return text;
}

const char* plural(std::uint32_t count) { return count == 1 ? "" : "s"; }

bool listingIsFile(const Assembler& as) {
  return as.run.listing != nullptr && !as.run.listingIsConsole;
}

// --color=auto colours the GNU form on a terminal that shows colours, unless TERM says it is a
// dumb one or NO_COLOR is set.
bool colorChosen(Assembler& as) {
  switch (as.options.color) {
  case ColorChoice::Always:
    return true;
  case ColorChoice::Never:
    return false;
  case ColorChoice::Auto:
    break;
  }
  std::optional<std::string> term = as.host.environment("TERM");
  return as.host.errShowsColor() && !(term && *term == "dumb") && !as.host.environment("NO_COLOR");
}

void finishOptions(Assembler& as) {
  AssemblyOptions& options = as.options;
  as.diagnostics.color = options.diagnostics == DiagnosticsForm::Gnu && colorChosen(as);
  // The GNU form, a collector and the warnings need the places of lines in files and macros.
  // A name observer is told the places of names, macro lines too.
  as.diagnostics.keepsPlaces = options.diagnostics == DiagnosticsForm::Gnu ||
                               as.diagnostics.collector != nullptr || options.warnings.any() ||
                               as.names != nullptr;
  as.diagnostics.warnings.tracksUses = options.warnings.on(Warning::UnusedLabel);
  if (std::optional<std::string> include = as.host.environment("INCLUDE")) {
    if (options.includePath.size() > 1)
      options.includePath += ';';
    options.includePath += *include;
  }
  if (!options.listingName.empty() && options.passOneListing == 0 && options.passTwoListing == 0 &&
      !options.listSymbols)
    options.passTwoListing = 1;
  // A level that starts far below 0 cannot be raised above it by list directives.
  if (options.passOneListing == 0)
    options.passOneListing = -12345;
  if (options.passTwoListing == 0)
    options.passTwoListing = -12345;
  as.image.reset(options.fillValue);
}

void findSource(Assembler& as) {
  std::string& name = as.options.sourceName;
  if (!findSourceFile(as, name)) {
    std::string stem = name.back() == '.' ? name : name + '.';
    std::string candidate;
    for (const char* extension : sourceExtensions) {
      candidate = stem + extension;
      if (findSourceFile(as, candidate))
        break;
      candidate.clear();
    }
    if (candidate.empty()) {
      printOut(as.host, "Can't open source file %s.\n",
               (stem + sourceExtensions[std::size(sourceExtensions) - 1]).c_str());
      throw RunAbort{exitcode::file};
    }
    name = candidate;
  }
  // Messages and derived names use the name in lower case; the file found is the one read.
  as.options.sourcePath = name;
  name = toLower(name);
}

[[noreturn]] void cannotCreate(Assembler& as, const std::string& name) {
  printOut(as.host, "Can't create output file %s.\n", name.c_str());
  throw RunAbort{exitcode::file};
}

// The object is written unless it is named "nul", in any case.
bool writesObject(const AssemblyOptions& options) {
  return ::strcasecmp(options.objectName.c_str(), "nul") != 0;
}

// An output that would replace the source, or another output, is refused before any output is
// made: it would empty the file that the run reads, or two outputs would write one file.
void refuseCollidingOutputs(Assembler& as) {
  const AssemblyOptions& options = as.options;
  // In the order they are made.
  std::vector<const std::string*> outputs;
  if (options.debugInfo)
    outputs.push_back(&options.debugName);
  if (options.listingName != "-")
    outputs.push_back(&options.listingName);
  if (writesObject(options))
    outputs.push_back(&options.objectName);
  if (!options.depsName.empty())
    outputs.push_back(&options.depsName);
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    bool collides = as.host.sameFile(*outputs[i], options.sourcePath);
    for (std::size_t j = 0; j < i && !collides; ++j)
      collides = as.host.sameFile(*outputs[i], *outputs[j]);
    if (collides)
      cannotCreate(as, *outputs[i]);
  }
}

void openOutputs(Assembler& as) {
  AssemblyOptions& options = as.options;
  std::string stem = withoutExtension(options.sourceName);
  as.run.subtitle =
      toUpper(baseName(options.sourceName)
                  .substr(0, static_cast<std::size_t>(std::max(options.pageWidth - 6, 0))));
  if (options.objectName.empty())
    options.objectName = stem + objectExtensions[static_cast<int>(options.objectFormat)];
  if (options.debugInfo)
    options.debugName = withoutExtension(options.objectName) + ".dbg";
  if (options.listingName.empty())
    options.listingName = stem + ".lst";
  refuseCollidingOutputs(as);
  if (options.debugInfo) {
    as.run.debugFile = openDebugFile(as.host, options.debugName);
    if (as.run.debugFile == nullptr)
      cannotCreate(as, options.debugName);
  }
  if (options.listingName == "-") {
    as.run.listingStream = consoleOutput(as.host);
    as.run.listingIsConsole = true;
  } else {
    as.run.listingStream = as.host.create(options.listingName);
    if (as.run.listingStream == nullptr)
      cannotCreate(as, options.listingName);
  }
  as.run.listingFileName = options.listingName;
  as.run.listing = as.run.listingStream.get();
}

void signOn(Assembler& as) {
  const AssemblyOptions& options = as.options;
  if (!options.quiet && !as.run.listingIsConsole)
    printOut(as.host, "%s  %s\n%s", programTitle, copyrightText, options.verbose ? "\n" : "");
  if (options.verbose)
    printOut(as.host, "Optimization %sabled.\n", options.optimizeState != 0 ? "dis" : "en");
  const char* extensions = selectProcessor(as);
  if (as.options.cpuExtensions == -2)
    as.options.cpuExtensions = 0;
  if (as.run.debugFile != nullptr)
    writeProcessorTag(as);
  if (options.verbose && extensions != nullptr)
    printOut(as.host, "%s extensions enabled.\n", extensions);
  if (options.verbose)
    printOut(as.host, "Pass 1.\n");
}

// State that a pass builds up from its start: the conditional blocks opened, and in the classic
// layout an open relocated origin and the macro definitions read.
void startClassicPass(Assembler& as) {
  as.conditions.blocksOpened = 0;
  as.location.relocation = {};
  as.input.macrosDefined.clear();
  as.input.macroDefinitions = 0;
  as.location.sectionNumber = 0;
  as.location.dummySection = false;
}

// State that every pass starts from.
void startPass(Assembler& as, int pass) {
  as.run.pass = pass;
  startProcessor(as);
  startClassicPass(as);
  as.location.currentSegment = segment::code;
  as.location.locationCounter = 0;
  as.input.macroInvocationCounter = 1;
  as.input.expandedLines = 0;
  startLocalScopes(as);
  as.run.listingUsed = false;
  as.operand.operandForm = OperandForm::Plain;
  as.characterMap.reset();
  as.diagnostics.openIfs.clear();
  // MomPass, which a source for the asl assembler tests, is the number of the pass; the name is
  // matched in the spellings such sources use.
  if (as.options.dialect.hasPassSymbol)
    for (const char* name : {"MomPass", "MOMPASS", "mompass"})
      (void)as.symbols.define(name, pass, SymbolKind::Variable, 0x50, pass);
}

// Returns whether pass 1 listed anything before its summary, which decides whether the pass-2
// listing needs a page of its own.
bool passOne(Assembler& as) {
  // Pass 1 begins with the main file: the debug file records it as its first source file.
  as.run.pass = 1;
  if (!openSourceFile(as, as.options.sourceName, as.options.sourcePath))
    throw RunAbort{exitcode::file};
  countListingLine(as);
  startPass(as, 1);
  as.run.listingLevel = as.options.passOneListing;
  runPass(as);
  reportSymbols(as);
  bool listedInPassOne = as.run.listingUsed;
  std::uint32_t lines = as.run.linesRead;
  std::uint32_t errors = as.run.errorCount;
  if (listingIsFile(as))
    printListing(as, "%u lines read, ", lines);
  if (errors != 0) {
    printOut(as.host, "%u lines read, %u error%s in pass 1.\n", lines, errors, plural(errors));
    if (listingIsFile(as))
      printListing(as, "%u error%s in pass 1.\n\f", errors, plural(errors));
    throw RunAbort{exitcode::assembly};
  }
  if (as.options.verbose)
    printOut(as.host, "%u lines read, no errors in pass 1.\n", lines);
  if (listingIsFile(as))
    writeListing(as, "no errors in pass 1.\n");
  countListingLine(as);
  return listedInPassOne;
}

void passTwo(Assembler& as, bool listedInPassOne) {
  as.run.pass = 2;
  if (as.options.verbose)
    printOut(as.host, "Pass 2.\n");
  if (!openSourceFile(as, as.options.sourceName, as.options.sourcePath)) {
    if (listingIsFile(as))
      writeListing(as, "Error starting pass 2.\n\f");
    throw RunAbort{exitcode::file};
  }
  if (listedInPassOne && as.options.passTwoListing > 0) {
    as.run.pageLine = -1;
    countListingLine(as);
  }
  startPass(as, 2);
  as.run.listingLevel = as.options.passTwoListing;
  as.location.savedCounters = {};
  as.conditions.conditionLevel = 0;
  as.conditions.skipDepth = 0;
  as.run.errorCount = 0;
  if (as.options.optimizeState == -1)
    as.options.optimizeState = 0;
  as.run.linesRead = 0;
  runPass(as);
}

void finishRun(Assembler& as) {
  warnAtEndOfPassTwo(as);
  if (as.run.debugFile != nullptr)
    finishDebugFile(as);
  std::uint32_t memorySize = as.location.memsizeLimit != 0 ? as.location.memsizeLimit : 65536;
  if (as.options.memoryMap)
    writeMemoryMap(as, memorySize);
  std::uint32_t errors = as.run.errorCount;
  if (errors != 0) {
    printOut(as.host, "%u error%s in pass 2.\n", errors, plural(errors));
    if (listingIsFile(as))
      printListing(as, "%u error%s in pass 2.\n\f", errors, plural(errors));
    throw RunAbort{exitcode::assembly};
  }
  if (as.options.verbose)
    printOut(as.host, "No errors in pass 2.\n");
  if (listingIsFile(as))
    writeListing(as, "No errors in pass 2.\n");
  countListingLine(as);
  if (writesObject(as.options))
    writeObjectFile(as, as.options.objectFormat, memorySize);
  else
    writeListing(as, "\f");
}

int assemble(Assembler& as, const std::vector<std::string>& arguments) {
  parseCommandLine(as, arguments);
  finishOptions(as);
  findSource(as);
  openOutputs(as);
  signOn(as);
  bool listedInPassOne = passOne(as);
  passTwo(as, listedInPassOne);
  finishRun(as);
  return exitcode::success;
}

// Closes the listing and the debug file and puts them in place: they report on failed runs
// too, the debug file once it can be read. A failed write, close or commit turns the run into a
// file error, so that a build never takes a truncated output for a good one. The object goes in
// place last, and only when all of that succeeded: a run that exits with an error never leaves a
// fresh object that make would take as up to date, and leaves an earlier one as it was.
int closeOutputs(Assembler& as, int status) {
  struct Output {
    std::unique_ptr<OutputFile>& stream;
    const std::string& name;
  };
  // A debug file that stops before its symbol section ends could not be read: the earlier one
  // stays instead.
  if (!as.run.debugReadable)
    as.run.debugFile.reset();
  Output outputs[] = {{as.run.debugFile, as.options.debugName},
                      {as.run.listingStream, as.run.listingFileName}};
  for (Output& output : outputs) {
    if (output.stream == nullptr)
      continue;
    bool written = output.stream->close() && output.stream->commit();
    output.stream.reset();
    if (written)
      continue;
    printOut(as.host, "Can't write output file %s.\n", output.name.c_str());
    if (status == exitcode::success || status == exitcode::assembly)
      status = exitcode::file;
  }
  as.run.listing = nullptr;
  // The rule goes in place before the object: a new rule with an earlier object makes make
  // build again, while a new object beside an earlier rule could miss a new include file.
  if (status == exitcode::success && !as.options.depsName.empty() && !writeDependencyFile(as))
    status = exitcode::file;
  if (as.run.objectFile != nullptr && status == exitcode::success && !as.run.objectFile->commit()) {
    printOut(as.host, "Can't write output file %s.\n", as.options.objectName.c_str());
    status = exitcode::file;
  }
  as.run.objectFile.reset();
  return status;
}

// With ZELK_PATH_STATS: how many statements and operands took each path, in both passes.
void writePathStats(Host& host, const PathState& paths) {
  static constexpr const char* statementNames[] = {"equate", "empty line", "empty statement",
                                                   "general"};
  static constexpr const char* operandNames[] = {"direct short", "direct", "automaton"};
  static_assert(std::size(statementNames) == statementPathCount);
  static_assert(std::size(operandNames) == operandPathCount);
  printErr(host, "%-30s %12s\n", "path", "count");
  for (std::size_t i = 0; i < statementPathCount; ++i)
    printErr(host, "statement %-20s %12llu\n", statementNames[i],
             static_cast<unsigned long long>(paths.statements[i]));
  for (std::size_t i = 0; i < operandPathCount; ++i)
    printErr(host, "operand %-22s %12llu\n", operandNames[i],
             static_cast<unsigned long long>(paths.operands[i]));
}

int runGuarded(Assembler& as, const std::vector<std::string>& arguments) {
  try {
    return assemble(as, arguments);
  } catch (const RunAbort& abort) {
    return abort.exitCode;
  } catch (const std::bad_alloc&) {
  }
  try {
    reportError(as, ErrorCode::NoMemory);
  } catch (const RunAbort& abort) {
    return abort.exitCode;
  } catch (const std::bad_alloc&) {
  }
  return exitcode::noMemory;
}

} // namespace

// Out of memory ends the run with its exit code wherever it happens, also while the outputs are
// closed or the message itself is printed: nothing is thrown out of a run.
int runAssembler(Host& host, const std::vector<std::string>& arguments, Paths paths) {
  return runAssembler(host, arguments, nullptr, nullptr, paths);
}

int runAssembler(Host& host, const std::vector<std::string>& arguments,
                 DiagnosticConsumer* collector, Paths paths) {
  return runAssembler(host, arguments, collector, nullptr, paths);
}

int runAssembler(Host& host, const std::vector<std::string>& arguments,
                 DiagnosticConsumer* collector, NameObserver* names, Paths paths) {
  std::unique_ptr<Assembler> as;
  try {
    as = std::make_unique<Assembler>(host);
  } catch (const std::bad_alloc&) {
    try {
      printOut(host, "ZELK : %s.\n", errorMessage(ErrorCode::NoMemory));
    } catch (const std::bad_alloc&) {
    }
    return exitcode::noMemory;
  }
  assert((pathSwitchBuild || paths == defaultPaths) && "only a build with the switch chooses");
  as->paths.paths = paths;
  as->diagnostics.collector = collector;
  as->symbols.setPredicting(as->paths.shortcuts());
  as->names = names;
  int status = runGuarded(*as, arguments);
  if (names != nullptr)
    names->runEnded(as->symbols);
  try {
    status = closeOutputs(*as, status);
  } catch (const std::bad_alloc&) {
    status = exitcode::noMemory;
  }
  if (pathStatsBuild)
    writePathStats(host, as->paths);
  host.flushOut();
  return status;
}

} // namespace zelk
