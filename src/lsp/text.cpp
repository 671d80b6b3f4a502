/*
 * Text helpers for finding lines, converting columns, recognising names, translating between paths
 * and file URIs, and splitting command lines. The free functions depend on their arguments alone.
 * LineIndex stores offsets but not the text, so its line method must be given the same text that
 * the index was built from. The column functions work within a single line, such as the one
 * LineIndex::line returns, and convert between bytes and either UTF-16 units or characters.
 */
#include "lsp/text.h"

#include "image/hex_pairs.h"

#include <cctype>

namespace zelk::lsp {

LineIndex::LineIndex(std::string_view text) {
  // The first line exists even in an empty text, so starts_ is never empty and back() is valid.
  // "a\nb\n" gives the starts 0, 2 and 4, the last for an empty line.
  starts_.push_back(0);
  for (std::size_t at = 0; at < text.size(); ++at)
    if (text[at] == '\n')
      starts_.push_back(at + 1);
}

std::size_t LineIndex::lineStart(std::size_t number) const {
  return number < starts_.size() ? starts_[number] : starts_.back();
}

std::string_view LineIndex::line(std::string_view text, std::size_t number) const {
  if (number >= starts_.size())
    return {};
  std::size_t begin = starts_[number];
  // The next line's start less one is the position of the line feed; the last line has none and
  // runs to the end of the text.
  std::size_t end = number + 1 < starts_.size() ? starts_[number + 1] - 1 : text.size();
  if (end > begin && text[end - 1] == '\r')
    --end;
  return text.substr(begin, end - begin);
}

// The bytes of the UTF-8 sequence that begins with lead (1 for a stray byte) and the UTF-16
// units of its character.
static std::pair<std::size_t, std::uint32_t> characterSize(unsigned char lead) {
  // Continuation bytes also land here, so malformed text still moves a scan on by at least one
  // byte.
  if (lead < 0xc0)
    return {1, 1};
  if (lead < 0xe0)
    return {2, 1};
  if (lead < 0xf0)
    return {3, 1};
  // Characters of four bytes lie above U+FFFF and take a surrogate pair in UTF-16, hence two
  // units.
  return {4, 2};
}

std::size_t byteColumn(std::string_view line, std::uint32_t units) {
  std::size_t at = 0;
  std::uint32_t counted = 0;
  // Steps go by whole characters, so a column between the two halves of a surrogate pair gives the
  // offset after that character.
  while (at < line.size() && counted < units) {
    auto [bytes, width] = characterSize(static_cast<unsigned char>(line[at]));
    at += bytes;
    counted += width;
  }
  // A sequence cut off by the line's end can carry at past it, so the result is limited to the
  // size.
  return at < line.size() ? at : line.size();
}

std::uint32_t unitColumn(std::string_view line, std::size_t bytes) {
  std::size_t at = 0;
  std::uint32_t counted = 0;
  while (at < line.size() && at < bytes) {
    auto [size, width] = characterSize(static_cast<unsigned char>(line[at]));
    at += size;
    counted += width;
  }
  // Offsets beyond the end count one unit per byte: offset 8 in an ASCII line of 5 bytes gives
  // column 5 + 3 = 8.
  return counted + static_cast<std::uint32_t>(bytes > line.size() ? bytes - line.size() : 0);
}

std::size_t byteOfCharacter(std::string_view line, std::size_t characters) {
  std::size_t counted = 0;
  for (std::size_t at = 0; at < line.size(); ++at) {
    // Bytes of the form 10xxxxxx continue a character and are not counted. In "aéb" character 2 is
    // the b, at byte 3, since é takes two bytes.
    if ((static_cast<unsigned char>(line[at]) & 0xc0) == 0x80)
      continue;
    // Returning on equality keeps counted from exceeding characters, so the subtraction after the
    // loop cannot wrap.
    if (counted == characters)
      return at;
    ++counted;
  }
  // Past the line's end the columns go on a byte each.
  return line.size() + (characters - counted);
}

bool isNameStart(char c) {
  return std::isalpha(static_cast<unsigned char>(c)) || c == '.' || c == '?' || c == '_';
}

bool isNameCharacter(char c) {
  return isNameStart(c) || std::isdigit(static_cast<unsigned char>(c));
}

bool isName(std::string_view text) {
  if (text.empty() || !isNameStart(text[0]))
    return false;
  for (char c : text)
    if (!isNameCharacter(c))
      return false;
  return true;
}

std::pair<std::size_t, std::size_t> nameAround(std::string_view line, std::size_t at) {
  // An offset equal to the size is allowed, so a cursor just behind the last letter still finds
  // its word: offset 3 in "lda" gives {0, 3}.
  if (at > line.size())
    return {0, 0};
  std::size_t begin = at;
  while (begin > 0 && isNameCharacter(line[begin - 1]))
    --begin;
  std::size_t end = at;
  while (end < line.size() && isNameCharacter(line[end]))
    ++end;
  // A word that begins with a digit, or follows a $, is a number (10, 0x1f, $ff).
  if (begin == end || !isNameStart(line[begin]) || (begin > 0 && line[begin - 1] == '$'))
    return {0, 0};
  return {begin, end};
}

static bool sameText(std::string_view a, std::string_view b, bool foldCase) {
  if (a.size() != b.size())
    return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i];
    char y = b[i];
    if (foldCase) {
      x = static_cast<char>(std::tolower(static_cast<unsigned char>(x)));
      y = static_cast<char>(std::tolower(static_cast<unsigned char>(y)));
    }
    if (x != y)
      return false;
  }
  return true;
}

