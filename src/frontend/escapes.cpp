/*
 * Rewrites backslash escapes in a string within its own storage: decodeEscapes walks the text and
 * hands the position after each backslash to decodeOne, which stores one character and returns
 * where reading resumes.
 */
#include "frontend/escapes.h"

#include "image/hex_pairs.h"

namespace zelk {

static std::size_t decodeOne(const std::string& text, std::size_t at, char& out) {
  char c = text[at];
  switch (c) {
  case 'a':
    out = 7;
    return at + 1;
  case 'b':
    out = 8;
    return at + 1;
  case 'e':
    out = 27;
    return at + 1;
  case 'f':
    out = 12;
    return at + 1;
  case 'n':
    out = 10;
    return at + 1;
  case 'r':
    out = 13;
    return at + 1;
  case 't':
    out = 9;
    return at + 1;
  case 'v':
    out = 11;
    return at + 1;
  default:
    break;
  }
  if (c == 'x') {
    int value = 0;
    ++at;
    // With no hexadecimal digit after the x, the value stays 0.
    for (int digits = 0; digits < 2 && at < text.size() && hexDigitValue(text[at]) >= 0; ++digits)
      value = value * 16 + hexDigitValue(text[at++]);
    out = static_cast<char>(value);
    return at;
  }
  if (c >= '0' && c <= '9') {
    int value = 0;
    for (int digits = 0; digits < 3 && at < text.size() && text[at] >= '0' && text[at] <= '9';
         ++digits)
      value = value * 10 + (text[at++] - '0');
    // Three decimal digits can reach 999, so the value wraps: 300 becomes 44, a comma.
    out = static_cast<char>(value % 256);
    return at;
  }
  out = c;
  return at + 1;
}

void decodeEscapes(std::string& text) {
  std::size_t read = 0;
  std::size_t write = 0;
  while (read < text.size()) {
    char c = text[read++];
    if (c != '\\') {
      text[write++] = c;
      continue;
    }
    // A backslash at the very end of the text stands for nothing.
    if (read == text.size())
      break;
    // The write slot is at or before the backslash, so storing the result never overwrites unread
    // text.
    read = decodeOne(text, read, text[write++]);
  }
  text.resize(write);
}

} // namespace zelk
