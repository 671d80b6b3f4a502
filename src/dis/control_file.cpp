/*
 * Turns the text of a control file into entry points, data ranges and names. readControlFile cuts
 * comments, splits each line into words and hands them to readStatement, which picks the statement
 * by its keyword and appends to the caller's Controls. The first fault ends the reading; what
 * earlier lines added stays in Controls.
 */
#include "dis/control_file.h"

#include "host/host.h"
#include "sim/sim_options.h"

#include <sstream>

namespace zelk {

namespace {

std::optional<std::uint16_t> addressOf(std::string_view text) {
  // The number is parsed in 64 bits and then checked, so $10000 is refused instead of wrapping to
  // 0.
  const std::optional<std::uint64_t> value = parseNumber(text);
  if (!value || *value > 0xffff)
    return std::nullopt;
  return static_cast<std::uint16_t>(*value);
}

// "FIRST" or "FIRST-LAST", LAST not below FIRST.
std::optional<DataRange> rangeOf(std::string_view text, DataKind kind) {
  const std::size_t dash = text.find('-');
  // Without a dash, substr takes the whole text and last copies first, so "$f000" becomes the
  // one-byte range $f000-$f000.
  const std::optional<std::uint16_t> first = addressOf(text.substr(0, dash));
  const std::optional<std::uint16_t> last =
      dash == std::string_view::npos ? first : addressOf(text.substr(dash + 1));
  if (!first || !last || *last < *first)
    return std::nullopt;
  return DataRange{*first, *last, kind};
}

struct RangeWord {
  const char* word;
  DataKind kind;
};

constexpr RangeWord rangeWords[] = {{"bytes", DataKind::Bytes},
                                    {"words", DataKind::Words},
                                    {"text", DataKind::Text},
                                    {"vectors", DataKind::Vectors}};

// One statement, its words split at blanks; the fault, or nothing.
std::optional<std::string> readStatement(const std::vector<std::string>& words,
                                         Controls& controls) {
  // The caller passes at least one word. Keywords are compared exactly, so "Bytes" is unknown.
  const std::string& keyword = words[0];
  for (const RangeWord& range : rangeWords) {
    if (keyword != range.word)
      continue;
    if (words.size() != 2)
      return keyword + " takes one range";
    const std::optional<DataRange> data = rangeOf(words[1], range.kind);
    if (!data)
      return "not a range: " + words[1];
    controls.data.push_back(*data);
    return std::nullopt;
  }
  if (keyword != "entry" && keyword != "label")
    return "unknown statement " + keyword;
  const bool entry = keyword == "entry";
  // Two words are enough for entry but not for label, which needs its name.
  if (words.size() < 2 || words.size() > 3 || (!entry && words.size() != 3))
    return entry ? "entry takes an address and an optional name"
                 : "label takes an address and a name";
  const std::optional<std::uint16_t> address = addressOf(words[1]);
  if (!address)
    return "not an address: " + words[1];
  // The name is checked before either list grows, so a faulty line adds nothing. A named entry
  // fills both lists.
  if (words.size() == 3) {
    if (!isLabelName(words[2]))
      return "not a label name: " + words[2];
    controls.labels.push_back({*address, words[2]});
  }
  if (entry)
    controls.entries.push_back(*address);
  return std::nullopt;
}

} // namespace

bool isLabelName(std::string_view name) {
  if (name.empty() || name.size() > 31)
    return false;
  // The words of the operand grammar stay out, whatever their case.
  std::string lower(name);
  // Only the copy is folded, so "HI" is refused like "hi" while accepted names keep their case.
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  for (const char* keyword :
       {"align", "db", "dd", "ds", "dw", "end", "hi", "label", "lo", "struct", "x", "a", "b"})
    if (lower == keyword)
      return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '.';
    const bool digit = c >= '0' && c <= '9';
    // A digit passes after the first character only: "l9" is a name, "9l" is not.
    if (!letter && !(digit && i > 0))
      return false;
  }
  return true;
}

std::optional<std::string> readControlFile(std::string_view text, Controls& controls) {
  std::istringstream lines{std::string(text)};
  std::string line;
  // The count rises for blank and comment lines too, so the fault names the line an editor shows.
  for (int number = 1; std::getline(lines, line); ++number) {
    const std::size_t comment = line.find_first_of("#;");
    if (comment != std::string::npos)
      line.erase(comment);
    std::istringstream fields(line);
    std::vector<std::string> words;
    // Extraction splits at white space, which includes a carriage return, so lines ending in CR LF
    // read the same.
    for (std::string word; fields >> word;)
      words.push_back(word);
    if (words.empty())
      continue;
    if (std::optional<std::string> fault = readStatement(words, controls))
      return formatText("line %d: %s", number, fault->c_str());
  }
  return std::nullopt;
}

} // namespace zelk
