#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace zelk {

/// How mnemonics, keywords and macro parameter names are compared: exactly, or with -i after
/// folding 'A'..'Z' to lower case.
enum class NameComparison : std::uint8_t { Exact, IgnoringCase };

/// Whether two NUL-terminated names are the same under comparison.
bool namesMatch(NameComparison comparison, const char* a, const char* b);

// A name of up to eight characters is compared as one 64-bit word, character i at bits 8i and
// zero above its end: the lexer keeps the first word of every identifier, the instruction table
// and the keywords are found by the word of their names, and the symbol table keeps short names
// in its records as words.

/// The word of the first count bytes (0 to 8) of word: the bytes above them cleared.
constexpr std::uint64_t nameWordPrefix(std::uint64_t word, std::size_t count) {
  return count >= 8 ? word : word & ((std::uint64_t{1} << (8 * count)) - 1);
}

/// The word of the first eight characters of name.
constexpr std::uint64_t nameWord(std::string_view name) {
  std::uint64_t word = 0;
  for (std::size_t i = 0; i < name.size() && i < 8; ++i)
    word |= std::uint64_t{static_cast<unsigned char>(name[i])} << (8 * i);
  return word;
}

/// The word of the count bytes (1 to 8) at bytes; no byte after them is read.
inline std::uint64_t loadNameWord(const char* bytes, std::size_t count) {
  if constexpr (std::endian::native == std::endian::little) {
    const auto load32 = [](const char* at) {
      std::uint32_t word;
      std::memcpy(&word, at, sizeof word);
      return word;
    };
    if (count == 8) {
      std::uint64_t word;
      std::memcpy(&word, bytes, sizeof word);
      return word;
    }
    // Two loads that may overlap, or three bytes of which some are the same.
    if (count >= 4)
      return load32(bytes) | std::uint64_t{load32(bytes + count - 4)} << (8 * (count - 4));
    const auto byte = [bytes](std::size_t at) {
      return std::uint64_t{static_cast<unsigned char>(bytes[at])} << (8 * at);
    };
    return byte(0) | byte(count / 2) | byte(count - 1);
  } else {
    return nameWord(std::string_view(bytes, count));
  }
}

/// The word of the first length characters of a name at bytes, where at least eight bytes can
/// be read: the whole word is loaded at once and the bytes after the name are cleared.
inline std::uint64_t nameWordWithin(const char* bytes, std::size_t length) {
  if constexpr (std::endian::native == std::endian::little) {
    std::uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    return nameWordPrefix(word, length);
  } else {
    return nameWord(std::string_view(bytes, length < 8 ? length : 8));
  }
}

/// Stores the eight bytes of word at bytes, as loadNameWord reads them.
inline void storeNameWord(char* bytes, std::uint64_t word) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(bytes, &word, sizeof word);
  } else {
    for (std::size_t i = 0; i < sizeof word; ++i)
      bytes[i] = static_cast<char>(word >> (8 * i));
  }
}

/// The word with 'A'..'Z' folded to lower case, as namesMatch folds them when ignoring case: a
/// byte of 0x41 to 0x5a gains the bit 0x20.
constexpr std::uint64_t foldCaseWord(std::uint64_t word) {
  constexpr std::uint64_t low7 = 0x7f7f7f7f7f7f7f7fULL;
  constexpr std::uint64_t high = 0x8080808080808080ULL;
  const std::uint64_t atLeastA = (word & low7) + 0x3f3f3f3f3f3f3f3fULL;
  const std::uint64_t aboveZ = (word & low7) + 0x2525252525252525ULL;
  const std::uint64_t upper = atLeastA & ~aboveZ & ~word & high;
  return word | upper >> 2;
}

/// The word as comparison compares it: folded to lower case when ignoring case.
constexpr std::uint64_t comparedWord(NameComparison comparison, std::uint64_t word) {
  return comparison == NameComparison::IgnoringCase ? foldCaseWord(word) : word;
}

static_assert(foldCaseWord(nameWord("LdAa@[`z")) == nameWord("ldaa@[`z"));
static_assert(nameWordPrefix(nameWord("abcdefgh"), 3) == nameWord("abc"));

} // namespace zelk
