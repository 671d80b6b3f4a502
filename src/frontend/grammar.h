#pragma once

#include "frontend/actions.h"
#include "frontend/tokens.h"

#include <cstdint>
#include <span>

namespace zelk {

/// The nonterminals of the operand grammar, numbered after the terminals.
enum class Nonterminal : std::int16_t {
  Goal = terminalCount,
  Operand,
  Address,
  Force,
  StructEnd,
  StructHead,
  FieldLines,
  Field,
  ByteList,
  ByteItem,
  WordList,
  Expr,
  OrExpr,
  AndExpr,
  BitorExpr,
  XorExpr,
  BitandExpr,
  EqExpr,
  RelExpr,
  ShiftExpr,
  AddExpr,
  MulExpr,
  UnaryExpr,
  Primary,
};

/// Number of nonterminals.
constexpr int nonterminalCount = 24;
/// Number of grammar symbols: terminals 0 to 53, then the nonterminals.
constexpr int grammarSymbolCount = terminalCount + nonterminalCount;
/// Number of rules; rule 0 is the accepting rule.
constexpr int grammarRuleCount = 84;
/// Most symbols on the right-hand side of a rule.
constexpr int maxRuleLength = 6;

/// A grammar symbol: a terminal's token code or a nonterminal's number; -1 for none.
struct GrammarSymbol {
  std::int16_t code = -1;

  constexpr GrammarSymbol() = default;
  constexpr GrammarSymbol(Token token) : code(static_cast<std::int16_t>(token)) {}
  constexpr GrammarSymbol(Nonterminal nonterminal) : code(static_cast<std::int16_t>(nonterminal)) {}
};

/// One rule: its left-hand side, its right-hand symbols, and the action run when it is reduced.
struct GrammarRule {
  Nonterminal lhs;
  GrammarSymbol rhs[maxRuleLength]; ///< the symbols in order, the unused places none
  Action action;
  std::int16_t argument;

