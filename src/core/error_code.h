#pragma once

#include <cstdint>

namespace zelk {

/// The numbered assembly errors; handlers and actions return them, reportError prints them.
enum class [[nodiscard]] ErrorCode : std::uint8_t{
    None = 0,
    SyntaxError = 1,
    InvalidFormat = 2,
    ExpectingLabelOrOpcode = 3,
    IllegalCharacter = 4,
    StackOverflow = 5,
    NoLabelAllowed = 6,
    InvalidMnemonic = 7,
    LabelMustBePresent = 8,
    IncludeNestingLimit = 9,
    NoMemory = 10,
    FileNotFound = 11,
    DivisionByZero = 12,
    OperatorNotAllowed = 13,
    ValueOutOfRange = 14,
    UndefinedLabel = 15,
    ShortBranchUnreachable = 16,
    RedefinitionOfLabel = 17,
    PhaseError = 18,
    InvalidOrigin = 19,
    ElseOrEndifWithoutIf = 20,
    OpcodeAsLabel = 21,
    OnlyDataInBss = 22,
    IfWithoutEndif = 23,
    OverwritingMemory = 24,
    OutsideMemory = 25,
    MacroDefinitionError = 26,
    OutsideMacro = 27,
    InvalidIncludeLine = 28,
    RegisterAsLabel = 29, ///< only where a dialect names registers
};

/// The message of an error, without its final period ("Syntax error").
const char* errorMessage(ErrorCode code);

/// The error's number, 0 to 29.
constexpr int errorNumber(ErrorCode code) { return static_cast<int>(code); }

} // namespace zelk
