#pragma once

#include "core/names.h"
#include "core/warnings.h"
#include "isa/instruction_set.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zelk {

/// The formats of the object file; the numbers are those of -s0 to -s2, and index the tables of
/// default extensions and format names.
enum class ObjectFormat : std::uint8_t { Binary = 0, SRecords = 1, IntelHex = 2 };

/// The number of object formats.
constexpr int objectFormatCount = 3;

/// The form of the console's error messages: the assembler's own two lines on standard output,
/// or file:line:column lines as GNU tools write them, on standard error (--diagnostics=gnu).
enum class DiagnosticsForm : std::uint8_t { Classic, Gnu };

/// When the GNU form is coloured (--color).
enum class ColorChoice : std::uint8_t { Auto, Always, Never };

/// The languages of the sources: ZELK's own, and the layouts of other assemblers' sources.
enum class DialectName : std::uint8_t { Zelk, Motorola, Asl, Crasm };

/// The language the sources are written in, as named rules: each place where a dialect reads a
/// source differently asks one of them. ZELK's own language has every rule off; each dialect
/// is one record below, chosen whole by --motorola or --dialect=NAME. --long-jumps alone sets
/// keepsJumpsLong.
struct Dialect {
  DialectName name = DialectName::Zelk;
  /// jmp and jsr keep their long form; bra and bsr never grow into them.
  bool keepsJumpsLong = false;
  /// A ">" prefix forces the extended form and "<" the direct form, known value or not.
  bool prefixesForceForm = false;
  /// Every name in column 1 is a label, whatever its spelling, keywords included.
  bool columnOneNamesAreLabels = false;
  /// hi and lo are names unless written as a prefix before "(", and x is the index register
  /// only after a comma.
  bool keywordsByPlace = false;
  /// x alone as an operand is the index register without offset ("jmp x" is "jmp 0,x"); a, b
  /// and x name registers, so no label may be spelt so.
  bool registerNames = false;
  /// Blanks after a complete operand, or after a mnemonic that takes none, begin a comment.
  bool hasCommentField = false;
  /// Blanks inside parentheses belong to the operand, even where a comment field could begin.
  bool blanksInParentheses = false;
  /// 'c is the character constant of c, its closing quote optional.
  bool hasQuoteConstants = false;
  /// "*=" and "* =" set the origin.
  bool hasStarOrigin = false;
  /// The directives of the classic layout (cpu, ifdef, rorg, nam, fcc /text/ ...) and the
  /// dotted aliases.
  bool hasClassicDirectives = false;
  /// The directives a source for the asl assembler adds to the classic ones (newpage, listing).
  bool hasAslDirectives = false;
  /// rmb and ds reserve space in every segment without writing to it.
  bool reservesWithoutWriting = false;
  /// "lda a", "psh b", "asl a": the accumulator may be written as an operand of its own.
  bool hasAccumulatorOperands = false;
  /// Macro names are matched without regard to case, a macro takes the place of a mnemonic or
  /// directive of its name, and a label may stand on an invocation line.
  bool hasClassicMacros = false;
  /// "name equ value" is ZELK's constant equate, which no macro can replace, so that the
  /// statement loop may read the equ at once.
  bool fixedEquates = true;
  /// "!>" shifts right and "!." is bitwise and, as ">>" and "&".
  bool hasBangOperators = false;
  /// "$" continues a name (FREQ1$, C$AMP); it still starts a number or stands for the location.
  bool dollarInNames = false;
  /// MomPass is a name whose value is the number of the current pass.
  bool hasPassSymbol = false;
  /// The directives of sources written for crasm (asc, ds count,fill, code, dummy, endc, ...),
  /// found before ZELK's own.
  bool hasCrasmDirectives = false;
  /// Each two-operand operator binds at a level of its own, the shifts tightest: >>, <<, ^, &,
  /// |, /, *, -, +, from the tightest down; ZELK's comparisons and logical operators compare and
  /// join whole expressions of these.
  bool operatorsOwnLevels = false;
  /// Numbers may end in a radix letter: H hexadecimal (0FC84H), Q octal, B binary.
  bool suffixedNumbers = false;
  /// Names are matched without regard to case, as if written in lower case.
  bool namesIgnoreCase = false;
  /// A mnemonic, directive or macro in column 1 is one, not a label; a name that is none of
  /// them, with more on its line, is a label wherever it begins.
  bool labelsByName = false;
  /// In a string a backslash keeps the quote after it ("a\"b"), as its escapes do.
  bool escapedQuotes = false;
  /// A name that begins with "." is local: to the macro expansion it is in, or else to the
  /// section that the last code or dummy began.
  bool hasSectionLocals = false;
};

