/*
 * Evaluates a debugger expression in one pass over its text, without building a tree: each parsing
 * method returns the value of the part it has read. whole() starts binary() at the lowest operator
 * level; binary() gets its operands from unary(), which applies prefix operators and memory reads,
 * and primary() reads numbers, names and parentheses, which lead back to binary(). They all
 * advance the shared position at_. An empty optional passes up through the callers and ends the
 * parse, with the reason in the fault string.
 */
#include "sim/expression.h"

#include "sim/sim_options.h"

#include <cctype>

namespace zelk {

namespace {

// A binary operator: its text and its level (a higher level binds tighter).
struct BinaryOperator {
  std::string_view text;
  int level;
};

// Two-character operators first, so that "<=" is not read as "<".
constexpr BinaryOperator binaryOperators[] = {
    {"||", 1}, {"&&", 2}, {"==", 6}, {"!=", 6}, {"<=", 7}, {">=", 7},
    {"<<", 8}, {">>", 8}, {"|", 3},  {"^", 4},  {"&", 5},  {"<", 7},
    {">", 7},  {"+", 9},  {"-", 9},  {"*", 10}, {"/", 10}, {"%", 10},
};

bool isNameStart(char c) {
  return std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == '.';
}
bool isNameChar(char c) { return isNameStart(c) || std::isdigit(static_cast<unsigned char>(c)); }

class Parser {
public:
  Parser(std::string_view text, const ExpressionContext& context, std::string& fault)
      : text_(text), context_(context), fault_(fault) {}

  std::optional<std::int32_t> whole() {
    std::optional<std::int32_t> value = binary(1);
    skipBlanks();
    if (value && at_ < text_.size())
      return fail("unexpected '" + std::string(text_.substr(at_)) + "'");
    return value;
  }

private:
  // Reads operators of at least this level by precedence climbing. The right side is read one
  // level higher, so equal operators group from the left: in 10-3-2 the first '-' (level 9) calls
  // binary(10), which returns 3 at the second '-', and the loop goes on with 7-2.
  std::optional<std::int32_t> binary(int level) {
    std::optional<std::int32_t> left = unary();
    while (left) {
      skipBlanks();
      const BinaryOperator* found = nullptr;
      for (const BinaryOperator& op : binaryOperators)
        if (text_.substr(at_, op.text.size()) == op.text) {
          found = &op;
          break;
        }
      if (found == nullptr || found->level < level)
        return left;
      at_ += found->text.size();
      std::optional<std::int32_t> right = binary(found->level + 1);
      if (!right)
        return right;
      left = apply(found->text, *left, *right);
    }
    return left;
  }

  // The operands are 32-bit values widened to 64 bits, so that a product, or the lowest value
  // divided by -1, does not overflow.
  std::optional<std::int32_t> apply(std::string_view op, std::int64_t l, std::int64_t r) {
    if ((op == "/" || op == "%") && r == 0)
      return fail("division by zero");
    std::int64_t value = 0;
    if (op == "||")
      value = (l != 0 || r != 0);
    else if (op == "&&")
      value = (l != 0 && r != 0);
    else if (op == "|")
      value = l | r;
    else if (op == "^")
      value = l ^ r;
    else if (op == "&")
      value = l & r;
    else if (op == "==")
      value = l == r;
    else if (op == "!=")
      value = l != r;
    else if (op == "<")
      value = l < r;
    else if (op == "<=")
      value = l <= r;
    else if (op == ">")
      value = l > r;
    else if (op == ">=")
      value = l >= r;
    else if (op == "<<")
      value = r >= 0 && r < 32 ? l << r : 0;
    else if (op == ">>")
      value = r >= 0 && r < 32 ? l >> r : 0;
    else if (op == "+")
      value = l + r;
    else if (op == "-")
      value = l - r;
    else if (op == "*")
      value = l * r;
    else if (op == "/")
      value = l / r;
    else
      value = l % r;
    // Keeps the low 32 bits: $7fffffff+1 becomes -2147483648.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
  }

