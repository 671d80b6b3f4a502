/*
 * Checks decodeEscapes against a table of inputs, including digit limits, a wrapped value and a
 * trailing backslash.
 */
#include "frontend/escapes.h"

#include <gtest/gtest.h>

namespace zelk {
namespace {

TEST(Escapes, DecodeEverySequence) {
  struct Case {
    const char* text;
    // A std::string, since some results hold NUL bytes that would end a C string early.
    std::string decoded;
  };
  const Case cases[] = {
      {"plain", "plain"},
      {"\\a\\b\\e\\f\\n\\r\\t\\v", "\a\b\x1b\f\n\r\t\v"},
      {"\\x41\\x4", "A\x04"},
      {"\\x4g", "\x04g"},
      {"\\x", std::string(1, '\0')},
      {"\\xZ", std::string("\0Z", 2)},
      {"\\x414", "A4"},
      {"\\65\\012", "A\x0c"},
      {"\\1234", "{4"},
      {"\\300", ","},
      {"\\0", std::string(1, '\0')},
      {"a\\", "a"},
      {"\\\\\\'\\\"\\N", "\\'\"N"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Decoding works in place, so it needs a modifiable copy.
    std::string text = c.text;
    decodeEscapes(text);
    EXPECT_EQ(c.decoded, text);
  }
}

} // namespace
} // namespace zelk
