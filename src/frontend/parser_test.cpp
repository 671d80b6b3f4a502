#include "frontend/parser.h"

#include "core/assembler.h"
#include "core/run_abort.h"
#include "frontend/grammar.h"
#include "frontend/lexer.h"
#include "frontend/lexer_test_support.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

namespace zelk {
namespace {

// Turns "<expression> 1 + 'A' <newline>" into tokens: a token's name stands for that token, a
// word that begins with a digit for "<number>", one that begins with a quote for "<string>",
// BadToken, BadString and EndOfInput for themselves, and any other word for "<identifier>".
std::vector<Token> tokensOf(const std::string& text) {
  std::vector<Token> tokens;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find(' ', start);
    if (end == std::string::npos)
      end = text.size();
    const std::string word = text.substr(start, end - start);
    start = end + 1;
    if (word.empty())
      continue;
    Token token = Token::Identifier;
    for (int code = 0; code < terminalCount; ++code) {
      if (word == tokenNames[code])
        token = static_cast<Token>(code);
    }
    if (word[0] >= '0' && word[0] <= '9')
      token = Token::Number;
    else if (word[0] == '\'')
      token = Token::String;
    else if (word == "BadToken")
      token = Token::BadToken;
    else if (word == "BadString")
      token = Token::BadString;
    else if (word == "EndOfInput")
      token = Token::EndOfInput;
    tokens.push_back(token);
  }
  return tokens;
}

// The parser's hooks in a test: tokens from a list (EndOfInput after its end), and a record
// of every reduction with the number of tokens read when it happened. One rule's action can be
// made to fail.
struct TokenFeed final : ParserHooks {
  struct Reduction {
    int rule;
    std::size_t tokensRead;
  };

  explicit TokenFeed(const std::string& text) : tokens(tokensOf(text)) {}

  Token next(Assembler&) override {
    ++tokensRead;
    return tokensRead <= tokens.size() ? tokens[tokensRead - 1] : Token::EndOfInput;
  }

  ErrorCode reduce(Assembler&, int rule) override {
    reductions.push_back(Reduction{rule, tokensRead});
    return rule == failingRule ? failure : ErrorCode::None;
  }

