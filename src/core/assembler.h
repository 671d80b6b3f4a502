#pragma once

#include "codegen/processor_state.h"
#include "core/diagnostic_state.h"
#include "core/name_observer.h"
#include "core/options.h"
#include "core/paths.h"
#include "core/run_state.h"
#include "core/statement_state.h"
#include "debuginfo/debug_state.h"
#include "directives/directive_state.h"
#include "frontend/lexer_state.h"
#include "frontend/values.h"
#include "host/host.h"
#include "host/memory_host.h"
#include "image/memory_image.h"
#include "source/input_stack.h"
#include "source/local_scope_state.h"
#include "symbols/symbol_table.h"

#include <memory>

namespace zelk {

/// One assembly run: every record of its state, passed by reference to every operation.
struct Assembler {
  /// A run on a fresh in-memory host (tests).
  Assembler() : ownHost(std::make_unique<MemoryHost>()), host(*ownHost) {}
  /// A run on the given host.
  explicit Assembler(Host& runHost) : host(runHost) {}
  Assembler(const Assembler&) = delete;
  Assembler& operator=(const Assembler&) = delete;

  std::unique_ptr<MemoryHost> ownHost; ///< the host of a default-constructed run
  Host& host;                          ///< console, files and environment

  AssemblyOptions options;
  PathState paths;
  RunState run;
  StatementState statement;
  InputStack input;
  LocalScopeState localScope;
  LexerState lexer;
  ValueStack values;
  OperandState operand;
  ConditionState conditions;
  LocationState location;
  CharacterMap characterMap;
  SymbolTable symbols;
  MemoryImage image;
  ProcessorState processor;
  DebugLineTable debugLines;
  DiagnosticState diagnostics;
  /// Told where pass 1 defines and uses names; none in a plain run, which then pays one test
  /// at each place a name is met.
  NameObserver* names = nullptr;
};

} // namespace zelk
