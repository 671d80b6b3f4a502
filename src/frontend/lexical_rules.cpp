#include "frontend/lexical_rules.h"

#include <algorithm>
#include <string_view>

namespace zelk {

namespace {

// The keywords, codes 40 to 50, stand in ascending order in the table of token names, all in
// lower case, so that a name folded to lower case compares exactly.
constexpr bool keywordsAscendInLowerCase() {
  for (int code = tokenCode(Token::Align); code <= tokenCode(Token::X); ++code) {
    if (code < tokenCode(Token::X) &&
        !(std::string_view(tokenNames[code]) < std::string_view(tokenNames[code + 1])))
      return false;
    for (const char* c = tokenNames[code]; *c != '\0'; ++c) {
      if (*c < 'a' || *c > 'z')
        return false;
    }
  }
  return true;
}
static_assert(keywordsAscendInLowerCase());

constexpr int longestKeyword() {
  int longest = 0;
  for (int code = tokenCode(Token::Align); code <= tokenCode(Token::X); ++code)
    longest = std::max(longest, static_cast<int>(std::string_view(tokenNames[code]).size()));
  return longest;
}
static_assert(longestKeyword() < 8, "a keyword is one word");

constexpr bool expressionKeywordsAreShort() {
  for (int code = tokenCode(Token::Align); code <= tokenCode(Token::X); ++code) {
    const auto length = static_cast<int>(std::string_view(tokenNames[code]).size());
    if (isExpressionKeyword(static_cast<Token>(code)) && length > longestExpressionKeyword)
      return false;
  }
  return true;
}
static_assert(expressionKeywordsAreShort());

// The keywords are found through a hash of the words of their names, with open addressing and
// linear probing.
constexpr unsigned keywordBits = 6;
constexpr int keywordSlots = 1 << keywordBits;

constexpr int keywordSlot(std::uint64_t word) {
  return static_cast<int>(word * 0xff51afd7ed558ccdULL >> (64 - keywordBits));
}

struct KeywordIndex {
  std::uint64_t word[keywordSlots]; ///< a keyword's word, or 0 where there is none
  std::int8_t code[keywordSlots];
  int longestProbe;
};

constexpr KeywordIndex makeKeywordIndex() {
  KeywordIndex index{};
  for (int code = tokenCode(Token::Align); code <= tokenCode(Token::X); ++code) {
    const std::uint64_t word = nameWord(tokenNames[code]);
    int slot = keywordSlot(word);
    int probe = 1;
    for (; index.word[slot] != 0; slot = (slot + 1) % keywordSlots)
      ++probe;
    index.word[slot] = word;
    index.code[slot] = static_cast<std::int8_t>(code);
    index.longestProbe = std::max(index.longestProbe, probe);
  }
  return index;
}

constexpr KeywordIndex keywordIndex = makeKeywordIndex();
static_assert(keywordIndex.longestProbe <= 2, "the hash spreads the keywords");

} // namespace

std::optional<Token> findKeyword(NameComparison comparison, std::uint64_t word, int length) {
  if (length > longestKeyword())
    return std::nullopt;
  word = comparedWord(comparison, word);
  for (int slot = keywordSlot(word); keywordIndex.word[slot] != 0;
       slot = (slot + 1) % keywordSlots) {
    if (keywordIndex.word[slot] == word)
      return static_cast<Token>(keywordIndex.code[slot]);
  }
  return std::nullopt;
}

} // namespace zelk
