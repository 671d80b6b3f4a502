#pragma once

#include "core/error_code.h"

#include <cstdint>

namespace zelk {

struct Assembler;

/// Inherent instructions: the opcode alone.
ErrorCode encodeInherent(Assembler& as, std::uint16_t opcode);
/// Inherent instructions of the 6801 only.
ErrorCode encodeInherent6801(Assembler& as, std::uint16_t opcode);
/// des, dex, ins, inx, psha, pshb, tsx, txs: one cycle less on the 6801.
ErrorCode encodeStackOp(Assembler& as, std::uint16_t opcode);
/// asl ... tst with an address operand (no direct form).
ErrorCode encodeMemoryModify(Assembler& as, std::uint16_t base);
/// staa, stab, sts, stx and their aliases.
ErrorCode encodeStore(Assembler& as, std::uint16_t base);
/// std, stad (6801 only).
ErrorCode encodeStoreD(Assembler& as, std::uint16_t base);
/// 8-bit accumulator instructions with immediate or address operands.
ErrorCode encodeAcc8(Assembler& as, std::uint16_t base);
/// addd, subd, ldd, ldad (6801 only).
ErrorCode encodeAccD(Assembler& as, std::uint16_t base);
/// cpx: one cycle more on the 6801.
ErrorCode encodeCompareX(Assembler& as, std::uint16_t base);
/// ldx, lds.
ErrorCode encodeLoad16(Assembler& as, std::uint16_t base);
/// Conditional branches.
ErrorCode encodeBranch(Assembler& as, std::uint16_t opcode);
/// jmp (argument 0) and bra (argument 1), short or long as the target allows.
ErrorCode encodeJump(Assembler& as, std::uint16_t argument);
/// jsr (argument 0) and bsr (argument 1), short, direct-page or long.
ErrorCode encodeCall(Assembler& as, std::uint16_t argument);

} // namespace zelk