  std::optional<std::int32_t> unary() {
    skipBlanks();
    if (at_ >= text_.size())
      return fail("an expression is missing");
    // Each operator and parenthesis nests a call: a line of thousands would use up the stack.
    if (++depth_ > maxDepth)
      return fail("the expression nests too deeply");
    struct Leave {
      int& depth;
      ~Leave() { --depth; }
    } leave{depth_};
    char c = text_[at_];
    if (c == '-' || c == '!' || c == '~' || c == '*') {
      // Two stars are taken together as a word read: ***$10 reads the byte at $10, then the word
      // at that address.
      bool word = text_.substr(at_, 2) == "**";
      at_ += word ? 2 : 1;
      std::optional<std::int32_t> operand = unary();
      if (!operand)
        return operand;
      return applyUnary(c, word, *operand);
    }
    return primary();
  }

  std::optional<std::int32_t> applyUnary(char op, bool word, std::int32_t operand) {
    // Only the low 16 bits address memory: *$12345 reads $2345, and **$ffff takes its low byte
    // from $0000.
    auto address = static_cast<std::uint16_t>(operand);
    switch (op) {
    case '-':
      return static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(operand));
    case '!':
      return operand == 0 ? 1 : 0;
    case '~':
      return ~operand;
    default:
      if (word)
        return context_.memory(address) << 8 |
               context_.memory(static_cast<std::uint16_t>(address + 1));
      return context_.memory(address);
    }
  }

  std::optional<std::int32_t> primary() {
    char c = text_[at_];
    if (c == '(') {
      ++at_;
      std::optional<std::int32_t> value = binary(1);
      skipBlanks();
      if (value && (at_ >= text_.size() || text_[at_] != ')'))
        return fail("a ')' is missing");
      // After a fault this can step past the end of the text, but the empty value makes the
      // callers return before they read there.
      ++at_;
      return value;
    }
    std::size_t start = at_;
    // A '%' gets here only where an operand is expected; after an operand, binary() has taken it
    // as the remainder, so 17%%101 is 17 modulo 5.
    if (c == '$' || c == '%' || c == '@' || std::isdigit(static_cast<unsigned char>(c))) {
      ++at_;
      while (at_ < text_.size() && std::isalnum(static_cast<unsigned char>(text_[at_])))
        ++at_;
      // A valid number wins over a name: $a is 10 even when a register is called a, whereas $pc is
      // no number and is looked up.
      std::string_view digits = text_.substr(start, at_ - start);
      // "$pc" and the like are registers, as in other debuggers.
      if (c == '$' && !parseNumber(digits) && context_.name(digits.substr(1)))
        return context_.name(digits.substr(1));
      if (std::optional<std::uint64_t> number = parseNumber(digits);
          number && *number <= 0xffffffff)
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(*number));
      return fail("not a number: " + std::string(digits));
    }
    if (!isNameStart(c))
      return fail("unexpected '" + std::string(text_.substr(at_)) + "'");
    while (at_ < text_.size() && isNameChar(text_[at_]))
      ++at_;
    std::string_view name = text_.substr(start, at_ - start);
    if (std::optional<std::int32_t> value = context_.name(name))
      return value;
    return fail("no register, flag or label " + std::string(name));
  }

  void skipBlanks() {
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t'))
      ++at_;
  }

  std::nullopt_t fail(std::string text) {
    if (fault_.empty())
      fault_ = std::move(text);
    return std::nullopt;
  }

  static constexpr int maxDepth = 200;
  std::string_view text_;
  std::size_t at_ = 0;
  int depth_ = 0;
  const ExpressionContext& context_;
  std::string& fault_;
};

} // namespace

std::optional<std::int32_t>
evaluateExpression(std::string_view text, const ExpressionContext& context, std::string& fault) {
  // fail() keeps the first fault only, so text left from an earlier call would hide the new one.
  fault.clear();
  return Parser(text, context, fault).whole();
}

} // namespace zelk