  std::vector<Token> tokens;
  std::size_t tokensRead = 0;
  std::vector<Reduction> reductions;
  int failingRule = noRule;
  ErrorCode failure = ErrorCode::None;
};

const char* prefixName(std::int16_t token) {
  switch (static_cast<Token>(token)) {
  case Token::Minus:
    return "neg";
  case Token::Not:
    return "not";
  case Token::Tilde:
    return "compl";
  case Token::Hi:
    return "hi";
  case Token::Lo:
    return "lo";
  default:
    return "?";
  }
}

// The reductions as the evaluation they stand for, in postfix: "n" a number reduced to a
// primary, "str" a string kept as a byte-list item, "chr" a character constant, "loc" the
// location counter, operators by their token, prefixes by name, and the other actions with
// their arguments ("form 2", "force -1", "begin 1", "member 3", "align 0", "endstruct").
std::string describe(const std::vector<TokenFeed::Reduction>& reductions) {
  std::string text;
  auto add = [&text](const std::string& word) {
    if (!text.empty())
      text += ' ';
    text += word;
  };
  for (const TokenFeed::Reduction& reduction : reductions) {
    const GrammarRule& rule = grammarRules()[static_cast<std::size_t>(reduction.rule)];
    const std::string argument = std::to_string(rule.argument);
    switch (rule.action) {
    case Action::None:
      if (rule.lhs == Nonterminal::Primary && rule.rhs[0].code == tokenCode(Token::Number))
        add("n");
      else if (rule.lhs == Nonterminal::ByteItem && rule.rhs[0].code == tokenCode(Token::String))
        add("str");
      break;
    case Action::Accept:
      add("accept");
      break;
    case Action::SetOperandForm:
      add("form " + argument);
      break;
    case Action::SetForcePrefix:
      add("force " + argument);
      break;
    case Action::EndStructMode:
      add("endstruct");
      break;
    case Action::StructBegin:
      add("begin " + argument);
      break;
    case Action::StructMember:
      add("member " + argument);
      break;
    case Action::StructAlign:
      add("align " + argument);
      break;
    case Action::ApplyPrefix:
      add(prefixName(rule.argument));
      break;
    case Action::ApplyOperator:
      add(tokenNames[rule.argument]);
      break;
    case Action::StringToNumber:
      add("chr");
      break;
    case Action::PushLocation:
      add("loc");
      break;
    }
  }
  return text;
}

struct Accepted {
  const char* tokens; ///< the operand; the two newline tokens of its line end follow
  const char* evaluation;
};

void expectAccepted(const Accepted& c) {
  SCOPED_TRACE(c.tokens);
  Assembler as;
  TokenFeed feed(std::string(c.tokens) + " <newline> <newline>");
  EXPECT_EQ(ErrorCode::None, parseOperandWith(as, feed));
  EXPECT_EQ(0u, as.run.errorCount);
  // The lookahead that accepts is the second newline token: the line is used up, no more.
  EXPECT_EQ(feed.tokens.size(), feed.tokensRead);
  EXPECT_EQ(c.evaluation, describe(feed.reductions));
}

TEST(Parser, AcceptsEveryOperandKind) {
  const Accepted cases[] = {
      // clang-format off
      {"<expression> 1",                     "n form 0"},
      {"<expression> * + $",                 "loc loc + form 0"},
      {"<expression> 'A' + 1",               "chr n + form 0"},
      // A string directly before "," or the line end is a byte-list item.
      {"<bytelist> 'AB' , 1",                "str n"},
      {"<bytelist> 1 , 'A' , 'BC'",          "n str str"},
      {"<bytelist> 'A' + 1",                 "chr n +"},
      {"<bytelist> ( 'A' ) , 'B' * 2",       "chr chr n *"},
      {"<wordlist> 'AB' , 1",                "chr n"},
      {"<wordlist> 1 , 2 , 3",               "n n n"},
      {"<immoraddr> # 16",                   "n form -1"},
      {"<immoraddr> # hi 16",                "n hi form -1"},
      {"<immoraddr> 16",                     "force 0 n form 0"},
      {"<immoraddr> , x",                    "form 1"},
      {"<immoraddr> 0 , x",                  "force 0 n form 2"},
      {"<immoraddr> < 16",                   "force -1 n form 0"},
      {"<immoraddr> << 16",                  "force -2 n form 0"},
      {"<immoraddr> > 16",                   "force 1 n form 0"},
      {"<immoraddr> >> 16 , x",              "force 2 n form 2"},
      {"<address> 16",                       "force 0 n form 0"},
      {"<address> , x",                      "form 1"},
      {"<address> < lo 16 , x",              "force -1 n lo form 2"},
      {"<optexpr>",                          "form 0"},
      {"<optexpr> 5",                        "n form 1"},
      {"<text> 'hello'",                     ""},
      {"<blank>",                            ""},
      {"<cmap>",                             "form 0"},
      {"<cmap> 1",                           "n form 1"},
      {"<cmap> 1 , 'xyz'",                   "n str form 2"},
      {"<cmap> 1 , 'x' , 2 + 3",             "n str n n + form 2"},
      // clang-format on
  };
  for (const Accepted& c : cases)
    expectAccepted(c);
}

TEST(Parser, FollowsPrecedenceAndPrefixRules) {
  const Accepted cases[] = {
      // clang-format off
      {"<expression> 1 + 2 * 3",             "n n n * + form 0"},
      {"<expression> 1 - 2 - 3",             "n n - n - form 0"},
      {"<expression> 8 / 2 % 3",             "n n / n % form 0"},
      {"<expression> 1 != 2 = 3",            "n n != n = form 0"},
      {"<expression> 1 <= 2 > 3 >= 4 < 5",   "n n <= n > n >= n < form 0"},
      {"<expression> 1 >> 2 << 3",           "n n >> n << form 0"},
      {"<expression> 1 || 2 && 3 | 4 ^ 5 & 6 = 7 < 8 << 9 + 10 * 11",
                                             "n n n n n n n n n n n * + << < = & ^ | && || form 0"},
      {"<expression> 1 * 2 + 3 << 4 < 5 = 6 & 7 ^ 8 | 9 && 10 || 11",
                                             "n n * n + n << n < n = n & n ^ n | n && n || form 0"},
      // hi and lo take the whole expression that follows them.
      {"<expression> hi 1 + 1",              "n n + hi form 0"},
      {"<expression> lo 1 || 2",             "n n || lo form 0"},
      {"<expression> ( hi 1 ) + 1",          "n hi n + form 0"},
      // - and + take a primary; ! and ~ a prefixed operand.
      {"<expression> - 1 * 2",               "n neg n * form 0"},
      {"<expression> - ( - 1 )",             "n neg neg form 0"},
      {"<expression> 1 - - 1",               "n n neg - form 0"},
      {"<expression> + 1",                   "n form 0"},
      {"<expression> ! - 1",                 "n neg not form 0"},
      {"<expression> ! ~ ! 1",               "n not compl not form 0"},
      {"<expression> ~ 1 + 2",               "n compl n + form 0"},
      // clang-format on
  };
  for (const Accepted& c : cases)
    expectAccepted(c);
}

// A definition over several lines: every line end comes twice, and each second one is an empty
// field. The end of struct mode is reduced when "struct" has been read, before the line end
// after it is read.
TEST(Parser, AcceptsAStructureDefinition) {
  const std::string lines[] = {
      "<struct> s , 16 <newline2>",
      "db a <newline2>",
      "dw b <newline2>",
      "ds c , 3 <newline2>",
      "align 4 <newline2>",
      "align <newline2>",
      "ds 2 <newline2>",
      "label l <newline2>",
      "dd d <newline2>",
      "<newline2>",
      "end struct <newline>",
  };
  std::string text;
  for (const std::string& line : lines)
    text += line + " " + line.substr(line.rfind(' ') + 1) + " ";
  Assembler as;
  TokenFeed feed(text);
  ASSERT_EQ(ErrorCode::None, parseOperandWith(as, feed));
  EXPECT_EQ(feed.tokens.size(), feed.tokensRead);
  EXPECT_EQ("n begin 1 member 1 member 2 n member 3 n align 1 align 0 n align 2 member 0 "
            "member 4 endstruct",
            describe(feed.reductions));
  const std::size_t structRead = feed.tokens.size() - 2;
  ASSERT_EQ(Token::Struct, feed.tokens[structRead - 1]);
  bool ended = false;
  for (const TokenFeed::Reduction& reduction : feed.reductions) {
    if (reduction.rule == 23) {
      EXPECT_EQ(structRead, reduction.tokensRead);
      ended = true;
    }
  }
  EXPECT_TRUE(ended);
}

struct Rejected {
  const char* tokens; ///< the operand; the two newline tokens of its line end follow
  ErrorCode error;
  std::size_t tokensRead; ///< tokens read when the error was found
  const char* evaluation; ///< what was reduced before it
};

TEST(Parser, ReportsTheFirstErrorFound) {
  const Rejected cases[] = {
      // clang-format off
      {"<immoraddr> # 5 6",                  ErrorCode::SyntaxError,   4, "n form -1"},
      {"<immoraddr> # 1 + 2 3",              ErrorCode::SyntaxError,   6, "n n + form -1"},
      {"<expression> 5 / 0 7",               ErrorCode::SyntaxError,   5, "n n / form 0"},
      {"<expression> 1 <newline2>",          ErrorCode::SyntaxError,   3, "n form 0"},
      {"<expression> - ~ 1",                 ErrorCode::SyntaxError,   3, ""},
      {"<expression> - - 1",                 ErrorCode::SyntaxError,   3, ""},
      {"<expression> - ! 1",                 ErrorCode::SyntaxError,   3, ""},
      {"<expression> - hi 1",                ErrorCode::SyntaxError,   3, ""},
      {"<expression> hi hi 1",               ErrorCode::SyntaxError,   3, ""},
      {"<expression> 1 + hi 2",              ErrorCode::SyntaxError,   4, "n"},
      {"<expression> 1 + ( 2",               ErrorCode::SyntaxError,   6, "n n"},
      {"<expression> ( )",                   ErrorCode::SyntaxError,   3, ""},
      {"<address> # 1",                      ErrorCode::SyntaxError,   2, "force 0"},
      {"<immoraddr> , 1",                    ErrorCode::SyntaxError,   3, ""},
      {"<immoraddr> 1 , 2",                  ErrorCode::SyntaxError,   4, "force 0 n"},
      {"<immoraddr> # , x",                  ErrorCode::SyntaxError,   3, ""},
      {"<text> 1",                           ErrorCode::SyntaxError,   2, ""},
      {"<text> 'a' 'b'",                     ErrorCode::SyntaxError,   3, ""},
      {"<wordlist> 1 ,",                     ErrorCode::SyntaxError,   4, "n"},
      {"<bytelist> , 1",                     ErrorCode::SyntaxError,   2, ""},
      {"<cmap> 1 ,",                         ErrorCode::SyntaxError,   4, "n"},
      {"<optexpr> 1 2",                      ErrorCode::SyntaxError,   3, "n form 1"},
      {"<blank> 1",                          ErrorCode::SyntaxError,   2, ""},
      // Malformed tokens, wherever they come.
      {"BadToken",                           ErrorCode::InvalidFormat, 1, ""},
      {"<error>",                            ErrorCode::InvalidFormat, 1, ""},
      {"<expression> BadToken",              ErrorCode::InvalidFormat, 2, ""},
      {"<expression> 1 + BadString",         ErrorCode::InvalidFormat, 4, "n"},
      // The end of the input matches nothing.
      {"EndOfInput",                         ErrorCode::SyntaxError,   1, ""},
      {"<expression> EndOfInput",            ErrorCode::SyntaxError,   2, ""},
      {"<optexpr> EndOfInput",               ErrorCode::SyntaxError,   2, "form 0"},
      // Structure definitions: "end" without "struct", the end of the source, a field
      // without its name, a misplaced "hi" (the lexer ends struct mode with "<newline>"), a
      // start value that is a name.
      {"<struct> s <newline2> <newline2> end <newline2>",
                                             ErrorCode::SyntaxError,   6, "begin 0 endstruct"},
      {"<struct> s <newline2> <newline2> db a <newline2> <newline2> <newline2> EndOfInput",
                                             ErrorCode::SyntaxError,  10, "begin 0 member 1"},
      {"<struct> s <newline2> <newline2> db 1",
                                             ErrorCode::SyntaxError,   6, "begin 0"},
      {"<struct> s <newline2> <newline2> align <newline>",
                                             ErrorCode::SyntaxError,   6, "begin 0 align 0"},
      {"<struct> s , x <newline2>",          ErrorCode::SyntaxError,   4, ""},
      // clang-format on
  };
  for (const Rejected& c : cases) {
    SCOPED_TRACE(c.tokens);
    Assembler as;
    TokenFeed feed(std::string(c.tokens) + " <newline> <newline>");
    EXPECT_EQ(c.error, parseOperandWith(as, feed));
    EXPECT_EQ(1u, as.run.errorCount);
    EXPECT_EQ(c.tokensRead, feed.tokensRead);
    EXPECT_EQ(c.evaluation, describe(feed.reductions));
  }
}

// An action's error is reported at once: nothing after it is reduced or read. The states that
// only reduce do so before the next token is read, so the 7 is never read.
TEST(Parser, ActionErrorEndsTheParse) {
  Assembler as;
  TokenFeed feed("<expression> 5 / 0 7 <newline> <newline>");
  feed.failingRule = 72;
  feed.failure = ErrorCode::DivisionByZero;
  EXPECT_EQ(ErrorCode::DivisionByZero, parseOperandWith(as, feed));
  EXPECT_EQ(1u, as.run.errorCount);
  EXPECT_EQ(4u, feed.tokensRead);
  EXPECT_EQ("n n /", describe(feed.reductions));
}

// The end of a structure reads its lookahead first: "struct" must still be read in struct mode.
TEST(Parser, StructureEndRuleIsRuleTwentyThree) {
  EXPECT_EQ(Nonterminal::StructEnd, grammarRules()[23].lhs);
}

std::string repeated(const std::string& text, int count) {
  std::string result;
  for (int i = 0; i < count; ++i)
    result += text;
  return result;
}

// The state stack holds 50 states below the current one. Each "(" stacks one, the number
// inside one more, and the innermost ")" one more: 47 pairs fit, 48 overflow when their
// innermost ")" is shifted. Each "1 + (" of a nested sum stacks three.
TEST(Parser, StateStackHoldsFiftyStates) {
  struct Case {
    std::string tokens;
    ErrorCode error;
    std::size_t tokensRead;
  };
  const Case cases[] = {
      {"<expression> " + repeated("( ", 47) + "1 " + repeated(") ", 47), ErrorCode::None, 98},
      {"<expression> " + repeated("( ", 48) + "1 " + repeated(") ", 48), ErrorCode::StackOverflow,
       51},
      {"<expression> " + repeated("1 + ( ", 15) + "1 " + repeated(") ", 15), ErrorCode::None, 64},
      {"<expression> " + repeated("1 + ( ", 16) + "1 " + repeated(") ", 16),
       ErrorCode::StackOverflow, 51},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tokens);
    Assembler as;
    TokenFeed feed(c.tokens + "<newline> <newline>");
    EXPECT_EQ(c.error, parseOperandWith(as, feed));
    EXPECT_EQ(c.error == ErrorCode::None ? 0u : 1u, as.run.errorCount);
    EXPECT_EQ(c.tokensRead, feed.tokensRead);
  }
}

