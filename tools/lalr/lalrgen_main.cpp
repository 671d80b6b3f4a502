// lalrgen: writes the operand parser's tables, generated from the grammar, to the file named
// on the command line (src/frontend/parse_tables.inc in the source tree).

#include "lalr/operand_tables.h"

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: lalrgen output-file\n");
    return 1;
  }
  const zelk::OperandTables generated = zelk::generateOperandTables();
  if (!generated.errors.empty()) {
    for (const std::string& error : generated.errors)
      std::fprintf(stderr, "lalrgen: %s\n", error.c_str());
    return 1;
  }
  std::FILE* file = std::fopen(argv[1], "wb");
  if (file == nullptr) {
    std::fprintf(stderr, "lalrgen: cannot create %s\n", argv[1]);
    return 1;
  }
  const bool written =
      std::fwrite(generated.text.data(), 1, generated.text.size(), file) == generated.text.size();
  if (std::fclose(file) != 0 || !written) {
    std::fprintf(stderr, "lalrgen: cannot write %s\n", argv[1]);
    return 1;
  }
  std::printf("lalrgen: %zu states written to %s\n", generated.tables.states.size(), argv[1]);
  return 0;
}
