#include "source/local_labels.h"

#include "core/assembler.h"

#include <cstdio>
#include <cstring>

namespace zelk {

namespace {

// The innermost macro expansion the current line belongs to, past the repeat blocks inside it;
// nullptr when the line is a file's (or a repeat block's outside every expansion). A file
// included by an expansion has its own lines, which belong to no expansion.
const SourceFrame* enclosingExpansion(const Assembler& as) {
  for (int level = as.input.depth - 1; level >= 0; --level) {
    const SourceFrame& frame = as.input.frames[static_cast<std::size_t>(level)];
    if (!frame.isMacro())
      return nullptr;
    if (!frame.isRepeat())
      return &frame;
  }
  return nullptr;
}

} // namespace

// What opens the scopes of local labels in the run as it stands: with the extensions, every
// address label; in a dialect whose sections scope them, the section directives, which open
// each with openLocalScope.
static LocalScopeRule scopeRule(const Assembler& as) {
  if (as.options.dialect.hasSectionLocals)
    return LocalScopeRule::ByOpening;
  return as.run.extensions ? LocalScopeRule::ByLabel : LocalScopeRule::Off;
}

void startLocalScopes(Assembler& as) {
  as.run.extensions = as.options.extensions;
  // The classic layout ignores case, as -i does, and has rows of its own.
  const bool classic =
      as.options.opcodeCompare == NameComparison::IgnoringCase &&
      (as.options.dialect.hasClassicDirectives || as.options.dialect.hasCrasmDirectives);
  // The processor's rows stay as the processor chose them.
  as.run.extraRows = static_cast<std::uint8_t>((as.run.extraRows & rowsOfProcessor) |
                                               (as.run.extensions ? rowsOfExtensions : 0) |
                                               (classic ? rowsOfClassicLayout : 0));
  as.localScope.scope.clear();
  // Both passes start alike, whatever "#extensions" turned on in the pass before.
  as.localScope.rule = scopeRule(as);
}

void enableExtensions(Assembler& as) {
  as.run.extensions = true;
  as.run.extraRows |= rowsOfExtensions;
  if (as.localScope.rule == LocalScopeRule::Off)
    as.localScope.rule = scopeRule(as);
}

std::string_view localLabelName(const Assembler& as, std::string_view name, char* buffer) {
  // An expansion's local labels are its own: the macro's name and the invocation number make
  // the scope, as they make the names of the macro's local list.
  char expansion[48];
  std::string_view scope = as.localScope.scope;
  if (const SourceFrame* frame = enclosingExpansion(as)) {
    const int length = std::snprintf(expansion, sizeof expansion, "%.31s.%04u", frame->name.c_str(),
                                     static_cast<unsigned>(frame->position & 0xffff));
    scope = std::string_view(expansion, static_cast<std::size_t>(length));
  }
  if (scope.size() + name.size() > maxLocalLabelName)
    return {};
  std::memcpy(buffer, scope.data(), scope.size());
  std::memcpy(buffer + scope.size(), name.data(), name.size());
  buffer[scope.size() + name.size()] = '\0';
  return {buffer, scope.size() + name.size()};
}

void noteOrdinaryLabel(Assembler& as, std::string_view label) {
  if (as.localScope.rule != LocalScopeRule::ByLabel || enclosingExpansion(as) != nullptr)
    return;
  as.localScope.scope.assign(label);
}

void openLocalScope(Assembler& as, std::string_view name) { as.localScope.scope.assign(name); }

} // namespace zelk
