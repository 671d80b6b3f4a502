#include "driver/dependency_file.h"

#include "core/assembler.h"

#include <algorithm>
#include <strings.h>

namespace zelk {

namespace {

// The files a run writes, which the rule makes its targets: the object (unless "nul"), the
// listing (unless on standard output), the debug file; all as make must read them.
std::vector<std::string> outputTargets(const AssemblyOptions& options) {
  std::vector<std::string> targets;
  if (::strcasecmp(options.objectName.c_str(), "nul") != 0)
    targets.push_back(makeEscaped(options.objectName));
  if (options.listingName != "-")
    targets.push_back(makeEscaped(options.listingName));
  if (options.debugInfo)
    targets.push_back(makeEscaped(options.debugName));
  return targets;
}

} // namespace

std::string makeEscaped(const std::string& name) {
  std::string escaped;
  for (std::size_t at = 0; at < name.size(); ++at) {
    char c = name[at];
    if (c == ' ' || c == '\t') {
      // The backslashes before a blank would escape the escape: each is doubled.
      for (std::size_t before = at; before > 0 && name[before - 1] == '\\'; --before)
        escaped += '\\';
      escaped += '\\';
    } else if (c == '$') {
      escaped += '$';
    } else if (c == '#') {
      escaped += '\\';
    }
    escaped += c;
  }
  return escaped;
}

std::string dependencyRule(const std::vector<std::string>& targets, const std::string& source,
                           const std::vector<std::string>& included) {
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
    rule += makeEscaped(files[at]);
  }
  rule += "\n";
  for (std::size_t at = 1; at < files.size(); ++at) {
    rule += "\n";
    rule += makeEscaped(files[at]);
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
  std::vector<std::string> targets =
      options.depsTargets.empty() ? outputTargets(options) : options.depsTargets;
  std::string rule = dependencyRule(targets, onDisk(options.sourcePath), included);
  std::unique_ptr<OutputFile> file = as.host.create(name);
  if (file == nullptr) {
    printOut(as.host, "Can't create output file %s.\n", name.c_str());
    return false;
  }
  file->write(rule.data(), rule.size());
  if (file->close() && file->commit())
    return true;
  printOut(as.host, "Can't write output file %s.\n", name.c_str());
  return false;
}

} // namespace zelk
