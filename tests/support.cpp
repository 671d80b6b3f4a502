/*
 * Seeds an in-memory host with sources, runs the assembler on it in-process, and hands back the
 * host with its captured output, so a test can check objects and listings without touching the
 * disk. The expected side of such checks is built by the line helpers, which share one column
 * layout: whatever comes before the text always fills 24 characters. Tests that need real files
 * get a directory that lives as long as its object, and read it back through the same byte-exact
 * reader that collects source files.
 */
#include "support.h"

#include "driver/run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace zelk::test {

// Inputs are found too, since the run starts from them in the same map; a missing file and an
// empty one look alike.
std::string Result::file(const std::string& name) const {
  auto found = host.files.find(name);
  return found == host.files.end() ? std::string() : found->second;
}

Result runInMemory(const std::vector<std::string>& arguments,
                   const std::map<std::string, std::string>& files, Paths paths) {
  Result result;
  result.host.files = files;
  result.exitCode = runAssembler(result.host, arguments, paths);
  result.console = result.host.out;
  result.progress = result.host.err;
  return result;
}

Result assemble(const std::string& source, std::vector<std::string> options,
                const std::string& name, const std::map<std::string, std::string>& moreFiles) {
  std::map<std::string, std::string> files = moreFiles;
  // Replaces an entry of the same name in moreFiles.
  files[name] = source;
  options.push_back(name);
  return runInMemory(options, files);
}

std::string blankLines(int n) { return std::string(static_cast<std::size_t>(n), '\n'); }

std::string bytes(std::initializer_list<int> values) {
  std::string text;
  for (int value : values)
    text += static_cast<char>(value);
  // Appending char by char keeps zero bytes, which a C string literal would end at.
  return text;
}

std::string afterSignOn(const Result& r) {
  std::size_t end = r.console.find('\n');
  return end == std::string::npos ? r.console : r.console.substr(end + 1);
}

namespace {

constexpr int pageWidth = 79;

std::string hex4(unsigned value) {
  char text[8];
  // The mask keeps the text at four digits: 0x12345 gives "2345".
  std::snprintf(text, sizeof text, "%04x", value & 0xffff);
  return text;
}

} // namespace

std::string pageHeader(int page, const std::string& caption) {
  const std::string title = "ZELK Assembler for M6800/1/2/3 [1.30].";
  char number[16];
  std::snprintf(number, sizeof number, "Page %4d", page);
  // The 9 is the width of "Page %4d", so the line comes to 78 characters, one less than pageWidth,
  // for pages up to 9999.
  std::string first = title + std::string(pageWidth - 1 - title.size() - 9, ' ') + number;
  // The 3 is the two blanks around the caption and the column left free. PROG.ZLK leaves 68, so 34
  // dashes on each side; an odd rest puts the extra dash on the right. The caption must be short
  // enough that this does not go negative.
  int room = pageWidth - static_cast<int>(caption.size()) - 3;
  std::string rule = std::string(static_cast<std::size_t>(room / 2), '-') + " " + caption + " " +
                     std::string(static_cast<std::size_t>((room + 1) / 2), '-');
  return (page > 1 ? "\f" : "") + first + "\n" + rule + "\n\n";
}

std::string codeLine(unsigned address, const std::string& bytes, const std::string& text,
                     char mark) {
  // Four digits, " : " and 16 padded characters put the mark at offset 23; longer bytes are not
  // cut and would push it right.
  std::string field = bytes + std::string(bytes.size() < 16 ? 16 - bytes.size() : 0, ' ');
  return hex4(address) + " : " + field + mark + text + "\n";
}

std::string textLine(const std::string& text, char mark) {
  return std::string(23, ' ') + mark + text + "\n";
}

std::string valueLine(unsigned value, const std::string& text, char mark) {
  return hex4(value) + " =" + std::string(17, ' ') + mark + text + "\n";
}

std::string structLine(unsigned offset, const std::string& text) {
  return hex4(offset) + " =" + std::string(18, ' ') + text + "\n";
}

// A new directory of a random name in the system's directory for temporary files.
TempDir::TempDir() {
  std::filesystem::path base = std::filesystem::temp_directory_path();
  std::random_device random;
  for (;;) {
    std::filesystem::path candidate =
        base / ("zelk-test-" + std::to_string(random()) + std::to_string(random()));
    // False means the directory already exists, so another name is tried; other errors throw.
    if (std::filesystem::create_directory(candidate)) {
      path_ = candidate.string();
      return;
    }
  }
}

TempDir::~TempDir() {
  std::error_code ignored;
  // Removing entries needs write and search permission on the directory, which a test may have
  // taken away. The error_code overloads keep the destructor from throwing.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

void TempDir::write(const std::string& name, const std::string& content) const {
  std::filesystem::path full = *this / name;
  std::filesystem::create_directories(full.parent_path());
  // The temporary stream closes at the end of the statement, so the content is written out before
  // a program started next reads it.
  std::ofstream(full, std::ios::binary) << content;
}

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

std::string TempDir::read(const std::string& name) const { return readFile(*this / name); }

bool TempDir::exists(const std::string& name) const {
  return std::filesystem::exists(*this / name);
}

std::map<std::string, std::string> sourceFilesIn(const std::string& directory) {
  namespace fs = std::filesystem;
  static constexpr const char* outputExtensions[] = {".lst", ".s19", ".hex", ".bin",
                                                     ".dbg", ".d",   ".noi"};
  std::map<std::string, std::string> files;
  for (const fs::directory_entry& entry : fs::directory_iterator(directory)) {
    if (!entry.is_regular_file())
      continue;
    const fs::path& path = entry.path();
    const std::string extension = path.extension().string();
    fs::path source = path;
    source.replace_extension(".zlk");
    // An output counts as one only beside its source: prog.lst is left out if prog.zlk exists, but
    // kept otherwise.
    if (std::find(std::begin(outputExtensions), std::end(outputExtensions), extension) !=
            std::end(outputExtensions) &&
        fs::exists(source))
      continue;
    files[path.filename().string()] = readFile(path);
  }
  return files;
}

std::set<std::string> TempDir::namesIn(const std::string& directory) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory))
    names.insert(entry.path().filename().string());
  return names;
}

void expectObjects(const std::vector<ObjectCase>& cases) {
  for (const ObjectCase& c : cases) {
    // Names the failing source, as the checks below do not stop the loop.
    SCOPED_TRACE(c.source);
    Result r = assemble(c.source);
    EXPECT_EQ(0, r.exitCode) << r.console;
    EXPECT_EQ(c.object, r.file("prog.bin"));
  }
}

} // namespace zelk::test
