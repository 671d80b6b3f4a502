#include "frontend/lexer.h"

#include "core/assembler.h"
#include "core/run_abort.h"
#include "frontend/lexer_test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace zelk {
namespace {

/// Lexes one line and names its tokens up to its end (the newline token itself is left out), or
/// up to and including a malformed token, where the parser would stop.
std::string lexLine(Assembler& as, std::string_view line, bool labelField = false) {
  setLine(as, std::string(line) + "\n");
  std::string names;
  for (int guard = 0; guard < 300; ++guard) {
    Token token = nextToken(as, labelField);
    if (token == Token::Newline || token == Token::Newline2 || token == Token::EndOfInput)
      break;
    if (!names.empty())
      names += ' ';
    names += describe(token);
    if (tokenCode(token) < 0)
      break;
  }
  return names;
}

struct LineCase {
  std::string line;
  std::string tokens; ///< the tokens before the line end
  std::string values; ///< the value stack afterwards
  std::string rest;   ///< the text left at scanPos
};

void checkOperandLines(const std::vector<LineCase>& cases) {
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.line);
    Assembler as;
    as.run.pass = 1;
    EXPECT_EQ(c.tokens, lexLine(as, c.line));
    EXPECT_EQ(c.values, describe(as.values));
    EXPECT_EQ(c.rest, std::string(as.lexer.scanPos));
    EXPECT_EQ(0u, as.run.errorCount);
  }
}

TEST(Lexer, NumbersInEveryForm) {
  checkOperandLines({
      // Decimal, wrapping around at 32 bits.
      {"255", "<number>", "255", ""},
      {"2147483648", "<number>", "-2147483648", ""},
      {"4294967295", "<number>", "-1", ""},
      {"4294967297", "<number>", "1", ""},
      // 0x and 0b only after a value of zero; upper-case X and B are no prefixes.
      {"0x10", "<number>", "16", ""},
      {"00x10", "<number>", "16", ""},
      {"0x1F", "<number>", "31", ""},
      {"0b101", "<number>", "5", ""},
      {"0x", "<number>", "0", ""},
      {"0b2", "<number> <number>", "0 2", ""},
      {"1x10", "BadToken", "", "x10\n"},
      {"10b", "BadToken", "", "b\n"},
      {"0X10", "<number> <number>", "0 ?", ""},
      {"1B", "<number> <number>", "1 ?", ""},
      // radix#digits with a radix of 2 to 36.
      {"2#101", "<number>", "5", ""},
      {"16#FF", "<number>", "255", ""},
      {"36#z", "<number>", "35", ""},
      {"36#Z", "<number>", "35", ""},
      {"2#", "<number>", "0", ""},
      {"8#19", "<number> <number>", "1 9", ""},
      {"1#0", "BadToken", "", "0\n"},
      {"0#1", "BadToken", "", "1\n"},
      {"37#1", "BadToken", "", "1\n"},
      // The character that ends the digits begins the next token.
      {"12ab", "<number> <number>", "12 ?", ""},
      {"$1G", "<number> <number>", "1 ?", ""},
      // $ hexadecimal, or the location counter when no hexadecimal digit follows; @ octal.
      {"$ff", "<number>", "255", ""},
      {"$FF", "<number>", "255", ""},
      {"$ffffffff1", "<number>", "-15", ""},
      {"$", "$", "", ""},
      {"$G", "$ <number>", "?", ""},
      {"@17", "<number>", "15", ""},
      {"@", "<number>", "0", ""},
      {"@8", "<number> <number>", "0 8", ""},
  });
}

