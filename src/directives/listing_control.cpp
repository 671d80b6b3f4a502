#include "directives/listing_control.h"

#include "core/assembler.h"
#include "frontend/lexer.h"

#include <algorithm>
#include <string_view>

#include <cassert>
#include <utility>

namespace zelk {

namespace {

// The arguments of the listing-control rows.
enum class ListingCommand : std::uint16_t { Nolist = 0, List = 1, Page = 2, Title = 3 };

} // namespace

// The largest count of lines page takes; page alone asks for as many, which fit on no page
// of the usual length.
constexpr int maxPageLines = 99;

// page n: a new page unless n more lines fit on the current one. A forward reference asks for
// no lines, so pass 1 neither breaks the page nor reports the count that pass 2 will check.
static ErrorCode pageDirective(Assembler& as) {
  int lines = maxPageLines;
  if (as.operand.operandForm == OperandForm::Present) {
    Value value = as.values.pop();
    if (value.kind == ValueKind::Unresolved)
      lines = 0;
    else if (value.kind != ValueKind::Number || value.number < 1 || value.number > maxPageLines)
      return ErrorCode::ValueOutOfRange;
    else
      lines = value.number;
  }
  RunState& run = as.run;
  // Before anything was listed in this pass, and without paging, there is no page to end.
  if (!run.listingUsed || run.listingLevel <= 0 || as.options.pageLength == 0)
    return ErrorCode::None;
  if (run.pageLine + lines > as.options.pageLength)
    run.pageLine = -1;
  return ErrorCode::None;
}

// title: the text is shown as written, escapes and all, from the next page header on.
static ErrorCode titleDirective(Assembler& as) {
  Value value = as.values.pop();
  if (value.kind == ValueKind::String)
    as.run.subtitle = std::move(value.text);
  return ErrorCode::None;
}

ErrorCode listingControl(Assembler& as, std::uint16_t argument) {
  assert(argument <= 3 && "the listing-control rows pass 0 to 3");
  ErrorCode error = ErrorCode::None;
  switch (static_cast<ListingCommand>(argument)) {
  case ListingCommand::Nolist:
    // The levels nest: each nolist needs its own list to switch the listing back on.
    --as.run.listingLevel;
    break;
  case ListingCommand::List:
    ++as.run.listingLevel;
    break;
  case ListingCommand::Page:
    error = pageDirective(as);
    break;
  case ListingCommand::Title:
    error = titleDirective(as);
    break;
  }
  as.values.clear();
  return error;
}

ErrorCode headingDirective(Assembler& as, std::uint16_t setsTitle) {
  std::string_view text = as.lexer.scanPos;
  text = text.substr(0, text.find('\n'));
  const std::size_t first = text.find_first_not_of(" \t");
  text = first == std::string_view::npos ? std::string_view() : text.substr(first);
  text = text.substr(0, text.find_last_not_of(" \t") + 1);
  // The title takes the caption of the page header, cut as the source name is, so that the
  // caption keeps room for its dashes.
  if (setsTitle != 0 && !text.empty())
    as.run.subtitle = std::string(
        text.substr(0, static_cast<std::size_t>(std::max(as.options.pageWidth - 6, 0))));
  as.lexer.dropRestOfLine();
  return ErrorCode::None;
}

// "listing on" and "listing off": list and nolist by a word; what follows it is a comment.
ErrorCode listingSwitch(Assembler& as, std::uint16_t) {
  const Token token = nextToken(as, true);
  const std::string_view word(as.lexer.tokenText, static_cast<std::size_t>(as.lexer.tokenLength));
  auto is = [word](std::string_view name) {
    return std::equal(word.begin(), word.end(), name.begin(), name.end(),
                      [](char a, char b) { return (a | 0x20) == b; });
  };
  if (token != Token::Identifier || !(is("on") || is("off")))
    return ErrorCode::SyntaxError;
  as.lexer.dropRestOfLine();
  return listingControl(
      as, static_cast<std::uint16_t>(is("on") ? ListingCommand::List : ListingCommand::Nolist));
}

} // namespace zelk