std::size_t findName(std::string_view line, std::string_view name, bool foldCase) {
  if (name.empty())
    return std::string_view::npos;
  // Adding on the left avoids a subtraction that would wrap when name is longer than line.
  for (std::size_t at = 0; at + name.size() <= line.size(); ++at) {
    // A match must not touch other name characters on either side: "x" in "max x" is found at 4,
    // not at 2.
    if (at > 0 && isNameCharacter(line[at - 1]))
      continue;
    std::size_t end = at + name.size();
    if (end < line.size() && isNameCharacter(line[end]))
      continue;
    if (sameText(line.substr(at, name.size()), name, foldCase))
      return at;
  }
  return std::string_view::npos;
}

std::string uriToPath(std::string_view uri) {
  constexpr std::string_view scheme = "file://";
  if (uri.substr(0, scheme.size()) != scheme)
    return {};
  std::string_view rest = uri.substr(scheme.size());
  // The authority: empty or localhost for a local file.
  std::size_t slash = rest.find('/');
  if (slash == std::string_view::npos)
    return {};
  rest = rest.substr(slash);
  std::string path;
  for (std::size_t at = 0; at < rest.size(); ++at) {
    // An escape is decoded only when both digits are present and valid; otherwise the '%' is kept
    // as it stands. "%20" becomes 2 * 16 + 0 = 32, a blank.
    if (rest[at] == '%' && at + 2 < rest.size() + 0 && hexDigitValue(rest[at + 1]) >= 0 &&
        hexDigitValue(rest[at + 2]) >= 0) {
      path += static_cast<char>(hexDigitValue(rest[at + 1]) * 16 + hexDigitValue(rest[at + 2]));
      at += 2;
      continue;
    }
    path += rest[at];
  }
  // file:///C:/dir names a Windows drive.
  if (path.size() >= 3 && path[0] == '/' && std::isalpha(static_cast<unsigned char>(path[1])) &&
      path[2] == ':')
    path.erase(0, 1);
  return path;
}

