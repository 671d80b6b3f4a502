#include "directives/messages.h"

#include "core/assembler.h"
#include "core/diagnostics.h"
#include "frontend/escapes.h"

#include <string>

namespace zelk {

namespace {

// The text of a string operand, its escapes decoded, cut at a NUL (a message is a line).
std::string messageText(const Value& value) {
  std::string text = value.text;
  decodeEscapes(text);
  return text.substr(0, text.find('\0'));
}

} // namespace

ErrorCode messageDirective(Assembler& as, std::uint16_t kind) {
  const Value value = as.values.pop();
  as.values.clear();
  // An error stops the run at the end of the pass it is found in; a warning and a message are
  // said once, in pass 2, when every name has its value.
  if (kind == 2) {
    reportErrorText(as, messageText(value));
    return ErrorCode::None;
  }
  if (as.run.pass != 2)
    return ErrorCode::None;
  if (kind == 1) {
    reportSourceWarning(as, messageText(value));
    return ErrorCode::None;
  }
  const std::string text = messageText(value) + "\n";
  as.host.writeOut(text.data(), text.size());
  return ErrorCode::None;
}

ErrorCode assertDirective(Assembler& as, std::uint16_t) {
  if (as.operand.operandForm == OperandForm::Absent)
    return ErrorCode::SyntaxError;
  const int count = as.values.size();
  const Value condition = count > 0 ? as.values.at(0) : Value{ValueKind::Unresolved, 0, {}};
  std::string text = "Assertion failed";
  if (count > 1) {
    const Value& explanation = as.values.at(1);
    if (count > 2 || explanation.kind != ValueKind::String) {
      as.values.clear();
      return ErrorCode::SyntaxError;
    }
    text += ": " + messageText(explanation);
  }
  as.values.clear();
  // In pass 1 a name defined further on has no value yet: the condition is asked in pass 2.
  if (as.run.pass != 2)
    return ErrorCode::None;
  if (condition.kind == ValueKind::String)
    return ErrorCode::SyntaxError;
  if (condition.kind != ValueKind::Number || condition.number == 0)
    reportErrorText(as, text);
  return ErrorCode::None;
}

} // namespace zelk
