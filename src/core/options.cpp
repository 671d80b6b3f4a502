/*
 * Orders NUL-terminated strings by their first differing byte, exactly or with ASCII capitals
 * folded to lower case.
 */
#include "core/options.h"

namespace zelk {

int compareExact(const char* a, const char* b) {
  while (*a != '\0' && *a == *b) {
    ++a;
    ++b;
  }
  // Unsigned bytes make 0x80 sort after 'z', even where char is signed.
  return static_cast<unsigned char>(*a) - static_cast<unsigned char>(*b);
}

static int foldCase(unsigned char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; }

int compareIgnoringCase(const char* a, const char* b) {
  while (*a != '\0' &&
         foldCase(static_cast<unsigned char>(*a)) == foldCase(static_cast<unsigned char>(*b))) {
    ++a;
    ++b;
  }
  return foldCase(static_cast<unsigned char>(*a)) - foldCase(static_cast<unsigned char>(*b));
}

} // namespace zelk