/// The classic Motorola layout (--motorola, --dialect=motorola).
inline constexpr Dialect motorolaDialect = {
    .name = DialectName::Motorola,
    .keepsJumpsLong = true,
    .prefixesForceForm = true,
    .columnOneNamesAreLabels = true,
    .keywordsByPlace = true,
    .registerNames = true,
    .hasCommentField = true,
    .blanksInParentheses = true,
    .hasQuoteConstants = true,
    .hasStarOrigin = true,
    .hasClassicDirectives = true,
    .hasAslDirectives = false,
    .reservesWithoutWriting = true,
    .hasAccumulatorOperands = true,
    .hasClassicMacros = true,
    .fixedEquates = false,
    .hasBangOperators = true,
    .dollarInNames = true,
    .hasPassSymbol = false,
};

/// Sources written for the asl assembler (--dialect=asl): the classic layout, newpage,
/// listing on and off, and MomPass.
inline constexpr Dialect aslDialect = [] {
  Dialect dialect = motorolaDialect;
  dialect.name = DialectName::Asl;
  dialect.hasAslDirectives = true;
  dialect.hasPassSymbol = true;
  return dialect;
}();

/// The settings of one run, filled from the command line (some changed later by directives).
struct AssemblyOptions {
  bool verbose = false;            ///< -v: progress and summary messages
  bool quiet = false;              ///< -q: no sign-on line, no reader progress
  bool showCycles = false;         ///< -c: cycle column in the listing
  int textColumn = 25;             ///< listing prefix width plus one (30 with -c)
  int pageLength = 65;             ///< -h: lines per page with the header; 0 = no paging
  int pageWidth = 79;              ///< -w: listing line width, 60 to 200
  std::int16_t passOneListing = 0; ///< -p count: listing level of pass 1
  std::int16_t passTwoListing = 0; ///< -l count: listing level of pass 2
  bool listSymbols = false;        ///< -t: symbol table after pass 1
  bool memoryMap = false;          ///< -u: memory usage map after pass 2
  bool debugInfo = false;          ///< -g: write the debug information file
  bool listMacros = false;         ///< -m: list macro expansion lines
  std::int16_t optimizeState = 0;  ///< 0 on; 1 off for the run (-n); -1 off until `opt`
  std::int16_t cpuExtensions = -2; ///< -2 not given; 0 plain 6800; else 6801/6803
  std::optional<Processor> cpu;    ///< --cpu: the processor it names, ahead of -x
  ObjectFormat objectFormat = ObjectFormat::Binary; ///< -s: binary, S-records or Intel hex
  std::uint8_t fillValue = 0xff;                    ///< value of never-written image bytes (-z: 0)
  std::string includePath = ";"; ///< ';'-separated directory prefixes, first one empty
  std::string sourceName;        ///< the source file (found, then lower-cased)
  std::string sourcePath;        ///< the source file as found, opened in each pass
  std::string listingName;       ///< -l<name>; "-" is standard output
  std::string objectName;        ///< -o<name>; "nul" in any case writes none
  std::string debugName;         ///< derived from objectName with -g
  /// The comparison of mnemonics and keywords: exact, or ignoring case with -i.
  NameComparison opcodeCompare = NameComparison::Exact;
  DiagnosticsForm diagnostics = DiagnosticsForm::Classic; ///< --diagnostics
  ColorChoice color = ColorChoice::Auto;                  ///< --color
  std::uint32_t maxErrors = 0; ///< --max-errors: the run stops at this many errors; 0 never
  std::string depsName;        ///< --deps: the make dependency file, or none
  std::vector<std::string> depsTargets; ///< --deps-target: the rule's targets, else the outputs
  Dialect dialect;                      ///< --motorola, --dialect, --long-jumps
  WarningSettings warnings;             ///< -W, --warnings
  /// --extensions: local labels, repeat blocks, the further conditionals and directives.
  bool extensions = false;
};

/// Sources written for crasm (--dialect=crasm): its directives, numbers, names, labels and
/// operator levels.
inline constexpr Dialect crasmDialect = {
    .name = DialectName::Crasm,
    .keepsJumpsLong = true,
    .keywordsByPlace = true,
    .hasStarOrigin = true,
    .fixedEquates = false,
    .hasCrasmDirectives = true,
    .operatorsOwnLevels = true,
    .suffixedNumbers = true,
    .namesIgnoreCase = true,
    .labelsByName = true,
    .escapedQuotes = true,
    .hasSectionLocals = true,
};

// The statement loop's reader of "name equ" is not taken where macros are classic, and so
// needs not ask whether the name is a register's.
static_assert(!motorolaDialect.registerNames || motorolaDialect.hasClassicMacros);
static_assert(!aslDialect.registerNames || aslDialect.hasClassicMacros);

} // namespace zelk