// Parses line as an operand of kind, by the run's parser or by the step-by-step loop, on known
// names, a macro name and (in pass 2) a forward reference; describes everything that came of it.
std::string parsedBy(Token kind, const std::string& line, int pass, bool ignoreCase,
                     bool stepByStep, bool inConditional = false, bool classic = false) {
  struct LexerFeed final : ParserHooks {
    Token next(Assembler& as) override { return nextToken(as, false); }
  };
  // The classic layout's reader, which passes over blanks inside parentheses.
  struct ClassicFeed final : ParserHooks {
    int open = 0;
    Token next(Assembler& as) override {
      const Token token = nextClassicOperandToken(as, open > 0);
      open += token == Token::LeftParen ? 1 : token == Token::RightParen && open > 0 ? -1 : 0;
      return token;
    }
  };
  Assembler as;
  as.run.pass = pass;
  as.options.dialect = classic ? motorolaDialect : Dialect{};
  if (ignoreCase)
    as.options.opcodeCompare = NameComparison::IgnoringCase;
  as.statement.conditionalRow = inConditional;
  (void)as.symbols.define("known", 0x1234, SymbolKind::Fixed, 0x50, 1);
  (void)as.symbols.define("variable", -7, SymbolKind::Variable, 0x50, 1);
  (void)as.symbols.define("macro", 0, SymbolKind::Macro, 0, 1);
  // A forward reference is unknown in pass 1; pass 1 has defined it before pass 2.
  if (pass == 2)
    (void)as.symbols.define("forward", 0x20, SymbolKind::Fixed, 0x50, 1);
  setLine(as, line);
  as.lexer.pendingToken = kind;
  // Values no rule sets, so that the description shows which rules' actions ran.
  as.operand.operandForm = static_cast<OperandForm>(9);
  as.operand.forcePrefix = static_cast<ForcePrefix>(9);
  bool accepted = false;
  try {
    if (stepByStep && classic) {
      ClassicFeed feed;
      accepted = parseOperandWith(as, feed) == ErrorCode::None;
    } else if (stepByStep) {
      LexerFeed feed;
      accepted = parseOperandWith(as, feed) == ErrorCode::None;
    } else {
      accepted = parseOperand(as);
    }
  } catch (const RunAbort& abort) {
    return "abort " + std::to_string(abort.exitCode) + " " + as.ownHost->out;
  }
  return std::string(accepted ? "accepted" : "refused") + " form " +
         std::to_string(static_cast<int>(as.operand.operandForm)) + " force " +
         std::to_string(static_cast<int>(as.operand.forcePrefix)) + " symbols " +
         std::to_string(as.symbols.size()) + " " + describeLexer(as) + " " + as.ownHost->out;
}

