#include "frontend/lexer.h"

#include "driver/assembler.h"

namespace zelk {

Token nextToken(Assembler& as, bool labelField) {
  (void)as;
  (void)labelField;
  return Token::EndOfInput;
}

} // namespace zelk
