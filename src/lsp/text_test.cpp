/*
 * Checks the language server's text helpers and its splitting of assembler source into fields,
 * operand pieces and macro blocks. Most tests run a table of inputs through one function and
 * compare the result with a literal, using SCOPED_TRACE to name the failing row. The two splitter
 * tests first flatten the returned spans into a string, so one comparison covers the whole result.
 * The tests share no state and can run in any order.
 */
#include "lsp/source_lines.h"
#include "lsp/text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zelk::lsp {
namespace {

TEST(LspText, ColumnsCountUtf16Units) {
  struct Case {
    const char* line;
    std::uint32_t units;
    std::size_t byte;
  };
  // In the second row, 4 units cover c, a, f and é, which take 1 + 1 + 1 + 2 = 5 bytes.
  const Case cases[] = {
      {"ldaa #1", 5, 5},
      {"caf\xc3\xa9 x", 4, 5},            // é: two bytes, one unit
      {"\xf0\x9f\x98\x80 x", 2, 4},       // an emoji: four bytes, two units
      {"\xe2\x82\xac\xe2\x82\xac", 1, 3}, // €: three bytes, one unit
      {"short", 99, 5},                   // beyond the line: its end
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(c.byte, byteColumn(c.line, c.units));
    // The way back is checked for small columns only: 99 units are cut to byte 5, from which 99
    // cannot be recovered.
    if (c.units <= 4) {
      EXPECT_EQ(c.units, unitColumn(c.line, c.byte));
    }
  }
}

TEST(LspText, FileUrisAndPaths) {
  EXPECT_EQ("/src/my prog.zlk", uriToPath("file:///src/my%20prog.zlk"));
  // The host localhost is dropped and %25 is decoded once, to a plain percent sign.
  EXPECT_EQ("/src/a%b.zlk", uriToPath("file://localhost/src/a%25b.zlk"));
  // The slash before a drive letter belongs to the URI, not to the path; pathToUri puts it back.
  EXPECT_EQ("C:/src/x.zlk", uriToPath("file:///C:/src/x.zlk"));
  // A scheme other than file yields an empty path.
  EXPECT_EQ("", uriToPath("https://example.org/x.zlk"));
  EXPECT_EQ("file:///src/my%20prog.zlk", pathToUri("/src/my prog.zlk"));
  EXPECT_EQ("file:///C:/src/x.zlk", pathToUri("C:\\src\\x.zlk"));
  // The round trip does not fix the escaped form, only that uriToPath undoes pathToUri for blanks,
  // #, % and bytes beyond ASCII.
  for (const char* path : {"/a b/c#d.zlk", "/\xc3\xa9t\xc3\xa9/x.zlk", "/x/100%.inc"})
    EXPECT_EQ(path, uriToPath(pathToUri(path)));
}

TEST(LspText, AbsolutePaths) {
  struct Case {
    const char* directory;
    const char* path;
    const char* absolute;
  };
  // An absolute path ignores the directory, a .. at the root stays there, and backslashes separate
  // like slashes.
  const Case cases[] = {
      {"/w", "lib/m.inc", "/w/lib/m.inc"},      {"/w/x", "../lib/./m.inc", "/w/lib/m.inc"},
      {"/w", "/other/m.inc", "/other/m.inc"},   {"/", "../../m.inc", "/m.inc"},
      {"C:/w", "lib\\m.inc", "C:/w/lib/m.inc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(c.absolute, absolutePath(c.directory, c.path));
  }
  EXPECT_EQ("/w/lib", directoryOf("/w/lib/m.inc"));
  EXPECT_EQ("/", directoryOf("/m.inc"));
  // A bare file name gives the current directory, not an empty string.
  EXPECT_EQ(".", directoryOf("m.inc"));
}

TEST(LspText, CommandLineWords) {
  using Words = std::vector<std::string>;
  EXPECT_EQ((Words{"-x", "-Ilib", "--motorola", "monitor.zlk"}),
            splitCommandLine("  -x -Ilib\t--motorola monitor.zlk\n"));
  EXPECT_EQ((Words{"-I", "my lib", "it's.zlk"}), splitCommandLine("-I \"my lib\" \"it's.zlk\""));
  // An escaped quote is an ordinary character, and an empty pair of quotes still makes a word.
  EXPECT_EQ((Words{"a\"b", ""}), splitCommandLine("a\\\"b ''"));
  EXPECT_EQ(Words{}, splitCommandLine("   "));
}

TEST(LspText, NamesInLines) {
  // Column 10 is the dot, which is part of the name; the span is 8 to 15, its end excluded.
  EXPECT_EQ(std::make_pair(std::size_t{8}, std::size_t{15}), nameAround("  ldaa  rx.head,x", 10));
  // Letters inside a number do not make a name; the empty span 0 to 0 means there is none.
  for (const char* number : {"  $1f", "  $ff", "  0x1f", "  12ab"})
    EXPECT_EQ(std::make_pair(std::size_t{0}, std::size_t{0}), nameAround(number, 3)) << number;
  EXPECT_EQ(std::size_t{0}, findName("la  lda  la ; la", "la", false));
  // Only whole names match, so lab is passed over; the last argument lets LA match la.
  EXPECT_EQ(std::size_t{9}, findName("lab lda  LA", "la", true));
  EXPECT_EQ(std::string_view::npos, findName("label", "lab", false));
}

// "label|mnemonic|operand|comment" of each line's fields.
std::string describe(std::string_view line, const LineRules& rules) {
  Fields fields = splitFields(line, rules);
  auto part = [&](Span span) {
    return std::string(line.substr(span.begin, span.end - span.begin));
  };
  return part(fields.label) + "|" + part(fields.mnemonic) + "|" + part(fields.operand) + "|" +
         part(fields.comment);
}

TEST(LspSourceLines, FieldsOfAStatement) {
  LineRules rules;
  // After print a semicolon starts no comment, so the rest of the line is operand.
  rules.takesWholeLine = [](std::string_view mnemonic) { return mnemonic == "print"; };
  // The copy keeps the print rule; Motorola syntax then ends an operand at a blank and takes what
  // follows as a comment.
  LineRules motorola = rules;
  motorola.motorola = true;
  // Without this rule, "back" after rts would be taken for its operand.
  motorola.takesNoOperand = [](std::string_view mnemonic) { return mnemonic == "rts"; };
  struct Case {
    const char* line;
    bool classic;
    const char* fields;
  };
  const Case cases[] = {
      {"loop: ldaa #$10 ; next", false, "loop|ldaa|#$10|; next"},
      {" db \"a;b\", 'c' ;x", false, "|db|\"a;b\", 'c'|;x"},
      {"* a comment line", false, "|||* a comment line"},
      {"count = count+1", false, "count|=|count+1|"},
      {"  print \"x\" ; kept", false, "|print|\"x\" ; kept|"},
      {"alone", false, "alone|||"},
      {"        ; only a comment", false, "|||; only a comment"},
      {" ldaa 1,x the comment field", true, "|ldaa|1,x|the comment field"},
      {" rts back to the caller", true, "|rts||back to the caller"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(c.fields, describe(c.line, c.classic ? motorola : rules));
  }
}

TEST(LspSourceLines, PiecesOfAnOperand) {
  // The operand begins at byte 6, the # sign; neither it nor the comma yields a piece.
  const std::string line = " ldaa #$1f+count%2*'A',x";
  std::string kinds;
  for (const Piece& piece : operandPieces(line, {6, line.size()})) {
    // The kind's numeric value indexes the letters, so the enumerators must stay in the order
    // name, number, string, operator.
    kinds += "NnSo"[static_cast<int>(piece.kind)];
    kinds += line.substr(piece.span.begin, piece.span.end - piece.span.begin) + " ";
  }
  EXPECT_EQ("n$1f o+ Ncount o% n2 o* S'A' Nx ", kinds);
}

TEST(LspSourceLines, MacroBlocksWithTheirParameters) {
  const std::string text = "m1 macro a, b\n lda a\n endm\n nop\nm2 MACRO\n ENDM\n";
  // The last argument makes directives match in either case, so MACRO and ENDM count too.
  std::vector<MacroBlock> blocks = macroBlocks(text, LineRules{}, true);
  ASSERT_EQ(2u, blocks.size());
  EXPECT_EQ("m1", blocks[0].name);
  EXPECT_EQ((std::vector<std::string>{"a", "b"}), blocks[0].parameters);
  EXPECT_EQ(0u, blocks[0].firstLine);
  // Lines count from 0, and a block includes both its macro and its endm line.
  EXPECT_EQ(2u, blocks[0].lastLine);
  EXPECT_EQ(4u, blocks[1].firstLine);
  EXPECT_EQ(5u, blocks[1].lastLine);
  EXPECT_TRUE(macroBlocks(text, LineRules{}, false).size() == 1) << "MACRO is no directive";
}

} // namespace
} // namespace zelk::lsp