// The parser of a run reduces the rules without an action without calling its hooks. On real
// operand text it must do just what the step-by-step loop does, which calls the hooks for every
// rule: same result, values, form, messages and rest of the line.
TEST(Parser, RunParserMatchesTheStepByStepLoop) {
  struct Case {
    Token kind;
    const char* line;
  };
  const Case cases[] = {
      {Token::KindExpression, "5\n"},
      {Token::KindExpression, "known + 3 * (2 - ~1) / 2 % 3 ; comment\n"},
      {Token::KindExpression, "1 << 2 >> 1 < 3 <= 4 > 0 >= 1 = 1 != 0 & 7 ^ 2 | 8 && 1 || 0\n"},
      {Token::KindExpression, "hi $1234 + 1\n"},
      {Token::KindExpression, "-(-known) + !~known - 'AB' + * + $\n"},
      {Token::KindExpression, "forward + 1\n"},
      {Token::KindExpression, "5/0 7\n"},
      {Token::KindExpression, "1 + hi 2\n"},
      {Token::KindExpression, "--1\n"},
      {Token::KindExpression, "(1\n"},
      {Token::KindExpression, "1 2\n"},
      {Token::KindExpression, "1 +\n"},
      {Token::KindExpression, "[\n"},
      {Token::KindExpression, "1|(2&(3+(4*5|6)/7)%8)-known\n"},
      {Token::KindExpression, "((((1|2&3+4*5|6&7+8))))\n"},
      {Token::KindExpression, "(forward+1)/2*(3-known)\n"},
      {Token::KindExpression, "known / (1-1)\n"},
      {Token::KindExpression, "1+2+3+4+5+6+7+8+9\n"},
      {Token::KindExpression, "1||2&&3|4^5&6=7!=8<9>1<=2>=3<<4>>5+6-7*8/9%3\n"},
      {Token::KindExpression, "known<<2>>1=(known*4)/2 ; same\n"},
      // Each pair of neighbouring precedence levels, where the order changes the value.
      {Token::KindExpression, "1||0&&0\n"},
      {Token::KindExpression, "0&&1|1\n"},
      {Token::KindExpression, "1|2^3\n"},
      {Token::KindExpression, "3^1&2\n"},
      {Token::KindExpression, "2&1=0\n"},
      {Token::KindExpression, "2=2<=1\n"},
      {Token::KindExpression, "4>>1<2\n"},
      {Token::KindExpression, "1<<2+1\n"},
      {Token::KindExpression, "1+2*3\n"},
      {Token::KindExpression, "8-4-2\n"},
      {Token::KindAddress, "(known)&$ff,x ; comment\n"},
      {Token::KindImmOrAddr, "#(macro+1)\n"},
      {Token::KindImmOrAddr, "(macro)\n"},
      {Token::KindImmOrAddr, "macro+1,x\n"},
      {Token::KindImmOrAddr, "#'A'\n"},
      {Token::KindImmOrAddr, "<known\n"},
      {Token::KindImmOrAddr, ">>forward,x\n"},
      {Token::KindImmOrAddr, ",x\n"},
      {Token::KindImmOrAddr, "5,x known\n"},
      {Token::KindImmOrAddr, "#\n"},
      {Token::KindAddress, "known+1\n"},
      {Token::KindByteList, "\"AB\",1,'c'+1,\"x\"\n"},
      {Token::KindByteList, "1,\n"},
      {Token::KindWordList, "\"AB\",known,forward\n"},
      {Token::KindCmap, "\n"},
      {Token::KindCmap, "$41,\"abc\"\n"},
      {Token::KindOptExpr, "\n"},
      {Token::KindOptExpr, "2*3\n"},
      {Token::KindText, "\"name.inc\"\n"},
      {Token::KindText, "known\n"},
      {Token::KindBlank, "\n"},
      {Token::KindBlank, "1\n"},
  };
  for (const Case& c : cases) {
    for (int pass : {1, 2}) {
      SCOPED_TRACE(std::string(c.line) + " in pass " + std::to_string(pass));
      EXPECT_EQ(parsedBy(c.kind, c.line, pass, false, true),
                parsedBy(c.kind, c.line, pass, false, false));
    }
  }
}

