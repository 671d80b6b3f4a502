/*
 * Turns an error's number into its message text by a lookup in a constant table.
 */
#include "core/error_code.h"

#include <iterator>

namespace zelk {

namespace {

// Indexed by error number, so the order must follow ErrorCode: entry 14 is the text of
// ValueOutOfRange. The empty entry 0 makes None a valid index.
constexpr const char* messages[] = {
    "",
    "Syntax error",
    "Invalid format",
    "Expecting label or opcode",
    "Illegal character",
    "Stack overflow",
    "No label allowed",
    "Invalid mnemonic",
    "Label must be present",
    "Include file nesting limit reached",
    "No memory",
    "File not found",
    "Division by zero",
    "Operator not allowed",
    "Value not within allowed range",
    "Undefined label",
    "Label unreachable by short branch",
    "Redefinition of label",
    "Phase error between passes",
    "Invalid origin statement",
    "Else or endif without if",
    "Opcode may not be used as label",
    "Only data statements can be used in the bss segment",
    "If without endif",
    "Overwriting previously used memory location",
    "Location counter outside memory space",
    "Error in macro definition",
    "Endm, exitm or local used outside macro",
    "Invalid line in S-records or intel-hex include file",
    "Register name may not be used as label",
};

// Numbers 0 to 29 need 30 entries; a missing text stops the build, two swapped ones do not.
static_assert(std::size(messages) == 30);

} // namespace

// The index is not checked, so code must be a declared enumerator.
const char* errorMessage(ErrorCode code) { return messages[errorNumber(code)]; }

} // namespace zelk
