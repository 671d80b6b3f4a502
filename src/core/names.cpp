/*
 * Compares two names byte by byte, folding only ASCII capitals, whatever the locale.
 */
#include "core/names.h"

namespace zelk {

static int foldCase(unsigned char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; }

bool namesMatch(NameComparison comparison, const char* a, const char* b) {
  const bool fold = comparison == NameComparison::IgnoringCase;
  auto key = [fold](const char* c) {
    const auto byte = static_cast<unsigned char>(*c);
    return fold ? foldCase(byte) : byte;
  };
  // Testing the end of a is enough: a shorter b differs at its NUL.
  while (*a != '\0' && key(a) == key(b)) {
    ++a;
    ++b;
  }
  return key(a) == key(b);
}

} // namespace zelk