TEST(Lexer, PercentIsRemainderOnlyAfterAnOperand) {
  checkOperandLines({
      {"%101", "<number>", "5", ""},
      {"%", "<number>", "0", ""},
      {"7 % 2", "<number> % <number>", "7 2", ""},
      {"7%101", "<number> % <number>", "7 101", ""},
      {"(1) % 2", "( <number> ) % <number>", "1 2", ""},
      {"'a' % 2", "<string> % <number>", "\"a\" 2", ""},
      {"$ % 2", "$ % <number>", "2", ""},
      {" fwd % 2", "<number> % <number>", "? 2", ""},
      {" * % 2", "* <number> <number>", "0 2", ""},
      {"1 + %11", "<number> + <number>", "1 3", ""},
      // x is a keyword, not an identifier: the % after it is a binary prefix.
      {",x %1", ", x <number>", "1", ""},
  });
}

TEST(Lexer, StringsCommentsAndInvalidCharacters) {
  const std::string longest(maxStringLength, 's');
  checkOperandLines({
      {"'A'", "<string>", "\"A\"", ""},
      {"\"A\"", "<string>", "\"A\"", ""},
      {"''", "<string>", "\"\"", ""},
      {"'say \"hi\"'", "<string>", "\"say \"hi\"\"", ""},
      // A backslash does not protect the delimiter; escapes stay undecoded.
      {"'a\\'", "<string>", "\"a\\\"", ""},
      {"'\\x41'", "<string>", "\"\\x41\"", ""},
      {"'abc", "BadString", "", "\n"},
      {"\"abc'", "BadString", "", "\n"},
      {"'" + longest + "'", "<string>", "\"" + longest + "\"", ""},
      {"'" + longest + "s'", "BadString", "", "s'\n"},
      // Comments.
      {"; text", "", "", ""},
      {"1 ; 2", "<number>", "1", ""},
      {"1;2", "<number>", "1", ""},
      {"* x", "", "", ""},
      {"*", "", "", ""},
      {"  * x", "* x", "", ""},
      // A run of invalid characters is one malformed token.
      {"[]\\{} 1", "BadToken", "", " 1\n"},
      {"\x01\x7f\x80\xff", "BadToken", "", "\n"},
      {"1`2", "<number> BadToken", "1", "2\n"},
      {"\r", "BadToken", "", "\n"},
  });
}

TEST(Lexer, OperatorsTakeTheLongerForm) {
  checkOperandLines({
      {"! != # & && ( ) + , - / : < << <= = > >= >> ^ | || ~",
       "! != # & && ( ) + , - / : < << <= = > >= >> ^ | || ~", "", ""},
      {"!!=#&&&", "! != # && &", "", ""},
      {"<<=>>=", "<< = >> =", "", ""},
      {"<>|||", "< > || |", "", ""},
      {"=!", "= !", "", ""},
  });
}

TEST(Lexer, IdentifiersKeepThirtyOneCharacters) {
  Assembler as;
  const std::string first(maxIdentifierLength, 'a');
  setLine(as, "  " + first + "bbbbbbbbb.?_9\n");
  EXPECT_EQ(Token::Identifier, nextToken(as, true));
  EXPECT_EQ(first, as.lexer.tokenText);
  EXPECT_FALSE(as.lexer.inColumnOne);
  EXPECT_EQ(Token::Identifier, nextToken(as, true));
  EXPECT_STREQ("bbbbbbbbb.?_9", as.lexer.tokenText);
  EXPECT_EQ(Token::Newline, nextToken(as, true));
}

TEST(Lexer, ColumnOneIsTheFirstCharacterOfTheLine) {
  Assembler as;
  setLine(as, "loop: nop\n");
  EXPECT_EQ(Token::Identifier, nextToken(as, true));
  EXPECT_STREQ("loop", as.lexer.tokenText);
  EXPECT_TRUE(as.lexer.inColumnOne);
  EXPECT_EQ(Token::Colon, nextToken(as, true));
  EXPECT_EQ(Token::Identifier, nextToken(as, true));
  EXPECT_STREQ("nop", as.lexer.tokenText);
  EXPECT_FALSE(as.lexer.inColumnOne);
}

