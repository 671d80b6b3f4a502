#include "driver/dependency_file.h"

#include "core/assembler.h"

#include <algorithm>
#include <strings.h>

namespace zelk {

namespace {

// The files a run writes, which the rule makes its targets: the object (unless "nul"), the
// listing (unless on standard output), the debug file.
std::vector<std::string> outputTargets(const AssemblyOptions& options) {
  std::vector<std::string> targets;
  if (::strcasecmp(options.objectName.c_str(), "nul") != 0)
    targets.push_back(options.objectName);
  if (options.listingName != "-")
    targets.push_back(options.listingName);
  if (options.debugInfo)
    targets.push_back(options.debugName);
  return targets;
}

// Appends name escaped for place to rule; false, with the name in error, when make cannot read
// it.
bool appendEscaped(std::string& rule, const std::string& name, RulePlace place,
                   std::string& error) {
  std::optional<std::string> escaped = makeEscaped(name, place);
  if (!escaped) {
    error = name;
    return false;
  }
  rule += *escaped;
  return true;
}

} // namespace

std::optional<std::string> makeEscaped(const std::string& name, RulePlace place) {
  std::string escaped;
  for (std::size_t at = 0; at < name.size(); ++at) {
    char c = name[at];
    switch (c) {
    case ';':  // begins a recipe, escaped or not
    case '=':  // makes the line a variable's assignment
    case '\t': // an escaped tab is read as a blank in a target
    case '\n':
    case '\r':
      return std::nullopt;
    case ' ':
    case '#':
      // The backslashes before the character would escape the escape: each is doubled.
      for (std::size_t before = at; before > 0 && name[before - 1] == '\\'; --before)
        escaped += '\\';
      escaped += '\\';
      break;
    case '$':
      escaped += '$';
      break;
    case ':':
      escaped += '\\';
      break;
    case '%':
      // A target with a % is a pattern; a prerequisite of an explicit rule is read as it is.
      if (place == RulePlace::Target)
        escaped += '\\';
      break;
    default:
      break;
    }
    escaped += c;
  }
  return escaped;
}

std::optional<std::string> dependencyRule(const std::vector<std::string>& targets,
                                          const std::string& source,
                                          const std::vector<std::string>& included,
                                          std::string& error) {
  std::vector<std::string> files = {source};
  for (const std::string& name : included)
    if (std::find(files.begin(), files.end(), name) == files.end())
      files.push_back(name);
  std::string rule;
  for (const std::string& target : targets) {
    rule += rule.empty() ? "" : " ";
    rule += target;
  }
  rule += ":";
  for (std::size_t at = 0; at < files.size(); ++at) {
    rule += at == 0 ? " " : " \\\n ";
    if (!appendEscaped(rule, files[at], RulePlace::Prerequisite, error))
      return std::nullopt;
  }
  rule += "\n";
  for (std::size_t at = 1; at < files.size(); ++at) {
    rule += "\n";
    if (!appendEscaped(rule, files[at], RulePlace::Target, error))
      return std::nullopt;
    rule += ":\n";
  }
  return rule;
}

bool writeDependencyFile(Assembler& as) {
  const AssemblyOptions& options = as.options;
  const std::string& name = options.depsName;
  // make must find the files under the names they have on disk.
  auto onDisk = [&as](const std::string& opened) {
    return as.host.foundName(opened).value_or(opened);
  };
  std::vector<std::string> included;
  for (const std::string& file : as.input.includedFiles) {
    // Written over an included file, the rule would replace what the run has read.
    if (as.host.sameFile(name, file)) {
      printOut(as.host, "Can't create output file %s.\n", name.c_str());
      return false;
    }
    included.push_back(onDisk(file));
  }
  // The outputs are escaped as make must read them; targets given are written as they are.
  std::vector<std::string> targets = options.depsTargets;
  std::string error;
  for (const std::string& output :
       options.depsTargets.empty() ? outputTargets(options) : std::vector<std::string>{}) {
    std::optional<std::string> escaped = makeEscaped(output, RulePlace::Target);
    if (!escaped) {
      error = output;
      break;
    }
    targets.push_back(*escaped);
  }
  std::optional<std::string> rule =
      error.empty() ? dependencyRule(targets, onDisk(options.sourcePath), included, error)
                    : std::nullopt;
  if (!rule) {
    printOut(as.host, "Can't write the name %s into the make rule of %s.\n", error.c_str(),
             name.c_str());
    return false;
  }
  std::unique_ptr<OutputFile> file = as.host.create(name);
  if (file == nullptr) {
    printOut(as.host, "Can't create output file %s.\n", name.c_str());
    return false;
  }
  file->write(rule->data(), rule->size());
  if (file->close() && file->commit())
    return true;
  printOut(as.host, "Can't write output file %s.\n", name.c_str());
  return false;
}

} // namespace zelk