  /// Number of right-hand symbols.
  constexpr int length() const {
    int count = 0;
    while (count < maxRuleLength && rhs[count].code >= 0)
      ++count;
    return count;
  }
};

namespace grammar {

// The rules read as written: terminals by their token, nonterminals by name.
using enum Token;
using enum Nonterminal;

constexpr std::int16_t code(Token token) { return static_cast<std::int16_t>(token); }
constexpr std::int16_t code(OperandForm form) { return static_cast<std::int16_t>(form); }
constexpr std::int16_t code(ForcePrefix prefix) { return static_cast<std::int16_t>(prefix); }

// Every operand kind is a separate start of the one grammar: the statement processor hands the
// kind to the lexer as the first token. Rule 0 accepts; the other actions evaluate the operand
// while it is read.
inline constexpr GrammarRule rules[] = {
    // clang-format off
    /*  0 */ {Goal,       {Operand, Newline},                                Action::Accept,         0},
    /*  1 */ {Operand,    {KindExpression, Expr},                            Action::SetOperandForm, code(OperandForm::Plain)},
    /*  2 */ {Operand,    {KindByteList, ByteList},                          Action::None,           0},
    /*  3 */ {Operand,    {KindWordList, WordList},                          Action::None,           0},
    /*  4 */ {Operand,    {KindImmOrAddr, Hash, Expr},                       Action::SetOperandForm, code(OperandForm::Immediate)},
    /*  5 */ {Operand,    {KindImmOrAddr, Address},                          Action::None,           0},
    /*  6 */ {Operand,    {KindOptExpr},                                     Action::SetOperandForm, code(OperandForm::Absent)},
    /*  7 */ {Operand,    {KindOptExpr, Expr},                               Action::SetOperandForm, code(OperandForm::Present)},
    /*  8 */ {Operand,    {KindText, String},                                Action::None,           0},
    /*  9 */ {Operand,    {KindCmap},                                        Action::SetOperandForm, code(OperandForm::Absent)},
    /* 10 */ {Operand,    {KindCmap, Expr},                                  Action::SetOperandForm, code(OperandForm::Present)},
    /* 11 */ {Operand,    {KindCmap, Expr, Comma, ByteList},                 Action::SetOperandForm, code(OperandForm::WithList)},
    /* 12 */ {Operand,    {KindBlank},                                       Action::None,           0},
    /* 13 */ {Operand,    {KindStruct, StructHead, Newline2, FieldLines, StructEnd, Struct},
                                                                             Action::None,           0},
    /* 14 */ {Operand,    {KindAddress, Address},                            Action::None,           0},
    /* 15 */ {Address,    {Force, Expr},                                     Action::SetOperandForm, code(OperandForm::Plain)},
    /* 16 */ {Address,    {Comma, X},                                        Action::SetOperandForm, code(OperandForm::Indexed)},
    /* 17 */ {Address,    {Force, Expr, Comma, X},                           Action::SetOperandForm, code(OperandForm::IndexedWithOffset)},
    /* 18 */ {Force,      {},                                                Action::SetForcePrefix, code(ForcePrefix::None)},
    /* 19 */ {Force,      {Less},                                            Action::SetForcePrefix, code(ForcePrefix::Less)},
    /* 20 */ {Force,      {ShiftLeft},                                       Action::SetForcePrefix, code(ForcePrefix::LessLess)},
    /* 21 */ {Force,      {Greater},                                         Action::SetForcePrefix, code(ForcePrefix::Greater)},
    /* 22 */ {Force,      {ShiftRight},                                      Action::SetForcePrefix, code(ForcePrefix::GreaterGreater)},
    /* 23 */ {StructEnd,  {End},                                             Action::EndStructMode,  0},
    /* 24 */ {StructHead, {Identifier},                                      Action::StructBegin,    0},
    /* 25 */ {StructHead, {Identifier, Comma, Expr},                         Action::StructBegin,    1},
    /* 26 */ {FieldLines, {Field, Newline2},                                 Action::None,           0},
    /* 27 */ {FieldLines, {FieldLines, Field, Newline2},                     Action::None,           0},
    /* 28 */ {Field,      {},                                                Action::None,           0},
    /* 29 */ {Field,      {Db, Identifier},                                  Action::StructMember,   1},
    /* 30 */ {Field,      {Dd, Identifier},                                  Action::StructMember,   4},
    /* 31 */ {Field,      {Dw, Identifier},                                  Action::StructMember,   2},
    /* 32 */ {Field,      {Ds, Identifier, Comma, Expr},                     Action::StructMember,   3},
    /* 33 */ {Field,      {Label, Identifier},                               Action::StructMember,   0},
    /* 34 */ {Field,      {Align},                                           Action::StructAlign,    structAlignEven},
    /* 35 */ {Field,      {Align, Expr},                                     Action::StructAlign,    structAlignMultiple},
    /* 36 */ {Field,      {Ds, Expr},                                        Action::StructAlign,    structAlignSkip},
    /* 37 */ {ByteList,   {ByteItem},                                        Action::None,           0},
    /* 38 */ {ByteList,   {ByteList, Comma, ByteItem},                       Action::None,           0},
    /* 39 */ {ByteItem,   {Expr},                                            Action::None,           0},
    /* 40 */ {ByteItem,   {String},                                          Action::None,           0},
    /* 41 */ {WordList,   {Expr},                                            Action::None,           0},
    /* 42 */ {WordList,   {WordList, Comma, Expr},                           Action::None,           0},
    /* 43 */ {Expr,       {OrExpr},                                          Action::None,           0},
    /* 44 */ {Expr,       {Hi, OrExpr},                                      Action::ApplyPrefix,    code(Hi)},
    /* 45 */ {Expr,       {Lo, OrExpr},                                      Action::ApplyPrefix,    code(Lo)},
    /* 46 */ {OrExpr,     {AndExpr},                                         Action::None,           0},
    /* 47 */ {OrExpr,     {OrExpr, LogicalOr, AndExpr},                      Action::ApplyOperator,  code(LogicalOr)},
    /* 48 */ {AndExpr,    {BitorExpr},                                       Action::None,           0},
    /* 49 */ {AndExpr,    {AndExpr, LogicalAnd, BitorExpr},                  Action::ApplyOperator,  code(LogicalAnd)},
    /* 50 */ {BitorExpr,  {XorExpr},                                         Action::None,           0},
    /* 51 */ {BitorExpr,  {BitorExpr, Bar, XorExpr},                         Action::ApplyOperator,  code(Bar)},
    /* 52 */ {XorExpr,    {BitandExpr},                                      Action::None,           0},
    /* 53 */ {XorExpr,    {XorExpr, Caret, BitandExpr},                      Action::ApplyOperator,  code(Caret)},
    /* 54 */ {BitandExpr, {EqExpr},                                          Action::None,           0},
    /* 55 */ {BitandExpr, {BitandExpr, Ampersand, EqExpr},                   Action::ApplyOperator,  code(Ampersand)},
    /* 56 */ {EqExpr,     {RelExpr},                                         Action::None,           0},
    /* 57 */ {EqExpr,     {EqExpr, Equal, RelExpr},                          Action::ApplyOperator,  code(Equal)},
    /* 58 */ {EqExpr,     {EqExpr, NotEqual, RelExpr},                       Action::ApplyOperator,  code(NotEqual)},
    /* 59 */ {RelExpr,    {ShiftExpr},                                       Action::None,           0},
    /* 60 */ {RelExpr,    {RelExpr, Less, ShiftExpr},                        Action::ApplyOperator,  code(Less)},
    /* 61 */ {RelExpr,    {RelExpr, Greater, ShiftExpr},                     Action::ApplyOperator,  code(Greater)},
    /* 62 */ {RelExpr,    {RelExpr, LessEqual, ShiftExpr},                   Action::ApplyOperator,  code(LessEqual)},
    /* 63 */ {RelExpr,    {RelExpr, GreaterEqual, ShiftExpr},                Action::ApplyOperator,  code(GreaterEqual)},
    /* 64 */ {ShiftExpr,  {AddExpr},                                         Action::None,           0},
    /* 65 */ {ShiftExpr,  {ShiftExpr, ShiftLeft, AddExpr},                   Action::ApplyOperator,  code(ShiftLeft)},
    /* 66 */ {ShiftExpr,  {ShiftExpr, ShiftRight, AddExpr},                  Action::ApplyOperator,  code(ShiftRight)},
    /* 67 */ {AddExpr,    {MulExpr},                                         Action::None,           0},
    /* 68 */ {AddExpr,    {AddExpr, Plus, MulExpr},                          Action::ApplyOperator,  code(Plus)},
    /* 69 */ {AddExpr,    {AddExpr, Minus, MulExpr},                         Action::ApplyOperator,  code(Minus)},
    /* 70 */ {MulExpr,    {UnaryExpr},                                       Action::None,           0},
    /* 71 */ {MulExpr,    {MulExpr, Star, UnaryExpr},                        Action::ApplyOperator,  code(Star)},
    /* 72 */ {MulExpr,    {MulExpr, Slash, UnaryExpr},                       Action::ApplyOperator,  code(Slash)},
    /* 73 */ {MulExpr,    {MulExpr, Percent, UnaryExpr},                     Action::ApplyOperator,  code(Percent)},
    /* 74 */ {UnaryExpr,  {Primary},                                         Action::None,           0},
    /* 75 */ {UnaryExpr,  {Plus, Primary},                                   Action::None,           0},
    /* 76 */ {UnaryExpr,  {Minus, Primary},                                  Action::ApplyPrefix,    code(Minus)},
    /* 77 */ {UnaryExpr,  {Not, UnaryExpr},                                  Action::ApplyPrefix,    code(Not)},
    /* 78 */ {UnaryExpr,  {Tilde, UnaryExpr},                                Action::ApplyPrefix,    code(Tilde)},
    /* 79 */ {Primary,    {Number},                                          Action::None,           0},
    /* 80 */ {Primary,    {LeftParen, Expr, RightParen},                     Action::None,           0},
    /* 81 */ {Primary,    {String},                                          Action::StringToNumber, 0},
    /* 82 */ {Primary,    {Star},                                            Action::PushLocation,   0},
    /* 83 */ {Primary,    {Dollar},                                          Action::PushLocation,   0},
    // clang-format on
};

} // namespace grammar

/// The rules of the operand grammar, indexed by rule number.
std::span<const GrammarRule, grammarRuleCount> grammarRules();

/// The name of a grammar symbol: the token name of a terminal ("<newline>", "+") or the
/// nonterminal's name ("expr"); "?" for a code that is neither.
const char* grammarSymbolName(int symbol);

/// Marks a table entry that names no rule.
constexpr std::int16_t noRule = -1;

/// One transition of the operand parser's automaton: a shift on a terminal or a goto on a
/// nonterminal.
struct ParseTransition {
  std::int16_t symbol;
  std::uint8_t target;
};

/// A rule as the parser reduces it: the nonterminal it makes, the states it pops, and whether
/// its reduction runs an action.
struct ParseRule {
  std::int16_t lhs;
  std::uint8_t length;
  bool hasAction;
};

/// One state of the automaton: its transitions, sorted by symbol, and its reductions.
struct ParseState {
  std::uint16_t firstTransition;  ///< index of the first transition in the transition list
  std::uint8_t transitionCount;   ///< number of transitions
  std::int16_t defaultRule;       ///< rule reduced on a lookahead that is not shifted, or noRule
  std::int16_t lookaheadRule;     ///< rule reduced on the terminals below instead, or noRule
  std::uint64_t lookaheadSymbols; ///< the terminals of lookaheadRule, bit n for token code n
};

} // namespace zelk
