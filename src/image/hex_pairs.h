#pragma once

namespace zelk {

/// The two hexadecimal digits of every byte, high digit first, so that a byte is written as one
/// copy of two characters.
struct HexPairs {
  char digits[512];
};

constexpr HexPairs makeHexPairs(const char (&alphabet)[17]) {
  HexPairs pairs{};
  for (int byte = 0; byte < 256; ++byte) {
    pairs.digits[2 * byte] = alphabet[byte >> 4];
    pairs.digits[2 * byte + 1] = alphabet[byte & 0xf];
  }
  return pairs;
}

/// Upper case, as the object record formats write them.
inline constexpr HexPairs upperHexPairs = makeHexPairs("0123456789ABCDEF");
/// Lower case, as the listing shows bytes and addresses.
inline constexpr HexPairs lowerHexPairs = makeHexPairs("0123456789abcdef");

/// The value of a hexadecimal digit of either case, or -1 for any other character.
constexpr int hexDigitValue(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

} // namespace zelk
