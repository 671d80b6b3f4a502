#pragma once

#include "core/error_code.h"

#include <cstdint>

namespace zelk {

struct Assembler;

// Each encoder's argument is the index of its mnemonic in the instruction set's mnemonicTable.
// encodeInherent, encodeStore and encodeLoad16 serve mnemonics the 6800 lacks and refuse them
// with a syntax error on a processor without them; the others serve the 6800's mnemonics only
// (the instruction table's tests prove it).

/// Inherent instructions: the opcode alone.
ErrorCode encodeInherent(Assembler& as, std::uint16_t mnemonic);
/// asl ... tst with an address operand (no direct form).
ErrorCode encodeMemoryModify(Assembler& as, std::uint16_t mnemonic);
/// staa, stab, sts, stx, std and their aliases.
ErrorCode encodeStore(Assembler& as, std::uint16_t mnemonic);
/// 8-bit accumulator instructions with immediate or address operands.
ErrorCode encodeAcc8(Assembler& as, std::uint16_t mnemonic);
/// addd, subd, ldd, cpx, ldx, lds: 16-bit immediate or address operands.
ErrorCode encodeLoad16(Assembler& as, std::uint16_t mnemonic);
/// aim, oim, eim, tim (HD6301): "#mask,address" as parseBitOperand leaves it, the address direct
/// or indexed.
ErrorCode encodeBitOperation(Assembler& as, std::uint16_t mnemonic);
/// Conditional branches.
ErrorCode encodeBranch(Assembler& as, std::uint16_t mnemonic);
/// jmp (argument 0) and bra (argument 1), short or long as the target allows.
ErrorCode encodeJump(Assembler& as, std::uint16_t argument);
/// jsr (argument 0) and bsr (argument 1), short, direct-page or long.
ErrorCode encodeCall(Assembler& as, std::uint16_t argument);

} // namespace zelk
