#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zelk::lsp {

/// Where each line of a text begins, so that a line is found at once.
class LineIndex {
public:
  explicit LineIndex(std::string_view text);
  /// The number of lines; a text ending in a line feed has an empty last line.
  std::size_t lineCount() const { return starts_.size(); }
  /// Line number (0-based) of text without its line feed (and carriage return).
  std::string_view line(std::string_view text, std::size_t number) const;
  /// The offset in text where line number begins (the text's size beyond the last line).
  std::size_t lineStart(std::size_t number) const;

private:
  std::vector<std::size_t> starts_;
};

/// The byte offset in line of a column counted in UTF-16 code units (the protocol's columns);
/// the line's size beyond its end.
std::size_t byteColumn(std::string_view line, std::uint32_t units);
/// The column in UTF-16 code units of a byte offset in line.
std::uint32_t unitColumn(std::string_view line, std::size_t bytes);

/// The byte offset in line of its character number characters (0-based), counted as the
/// assembler counts a line's columns: a UTF-8 sequence is one character.
std::size_t byteOfCharacter(std::string_view line, std::size_t characters);

/// Whether c may stand in a name (letters, digits, '.', '?', '_').
bool isNameCharacter(char c);
/// Whether c may begin a name.
bool isNameStart(char c);
/// Whether text is a name a source may define.
bool isName(std::string_view text);
/// The bounds [begin, end) of the name around byte offset at of line; empty when none.
std::pair<std::size_t, std::size_t> nameAround(std::string_view line, std::size_t at);
/// The byte offset of the first occurrence of name in line as a whole name, or npos; the
/// comparison ignores case when foldCase is set.
std::size_t findName(std::string_view line, std::string_view name, bool foldCase);

/// The path of a file: URI (percent escapes decoded); empty when the URI is no file: URI.
std::string uriToPath(std::string_view uri);
/// The file: URI of an absolute path.
std::string pathToUri(std::string_view path);
/// The directory part of a path (without its last separator); "." when there is none.
std::string directoryOf(std::string_view path);
/// Whether path is absolute (a POSIX root, or a drive or UNC name on Windows).
bool isAbsolutePath(std::string_view path);
/// path made absolute against directory, with "." and ".." components resolved.
std::string absolutePath(std::string_view directory, std::string_view path);

/// Splits one command line into words: blanks separate them, double or single quotes keep
/// blanks in a word, and a backslash before a quote keeps the quote.
std::vector<std::string> splitCommandLine(std::string_view line);

} // namespace zelk::lsp
