/*
 * Each directive handler takes its operand in one of two ways: the space filler uses the values
 * already evaluated in as.values, while the word-based ones scan the raw line from the lexer's
 * position, mostly through operandWord. They then act on the shared assembler state, above all the
 * location, whose current segment decides whether space is emitted as bytes or only reserved. A
 * section opens a fresh local label scope and sets that segment for the statements after it.
 * Faults go back as error codes, except that a deliberate failure reports its own text.
 */
#include "directives/section_directives.h"

#include "core/assembler.h"
#include "core/diagnostics.h"
#include "directives/listing_control.h"
#include "frontend/lexer.h"
#include "image/emit.h"
#include "source/local_labels.h"
#include "source/reader.h"

#include <cstdio>
#include <string>
#include <string_view>

namespace zelk {

namespace {

// The word after the directive, to the next blank or comment, and the text after it dropped.
std::string_view operandWord(Assembler& as) {
  const char* start = as.lexer.scanPos;
  while (*start == ' ' || *start == '\t')
    ++start;
  const char* end = start;
  while (*end != ' ' && *end != '\t' && *end != '\n' && *end != ';' && *end != '\0')
    ++end;
  // The view points into the line being scanned and is no copy, so it must be used before another
  // line is read.
  const std::string_view word(start, static_cast<std::size_t>(end - start));
  as.lexer.dropRestOfLine();
  return word;
}

// Whether word is name (lower case) in any case.
bool wordIs(std::string_view word, std::string_view name) {
  // Setting bit 0x20 turns a capital into its small letter ('E', 0x45, becomes 'e', 0x65), so name
  // must be given in lower case letters or nothing matches.
  if (word.size() != name.size())
    return false;
  for (std::size_t i = 0; i < word.size(); ++i)
    if ((word[i] | 0x20) != name[i])
      return false;
  return true;
}

// The number of on (1), off (0), or -1 for another word.
int onOrOff(std::string_view word) { return wordIs(word, "on") ? 1 : wordIs(word, "off") ? 0 : -1; }

} // namespace

ErrorCode sectionDirective(Assembler& as, std::uint16_t argument) {
  LocationState& location = as.location;
  ++location.sectionNumber;
  location.dummySection = argument != 0;
  // The location counter runs on through both kinds: a dummy section counts as the bss segment
  // does, without a counter of its own.
  location.currentSegment = location.dummySection ? segment::bss : segment::code;
  // Sixteen bytes hold '@', the ten digits of the largest 32-bit number and the terminator.
  char scope[16];
  const int length = std::snprintf(scope, sizeof scope, "@%u", location.sectionNumber);
  openLocalScope(as, std::string_view(scope, static_cast<std::size_t>(length)));
  return ErrorCode::None;
}

ErrorCode filledSpace(Assembler& as, std::uint16_t) {
  const int count = as.values.size();
  if (count < 1 || count > 2) {
    as.values.clear();
    return ErrorCode::SyntaxError;
  }
  // Both values are copied out before the stack is cleared, so every return below leaves it empty.
  const Value size = as.values.at(0);
  const Value fill = count == 2 ? as.values.at(1) : Value{};
  as.values.clear();
  // The size decides where everything after it goes, so it must be known in pass 1.
  if (size.kind != ValueKind::Number)
    return ErrorCode::UndefinedLabel;
  if (size.number < 0 || size.number > 0xffff)
    return ErrorCode::ValueOutOfRange;
  // A fill that is not a number counts as 0 without an error, because it moves no address.
  const std::int32_t byte = count == 2 && fill.kind == ValueKind::Number ? fill.number : 0;
  // The range admits a byte written signed or unsigned, so -1 and 255 both pass.
  if (byte < -128 || byte > 255)
    return ErrorCode::ValueOutOfRange;
  setSizeClass(as.statement, sizeclass::byteData);
  if (as.location.currentSegment == segment::bss)
    return reserveBytes(as, static_cast<std::size_t>(size.number));
  // Single results are dropped; the statement's pending error answers for the whole run.
  for (std::int32_t i = 0; i < size.number; ++i)
    (void)emitByte(as, static_cast<std::uint32_t>(byte));
  return as.statement.pendingError;
}

ErrorCode alignParity(Assembler& as, std::uint16_t) {
  const std::string_view word = operandWord(as);
  const bool even = wordIs(word, "even");
  if (!even && !wordIs(word, "odd"))
    return ErrorCode::SyntaxError;
  // Padding is due when odd equals even: at $1001 "even" gives true and true, so one byte leads to
  // $1002; at $1000 "even" gives false and true, so nothing is placed.
  const bool odd = (as.location.locationCounter & 1) != 0;
  if (odd != even)
    return ErrorCode::None;
  setSizeClass(as.statement, sizeclass::byteData);
  if (as.location.currentSegment == segment::bss)
    return reserveBytes(as, 1);
  return emitByte(as, 0);
}

ErrorCode switchByWord(Assembler& as, std::uint16_t argument) {
  const int on = onOrOff(operandWord(as));
  if (on < 0)
    return ErrorCode::SyntaxError;
  // The word is checked before this return, so a misspelt switch is an error even where it changes
  // nothing.
  if (argument == 0)
    return ErrorCode::None;
  return listingControl(as, static_cast<std::uint16_t>(on));
}

ErrorCode outputFormat(Assembler& as, std::uint16_t) {
  const std::string_view word = operandWord(as);
  return wordIs(word, "scode") || wordIs(word, "hex") ? ErrorCode::None : ErrorCode::SyntaxError;
}

ErrorCode pageBySize(Assembler& as, std::uint16_t) {
  // With an operand the line ends here and starts no new page; its numbers are not read.
  if (!operandWord(as).empty())
    return ErrorCode::None;
  as.operand.operandForm = OperandForm::Absent;
  return listingControl(as, 2);
}

ErrorCode bareInclude(Assembler& as, std::uint16_t) {
  const std::string_view word = operandWord(as);
  if (word.empty())
    return ErrorCode::SyntaxError;
  if (as.values.pushString(word) != ErrorCode::None)
    return ErrorCode::StackOverflow;
  return includeDirective(as, 0);
}

ErrorCode failDirective(Assembler& as, std::uint16_t) {
  std::string_view text = as.lexer.scanPos;
  text = text.substr(0, text.find('\n'));
  const std::size_t first = text.find_first_not_of(" \t");
  text = first == std::string_view::npos ? std::string_view() : text.substr(first);
  // For empty text the search gives npos, and npos + 1 wraps to 0, so the result stays empty. A
  // ';' does not end the message.
  text = text.substr(0, text.find_last_not_of(" \t") + 1);
  const std::string message = text.empty() ? std::string("Fail") : std::string(text);
  reportErrorText(as, message);
  return ErrorCode::None;
}

} // namespace zelk