std::string pathToUri(std::string_view path) {
  std::string uri = "file://";
  if (!path.empty() && path[0] != '/')
    uri += '/';
  constexpr char hex[] = "0123456789ABCDEF";
  for (char c : path) {
    auto byte = static_cast<unsigned char>(c);
    if (c == '\\')
      byte = '/';
    if (std::isalnum(byte) ||
        std::string_view("/-._~:").find(static_cast<char>(byte)) != std::string_view::npos) {
      uri += static_cast<char>(byte);
      continue;
    }
    uri += '%';
    // The high four bits come first, so a blank (0x20) is written as %20. A character of several
    // UTF-8 bytes gets one escape for each byte.
    uri += hex[byte >> 4];
    uri += hex[byte & 15];
  }
  return uri;
}

static bool isSeparator(char c) { return c == '/' || c == '\\'; }

std::string directoryOf(std::string_view path) {
  std::size_t at = path.size();
  while (at > 0 && !isSeparator(path[at - 1]))
    --at;
  if (at == 0)
    return ".";
  // The root keeps its separator, as dropping it would leave an empty path: "/a.s" gives "/",
  // while "src/a.s" gives "src".
  if (at == 1)
    return std::string(path.substr(0, 1));
  return std::string(path.substr(0, at - 1));
}

bool isAbsolutePath(std::string_view path) {
  if (!path.empty() && isSeparator(path[0]))
    return true;
  // A drive without a separator after the colon, as in "C:a.s", does not count as absolute.
  return path.size() >= 3 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' &&
         isSeparator(path[2]);
}

std::string absolutePath(std::string_view directory, std::string_view path) {
  std::string joined =
      isAbsolutePath(path) ? std::string(path) : std::string(directory) + "/" + std::string(path);
  // The root (a drive name on Windows) stays; the components after it are resolved.
  std::size_t rootLength = isSeparator(joined[0]) ? 1 : joined.size() >= 3 ? 3 : 0;
  // Without a leading separator the first three characters are taken as the drive root unchecked,
  // so directory must be absolute whenever path is not.
  std::string result = joined.substr(0, rootLength);
  for (char& c : result)
    if (c == '\\')
      c = '/';
  std::vector<std::string> parts;
  std::string part;
  // Empty components and "." vanish, and ".." at the root has no effect. "../a.s" against
  // "/src/lib" gives "/src/a.s".
  auto finishPart = [&] {
    if (part == "..") {
      if (!parts.empty())
        parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    part.clear();
  };
  for (std::size_t at = rootLength; at < joined.size(); ++at) {
    if (isSeparator(joined[at]))
      finishPart();
    else
      part += joined[at];
  }
  // No separator follows the last component, so it has to be finished here or it would be lost.
  finishPart();
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0)
      result += '/';
    result += parts[i];
  }
  return result;
}

std::vector<std::string> splitCommandLine(std::string_view line) {
  std::vector<std::string> words;
  std::string word;
  // Kept apart from word being empty, so that a pair of quotes with nothing between them still
  // yields an empty word.
  bool inWord = false;
  char quote = 0;
  for (std::size_t at = 0; at < line.size(); ++at) {
    char c = line[at];
    if (quote != 0) {
      // Within quotes a backslash escapes just the quote that is open; before anything else it is
      // an ordinary character, which keeps the separators in "C:\my dir\a.s".
      if (c == '\\' && at + 1 < line.size() && line[at + 1] == quote)
        word += line[++at];
      else if (c == quote)
        quote = 0;
      else
        word += c;
      continue;
    }
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      if (inWord)
        words.push_back(word);
      word.clear();
      inWord = false;
      continue;
    }
    inWord = true;
    // A quote does not start a new word, so -I"my dir" is the single word -Imy dir.
    if (c == '"' || c == '\'')
      quote = c;
    else if (c == '\\' && at + 1 < line.size() && (line[at + 1] == '"' || line[at + 1] == '\''))
      word += line[++at];
    else
      word += c;
  }
  // The last word has no blank after it to end it; an unclosed quote also ends here, with the rest
  // of the line in its word.
  if (inWord)
    words.push_back(word);
  return words;
}

} // namespace zelk::lsp
