/*
 * Judges what the checking thunk recorded, by comparing the registers, stack pointer, flags and
 * control words after a call with the marks planted or the values noted before it. ContractKept
 * answers yes or no, and ContractChanges makes the same tests in the same order to put each
 * difference in words, so a rule changed in one has to change in the other. Which registers count
 * is settled at compile time by the target's tables.
 */
#include "harness/guard/checked_call.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace {

// The kept registers by their place in the state, and which of them this target's convention
// keeps for the caller.
#if defined(__x86_64__)
constexpr const char* RegisterNames[CHECKED_REGISTER_COUNT] = {"rbx", "rbp", "rsi", "rdi",
                                                               "r12", "r13", "r14", "r15"};
#if defined(_WIN32)
constexpr bool Kept[CHECKED_REGISTER_COUNT] = {true, true, true, true, true, true, true, true};
constexpr uint32_t VectorsKept = CHECKED_VECTOR_COUNT;  // xmm6 to xmm15
#else
// The System V convention lets a routine change rsi and rdi and keeps no vector register, so those
// two places are skipped and the vector loops run zero times.
constexpr bool Kept[CHECKED_REGISTER_COUNT] = {true, true, false, false, true, true, true, true};
constexpr uint32_t VectorsKept = 0;
#endif
constexpr uint64_t RegisterMask = UINT64_MAX;
#else
constexpr const char* RegisterNames[CHECKED_REGISTER_COUNT] = {"ebx", "ebp", "esi", "edi",
                                                               "",    "",    "",    ""};
// The last four places have no 32-bit register behind them; false keeps their empty names and
// their fields out of both checks.
constexpr bool Kept[CHECKED_REGISTER_COUNT] = {true, true, true, true, false, false, false, false};
constexpr uint32_t VectorsKept = 0;
// The state's fields are 8 bytes wide here too, so the mask drops their upper halves before
// registers or stack pointers are compared.
constexpr uint64_t RegisterMask = UINT32_MAX;
#endif

constexpr uint64_t DirectionFlag = 0x400, AlignmentCheckFlag = 0x40000;
// The control bits of the MXCSR are the caller's; its exception flags (bits 0 to 5) are for any
// routine to set.
constexpr uint64_t MxcsrControl = 0xffc0;

std::string Hex(uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%" PRIx64, value);
  return text;
}

// Goes from byte 15 down to byte 0 because x86 stores the lowest byte first; the text then reads
// as one 128-bit number.
std::string HexBytes(const unsigned char* bytes) {
  std::string text = "0x";
  for (int i = 15; i >= 0; --i) {
    char pair[3];
    std::snprintf(pair, sizeof pair, "%02x", bytes[i]);
    text += pair;
  }
  return text;
}

void Add(std::string* changes, const std::string& change) {
  if (!changes->empty()) *changes += "; ";
  *changes += change;
}

}  // namespace

const char* const CheckedRegisterNames[] = {RegisterNames[0], RegisterNames[1], RegisterNames[2],
                                            RegisterNames[3], RegisterNames[4], RegisterNames[5],
                                            RegisterNames[6], RegisterNames[7]};
const uint32_t CheckedRegisterCount = CHECKED_REGISTER_COUNT;
const uint32_t CheckedVectorCount = VectorsKept;

bool ContractKept(const CheckedCallState& state) {
  for (uint32_t i = 0; i < CHECKED_REGISTER_COUNT; ++i)
    if (Kept[i] &&
        (state.registersAfter[i] & RegisterMask) != (CheckedCall_RegisterMarks[i] & RegisterMask))
      return false;
  for (uint32_t i = 0; i < VectorsKept; ++i)
    if (std::memcmp(state.vectorsAfter[i], CheckedCall_VectorMarks[i], 16) != 0) return false;
  // The two flags have to be clear whatever they were before the call, while the MXCSR and x87
  // controls have to match what the caller had. The x87 control word is 16 bits wide in its 8-byte
  // field, hence the 0xffff.
  return (state.spAfter & RegisterMask) == (state.savedSp & RegisterMask) &&
         (state.flagsAfter & (DirectionFlag | AlignmentCheckFlag)) == 0 &&
         (state.mxcsrAfter & MxcsrControl) == (state.mxcsrBefore & MxcsrControl) &&
         (state.x87After & 0xffff) == (state.x87Before & 0xffff);
}

std::string ContractChanges(const CheckedCallState& state) {
  std::string changes;
  for (uint32_t i = 0; i < CHECKED_REGISTER_COUNT; ++i) {
    const uint64_t mark = CheckedCall_RegisterMarks[i] & RegisterMask;
    const uint64_t after = state.registersAfter[i] & RegisterMask;
    if (Kept[i] && after != mark)
      Add(&changes, std::string(RegisterNames[i]) + " was " + Hex(mark) + ", is " + Hex(after));
  }
  for (uint32_t i = 0; i < VectorsKept; ++i)
    if (std::memcmp(state.vectorsAfter[i], CheckedCall_VectorMarks[i], 16) != 0)
      Add(&changes, "xmm" + std::to_string(6 + i) + " was " + HexBytes(CheckedCall_VectorMarks[i]) +
                        ", is " + HexBytes(state.vectorsAfter[i]));
  if ((state.spAfter & RegisterMask) != (state.savedSp & RegisterMask)) {
    // One of these differences is the true distance and the other wraps to a huge number, so the
    // smaller one gives both size and direction. A saved pointer of 0x1000 and one of 0x1008 after
    // the call make up 8 and down enormous, which reads as 8 bytes high.
    const uint64_t up = (state.spAfter - state.savedSp) & RegisterMask;
    const uint64_t down = (state.savedSp - state.spAfter) & RegisterMask;
    Add(&changes, "the stack pointer left " + std::to_string(up < down ? up : down) + " bytes " +
                      (up < down ? "high" : "low"));
  }
  if ((state.flagsAfter & DirectionFlag) != 0) Add(&changes, "the direction flag left set");
  if ((state.flagsAfter & AlignmentCheckFlag) != 0)
    Add(&changes, "the alignment-check flag left set");
  if ((state.mxcsrAfter & MxcsrControl) != (state.mxcsrBefore & MxcsrControl))
    Add(&changes, "the MXCSR controls were " + Hex(state.mxcsrBefore & MxcsrControl) + ", are " +
                      Hex(state.mxcsrAfter & MxcsrControl));
  if ((state.x87After & 0xffff) != (state.x87Before & 0xffff))
    Add(&changes, "the x87 control word was " + Hex(state.x87Before & 0xffff) + ", is " +
                      Hex(state.x87After & 0xffff));
  return changes;
}