TEST(Lexer, EveryLineEndIsDeliveredTwiceAndTheInputEndOnceMore) {
  Assembler as;
  as.run.pass = 1;
  setLine(as, "1\n");
  EXPECT_EQ(Token::Number, nextToken(as, false));
  EXPECT_EQ(Token::Newline, nextToken(as, false));
  EXPECT_EQ(LineState::NewlineSent, as.lexer.lineState);
  EXPECT_EQ(Token::Newline, nextToken(as, false));
  EXPECT_EQ(LineState::Reading, as.lexer.lineState);
  // The next line, as the reader would deliver it.
  setLine(as, " ; only a comment\n");
  EXPECT_EQ(Token::Newline, nextToken(as, false));
  EXPECT_EQ(Token::Newline, nextToken(as, false));
  // No line follows: one more line end, then the input end on every call.
  EXPECT_EQ(Token::Newline, nextToken(as, false));
  EXPECT_EQ(LineState::InputEnded, as.lexer.lineState);
  EXPECT_EQ(Token::EndOfInput, nextToken(as, false));
  EXPECT_EQ(Token::EndOfInput, nextToken(as, true));
  EXPECT_EQ(Token::EndOfInput, as.lexer.lastToken);
}

TEST(Lexer, PendingTokenComesFirstAndIsRecorded) {
  Assembler as;
  setLine(as, "%1\n");
  as.lexer.pendingToken = Token::KindExpression;
  EXPECT_EQ(Token::KindExpression, nextToken(as, false));
  EXPECT_EQ(Token::Error, as.lexer.pendingToken);
  EXPECT_EQ(Token::KindExpression, as.lexer.lastToken);
  EXPECT_FALSE(as.lexer.structMode);
  // After an operand kind, % is the binary prefix.
  EXPECT_EQ(Token::Number, nextToken(as, false));
  EXPECT_EQ("1", describe(as.values));
}