// The commonest operands are evaluated directly, past the automaton. Operands built from common
// pieces and from near misses must come out of the direct path as they come out of the
// step-by-step loop, in every operand kind and in both layouts (the classic one with its comment
// field, character constants and keywords by place): the lexer's whole state included.
TEST(Parser, DirectPathMatchesTheStepByStepLoop) {
  const char* prefixes[] = {"", " ", "\t", "#", " # ", "<", ">>", "##", ","};
  const char* values[] = {"5",
                          "$1f",
                          "@17",
                          "%101",
                          "0x1f",
                          "2#101",
                          "12#",
                          "$",
                          "*",
                          "known",
                          "forward",
                          "macro",
                          "variable",
                          "x",
                          "X",
                          "hi",
                          "'A'",
                          "\"AB\"",
                          "(1)",
                          "-1",
                          "~known",
                          "-(known+1)",
                          "~-known",
                          "!!(1)",
                          "+-1",
                          "- 1",
                          "hi known",
                          "lo(known)",
                          "hi(known)+1",
                          "((known*2+forward)&$7f)",
                          "(((1)))",
                          "((((1))))",
                          "'A",
                          "\"\"",
                          "\"a,b;c\"",
                          "\"it's\" ",
                          "\"open",
                          "\"ABC\"",
                          "\"ABCD\"",
                          "\"A\\n\"",
                          "';'",
                          "' '",
                          "'",
                          "*",
                          "$+2",
                          "never",
                          "lo",
                          "Hi",
                          "a234567890123456789012345678901",
                          "a2345678901234567890123456789012",
                          "a234567890123456789012345678901234"};
  const char* middles[] = {
      "",          ",x",           ", x",      " ,X",     ",xx",      ",y",         ",",
      "+1",        "-known",       "*2",       "/0",      "%3",       "&1",         "|1",
      "^1",        "&&1",          "||1",      ",2",      ",known",   " 7",         ",x,x",
      "+1+2-3",    "&$ff00",       "|forward", "+1,x",    "-1&2|3+4", "+(1)",       "- -1",
      ",2,3,4",    "+1,2",         "+",        "+1 x",    " + 1",     "\t|\tknown", "-variable , x",
      "+x",        "&&",           "+$",       "-1,y",    "*known",   "/known",     "/2*3",
      "%(2)",      "+(known-1)*2", ")",        "+1)",     "/ 3",      "|2&3+4*5",   "-$10/$0",
      "*3,x",      "/$ffffffff",   "=1",       "!=known", "<2",       "<=2+1",      ">>1",
      "<<known|1", ">= 1",         "> 1",      "!1",      "<>1",      "=2=3",       "<3<<4",
      "^3&4",      "||2&&3|4",     "=>1",      "!==1",    "*-1",      "+~known",    "/-1",
      "+hi 1",     "&lo known",    "+(~1)",    " +1",     ") ",       "+1 ,x",      ", x ",
      ",x ;c",     "+1 )",         "*(1+2)",   "+%101",   "|@17",     "+0x1f",      "-'A'",
      "+*",        "-$",           "+x",       ",hi",     ",lo(1)",   ",'B'",       "+(1) 2"};
  const char* endings[] = {"\n", " \n", "\t; comment\n", ";\n", " *\n", ""};
  const Token kinds[] = {Token::KindCmap,     Token::KindExpression, Token::KindByteList,
                         Token::KindWordList, Token::KindImmOrAddr,  Token::KindOptExpr,
                         Token::KindText,     Token::KindBlank,      Token::KindAddress};
  std::uint32_t seed = 1;
  auto pick = [&seed](std::size_t count) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % count;
  };
  for (int n = 0; n < 12000; ++n) {
    const Token kind = kinds[pick(std::size(kinds))];
    std::string line = prefixes[pick(std::size(prefixes))];
    line += values[pick(std::size(values))];
    line += middles[pick(std::size(middles))];
    line += endings[pick(std::size(endings))];
    const int pass = 1 + static_cast<int>(pick(2));
    const bool ignoreCase = pick(4) == 0;
    const bool inConditional = pick(8) == 0;
    const bool classic = pick(3) == 0;
    SCOPED_TRACE(describe(kind) + " \"" + line + "\" in pass " + std::to_string(pass) +
                 (ignoreCase ? " ignoring case" : "") + (inConditional ? " in a conditional" : "") +
                 (classic ? " in the classic layout" : ""));
    EXPECT_EQ(parsedBy(kind, line, pass, ignoreCase, true, inConditional, classic),
              parsedBy(kind, line, pass, ignoreCase, false, inConditional, classic));
  }
}

} // namespace
} // namespace zelk
