#include "frontend/bit_operand.h"

#include "core/assembler.h"
#include "core/diagnostics.h"
#include "frontend/lexer.h"
#include "frontend/parser.h"

namespace zelk {

namespace {

// The tokens of the mask: the lexer's, until the comma after it (outside parentheses), which
// the parser sees as the line's end. The lexer stays on the line, just after the comma.
class MaskHooks final : public ParserHooks {
public:
  Token next(Assembler& as) override {
    if (lineEnds_ > 0) {
      --lineEnds_;
      return as.lexer.newlineToken();
    }
    const Token token = as.options.dialect.hasCommentField ? nextClassicOperandToken(as, depth_ > 0)
                                                           : nextToken(as, false);
    if (token == Token::LeftParen)
      ++depth_;
    if (token == Token::RightParen)
      --depth_;
    if (token != Token::Comma || depth_ > 0)
      return token;
    // The comma ends the mask; its line end is delivered twice, as every line end is.
    commaRead_ = true;
    lineEnds_ = 1;
    return as.lexer.newlineToken();
  }

  bool commaRead() const { return commaRead_; }

private:
  int depth_ = 0;
  int lineEnds_ = 0;
  bool commaRead_ = false;
};

} // namespace

bool parseBitOperand(Assembler& as) {
  MaskHooks mask;
  as.lexer.expectOperand(Token::KindImmOrAddr);
  if (parseOperandWith(as, mask) != ErrorCode::None)
    return false;
  if (!mask.commaRead() || as.operand.operandForm != OperandForm::Immediate) {
    reportError(as, ErrorCode::SyntaxError);
    return false;
  }
  as.lexer.expectOperand(Token::KindAddress);
  return parseOperand(as);
}

} // namespace zelk