TEST(Lexer, KeywordsOutsideStructures) {
  struct Case {
    const char* line;
    bool ignoreCase;
    const char* tokens;
  };
  const Case cases[] = {
      {"hi lo x", false, "hi lo x"},
      // Without -i only the exact spelling is a keyword; HI is then a name.
      {"HI Lo X", false, "<number> <number> <number>"},
      {"HI Lo X", true, "hi lo x"},
      // The structure words are names outside a definition.
      {"db dw dd ds end label struct align", false,
       "<number> <number> <number> <number> <number> <number> <number> <number>"},
      {"xx hi2 h", false, "<number> <number> <number>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Assembler as;
    as.run.pass = 1;
    if (c.ignoreCase)
      as.options.opcodeCompare = NameComparison::IgnoringCase;
    EXPECT_EQ(c.tokens, lexLine(as, std::string(" ") + c.line));
  }
}

TEST(Lexer, KeywordsAreKeywordsInTheLabelFieldToo) {
  Assembler as;
  EXPECT_EQ("x <identifier> hi", lexLine(as, "x db hi", true));
}

TEST(Lexer, StructModeReturnsFieldWordsAndPushesNames) {
  struct Case {
    const char* line;
    const char* tokens;
    const char* values;
  };
  const Case cases[] = {
      {" db first", "db <identifier>", "\"first\""},
      {" dw w", "dw <identifier>", "\"w\""},
      {" dd d", "dd <identifier>", "\"d\""},
      {" ds block, 3", "ds <identifier> , <number>", "\"block\" 3"},
      {" ds $10", "ds <number>", "16"},
      {" label here", "label <identifier>", "\"here\""},
      {" align", "align", ""},
      {" align * + 2", "align * + <number>", "2"},
      {" end struct", "end struct", ""},
      {"db a", "db <identifier>", "\"a\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Assembler as;
    as.run.pass = 1;
    as.lexer.structMode = true;
    EXPECT_EQ(c.tokens, lexLine(as, c.line));
    EXPECT_EQ(c.values, describe(as.values));
    // Names in a definition are never looked up, so nothing was entered.
    EXPECT_EQ(0u, as.symbols.size());
  }
}

TEST(Lexer, StructModeLineEnds) {
  Assembler as;
  as.run.pass = 1;
  setLine(as, "\n");
  as.lexer.pendingToken = Token::KindStruct;
  EXPECT_EQ(Token::KindStruct, nextToken(as, false));
  EXPECT_TRUE(as.lexer.structMode);
  EXPECT_EQ(Token::Newline2, nextToken(as, false));
  EXPECT_EQ(Token::Newline2, nextToken(as, false));
  setLine(as, " db a ; the first member\n");
  EXPECT_EQ(Token::Db, nextToken(as, false));
  EXPECT_EQ(Token::Identifier, nextToken(as, false));
  EXPECT_EQ(Token::Newline2, nextToken(as, false));
  EXPECT_EQ(Token::Newline2, nextToken(as, false));
  // The input ends inside the definition.
  EXPECT_EQ(Token::Newline2, nextToken(as, false));
  EXPECT_EQ(Token::EndOfInput, nextToken(as, false));
}

TEST(Lexer, ExpressionKeywordInStructModeEndsTheDefinition) {
  for (const char* line : {" db hi", " ds x", " align LO"}) {
    SCOPED_TRACE(line);
    Assembler as;
    as.run.pass = 1;
    as.options.opcodeCompare = NameComparison::IgnoringCase;
    as.lexer.structMode = true;
    setLine(as, std::string(line) + " 1\n");
    EXPECT_NE(Token::Newline, nextToken(as, false));
    EXPECT_EQ(Token::Newline, nextToken(as, false));
    EXPECT_EQ(1u, as.run.errorCount);
    EXPECT_FALSE(as.lexer.structMode);
    // The report dropped the rest of the line.
    EXPECT_STREQ("", as.lexer.scanPos);
    EXPECT_EQ(LineState::Reading, as.lexer.lineState);
  }
}

TEST(Lexer, NamesResolvePerPass) {
  struct Case {
    int pass;
    const char* line;
    const char* tokens;
    const char* values;
  };
  const Case cases[] = {
      {1, " five,var,mac,later", "<number> , <number> , <number> , <number>", "5 -7 ? ?"},
      {2, " five,var", "<number> , <number>", "5 -7"},
      {2, " five+mac", "<number> + BadToken", "5 ?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Assembler as;
    ASSERT_EQ(DefineResult::Done, as.symbols.define("five", 5, SymbolKind::Fixed, 0, 1));
    ASSERT_EQ(DefineResult::Done, as.symbols.define("var", -7, SymbolKind::Variable, 0, 1));
    ASSERT_EQ(DefineResult::Done, as.symbols.define("mac", 0, SymbolKind::Macro, 0, 1));
    as.run.pass = c.pass;
    EXPECT_EQ(c.tokens, lexLine(as, c.line));
    EXPECT_EQ(c.values, describe(as.values));
  }
}

TEST(Lexer, FirstReferenceIsEnteredAsUndefined) {
  Assembler as;
  as.run.pass = 1;
  EXPECT_EQ("<number> <number>", lexLine(as, " later later"));
  const Symbol* later = as.symbols.find("later");
  ASSERT_NE(nullptr, later);
  EXPECT_EQ(SymbolKind::Undefined, later->kind);
  EXPECT_EQ(1u, as.symbols.size());
}

TEST(Lexer, UnknownNameInAConditionalIsZeroAndNotEntered) {
  Assembler as;
  as.run.pass = 1;
  as.statement.conditionalRow = true;
  EXPECT_EQ("<number> = <number>", lexLine(as, " unknown = 0"));
  EXPECT_EQ("0 0", describe(as.values));
  EXPECT_EQ(nullptr, as.symbols.find("unknown"));
}

// Pass 1 met every name of the text it assembled: one pass 2 meets undefined makes the statement
// a phase error, reported with its other errors.
TEST(Lexer, UndefinedNameInPassTwoIsAPhaseError) {
  Assembler as;
  as.run.pass = 2;
  setLine(as, " nowhere\n");
  nextToken(as, false);
  EXPECT_EQ(ErrorCode::PhaseError, as.statement.pendingError);
  EXPECT_EQ("", as.ownHost->out);
}

TEST(Lexer, NamesInTheLabelFieldOrColumnOneAreNotLookedUp) {
  Assembler as;
  as.run.pass = 1;
  EXPECT_EQ("<identifier> <identifier>", lexLine(as, "first second", true));
  EXPECT_EQ("<identifier> <number>", lexLine(as, "third fourth", false));
  EXPECT_EQ("?", describe(as.values));
  EXPECT_EQ(nullptr, as.symbols.find("first"));
  EXPECT_EQ(nullptr, as.symbols.find("second"));
  EXPECT_EQ(nullptr, as.symbols.find("third"));
  EXPECT_NE(nullptr, as.symbols.find("fourth"));
}

// Text read for the label and mnemonic fields, or skipped by conditional assembly, carries no
// values: a skipped line of many items must not overflow the value stack.
TEST(Lexer, LabelFieldPushesNoValues) {
  Assembler as;
  as.run.pass = 1;
  std::string line = " db";
  for (int i = 0; i < 120; ++i)
    line += "1,";
  line += "'a'";
  std::string lexed = lexLine(as, line, true);
  EXPECT_EQ(0u, as.run.errorCount);
  EXPECT_TRUE(as.values.empty());
  EXPECT_EQ("<string>", lexed.substr(lexed.size() - 8));
}

TEST(Lexer, FullValueStackDropsTheLine) {
  struct Case {
    const char* line;
    bool structMode;
  };
  const Case cases[] = {{"1 2", false}, {"'a' 2", false}, {"later 2", false}, {"m 2", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Assembler as;
    as.run.pass = 1;
    as.lexer.structMode = c.structMode;
    for (int i = 0; i < ValueStack::capacity; ++i)
      ASSERT_EQ(ErrorCode::None, as.values.pushNumber(i));
    setLine(as, std::string(" ") + c.line + "\n");
    // The parser gives up at once without a second report; the report has dropped the line.
    EXPECT_EQ(Token::Reported, nextToken(as, false));
    EXPECT_EQ(1u, as.run.errorCount);
    EXPECT_EQ(ValueStack::capacity, as.values.size());
    EXPECT_STREQ("", as.lexer.scanPos);
    EXPECT_EQ(LineState::Reading, as.lexer.lineState);
  }
}

// The label-field reader takes the mnemonic equ after a label just as the general scan would
// take it, and anything else it leaves alone: the lexer's whole state after it is what nextToken
// leaves, or what it was before.
TEST(Lexer, LabelFieldReaderLeavesWhatTheGeneralScanLeaves) {
  const std::string nearTheEnd = std::string("l").append(240, ' ').append("equ 1\n");
  const std::string atTheEnd = std::string("l").append(247, ' ').append("equ\n");
  const std::string longName = std::string("lbl ").append(40, 'n').append(" 1\n");
  const std::string lines[] = {
      "lbl equ 5\n", "lbl\tequ\t5\n", "lbl  equx 5\n", "lbl equ\n",    "lbl EQU 5\n",
      "lbl eq 5\n",  "lbl ldaa #1\n", "lbl x\n",       "lbl hi 1\n",   "lbl X\n",
      "lbl Lo\n",    "lbl ab\n",      "lbl a1.?_ 1\n", "lbl: equ 1\n", "lbl\n",
      "lbl ;c\n",    "lbl 5\n",       "lbl equ;c\n",   "lbl\t\n",      "lbl  = 1\n",
      nearTheEnd,    atTheEnd,        longName,        "lbl equ$ 5\n", "lbl equ$5\n",
  };
  for (const std::string& line : lines) {
    for (int variant = 0; variant < 8; ++variant) {
      // Case kept or ignored; outside or inside a structure; "$" a prefix, or a character that
      // continues a name (the classic layout).
      const bool ignoreCase = variant & 1, structMode = variant & 2, dollarInNames = variant & 4;
      {
        SCOPED_TRACE(line + (ignoreCase ? " ignoring case" : "") +
                     (structMode ? " in a structure" : "") +
                     (dollarInNames ? " with $ in names" : ""));
        auto start = [&](Assembler& as) {
          as.run.pass = 1;
          as.options.dialect.dollarInNames = dollarInNames;
          if (ignoreCase)
            as.options.opcodeCompare = NameComparison::IgnoringCase;
          setLine(as, line);
          (void)nextToken(as, true);
          as.lexer.structMode = structMode;
        };
        Assembler shortcut;
        start(shortcut);
        const std::string before = describeLexer(shortcut);
        if (!readLabelFieldName(shortcut, nameWord("equ"), 3)) {
          EXPECT_EQ(before, describeLexer(shortcut));
          continue;
        }
        EXPECT_FALSE(structMode);
        Assembler scanned;
        start(scanned);
        EXPECT_EQ(Token::Identifier, nextToken(scanned, true));
        EXPECT_EQ(describeLexer(scanned), describeLexer(shortcut));
      }
    }
  }
  // Nothing is read while a token is pending.
  Assembler as;
  setLine(as, "lbl equ 1\n");
  (void)nextToken(as, true);
  as.lexer.expectOperand(Token::KindExpression);
  EXPECT_FALSE(readLabelFieldName(as, nameWord("equ"), 3));
}

// The second token of a line end is read as nextToken reads it, and only then.
TEST(Lexer, SecondLineEndIsReadAsNextTokenReadsIt) {
  struct Case {
    const char* line;
    int skip; ///< tokens read by nextToken first
  };
  const Case cases[] = {{"\n", 1}, {" ; c\n", 1}, {"*\n", 1}, {"5\n", 2}, {"5\n", 1},
                        {"\n", 0}, {"\n", 2},     {"", 1},    {"", 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.line) + " after " + std::to_string(c.skip) + " tokens");
    auto start = [&](Assembler& as) {
      setLine(as, c.line);
      for (int i = 0; i < c.skip; ++i)
        (void)nextToken(as, true);
    };
    Assembler shortcut;
    start(shortcut);
    const std::string before = describeLexer(shortcut);
    if (!readSecondLineEnd(shortcut.lexer)) {
      EXPECT_EQ(before, describeLexer(shortcut));
      continue;
    }
    Assembler scanned;
    start(scanned);
    EXPECT_EQ(Token::Newline, nextToken(scanned, true));
    EXPECT_EQ(describeLexer(scanned), describeLexer(shortcut));
  }
}

TEST(Lexer, PendingKindIsTakenAsNextTokenReturnsIt) {
  for (Token kind :
       {Token::KindExpression, Token::KindImmOrAddr, Token::KindBlank, Token::KindStruct}) {
    SCOPED_TRACE(describe(kind));
    Assembler taken;
    Assembler scanned;
    for (Assembler* as : {&taken, &scanned}) {
      setLine(*as, "5\n");
      as->lexer.pendingToken = kind;
    }
    EXPECT_EQ(kind, taken.lexer.takePending());
    EXPECT_EQ(kind, nextToken(scanned, false));
    EXPECT_EQ(describeLexer(scanned), describeLexer(taken));
  }
}

// Texts that the macro processor or a caller may point scanPos at need not end in a line feed;
// each is copied into a buffer of its exact size, so reading past its NUL would be caught.
TEST(Lexer, NeverReadsPastTheEndOfTheText) {
  const char* texts[] = {"abc", "'ab", "\x01\x02", "12#", "0x", "$", "%", "<", "!", "  ", "@7"};
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    Assembler as;
    as.run.pass = 1;
    std::vector<char> exact(text, text + std::strlen(text) + 1);
    as.lexer.scanPos = exact.data();
    Token token = Token::Error;
    for (int guard = 0; guard < 10 && token != Token::EndOfInput; ++guard)
      token = nextToken(as, false);
    EXPECT_EQ(Token::EndOfInput, token);
  }
}

} // namespace
} // namespace zelk
