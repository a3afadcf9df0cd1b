// The checking call: one call of a routine through a small assembler thunk (checked_call.S) that
// holds the routine to the calling rules at run time. Before the call it puts a mark in every
// register the caller keeps across a call (the target's callee-saved registers) and notes the
// MXCSR and the x87 control word; after it, it notes the stack pointer, the flags, the MXCSR, the
// x87 control word and what those registers hold, and then puts back the stack pointer, the
// registers, a clear direction flag, the MXCSR and the x87 control word, so that the harness goes
// on with its own state whatever the routine left. The comparison is the caller's
// (CheckContract).
//
// Only the call that gives a cell its answer goes through the thunk; the timed calls do not, so
// the thunk costs no timed figure anything.
#pragma once

// The state's layout, shared with the assembler. Fields are 8 bytes wide on every target.
#define CHECKED_SAVED_SP 0
#define CHECKED_SP_AFTER 8
#define CHECKED_FLAGS_AFTER 16
#define CHECKED_MXCSR_BEFORE 24
#define CHECKED_MXCSR_AFTER 32
#define CHECKED_X87_BEFORE 40
#define CHECKED_X87_AFTER 48
#define CHECKED_REGISTERS_AFTER 64  // CHECKED_REGISTER_COUNT fields of 8 bytes
#define CHECKED_REGISTER_COUNT 8
#define CHECKED_VECTORS_AFTER 128  // CHECKED_VECTOR_COUNT fields of 16 bytes (Windows x64 only)
#define CHECKED_VECTOR_COUNT 10
#define CHECKED_STATE_SIZE 288

#if !defined(__ASSEMBLER__)
#include <cstddef>
#include <cstdint>
#include <string>

#include "candidates/contract.h"

struct CheckedCallState {
  uint64_t savedSp;  // the stack pointer just before the call: the routine must leave it so
  uint64_t spAfter;
  uint64_t flagsAfter;
  uint64_t mxcsrBefore, mxcsrAfter;
  uint64_t x87Before, x87After;
  uint64_t unused;
  uint64_t registersAfter[CHECKED_REGISTER_COUNT];
  unsigned char vectorsAfter[CHECKED_VECTOR_COUNT][16];
};
static_assert(offsetof(CheckedCallState, spAfter) == CHECKED_SP_AFTER);
static_assert(offsetof(CheckedCallState, flagsAfter) == CHECKED_FLAGS_AFTER);
static_assert(offsetof(CheckedCallState, mxcsrBefore) == CHECKED_MXCSR_BEFORE);
static_assert(offsetof(CheckedCallState, mxcsrAfter) == CHECKED_MXCSR_AFTER);
static_assert(offsetof(CheckedCallState, x87Before) == CHECKED_X87_BEFORE);
static_assert(offsetof(CheckedCallState, x87After) == CHECKED_X87_AFTER);
static_assert(offsetof(CheckedCallState, registersAfter) == CHECKED_REGISTERS_AFTER);
static_assert(offsetof(CheckedCallState, vectorsAfter) == CHECKED_VECTORS_AFTER);
static_assert(sizeof(CheckedCallState) == CHECKED_STATE_SIZE);

extern "C" {
// Calls entry(mainText, pattern) through the thunk and returns its result; the state it saw is
// in CheckedCall_State until the next call. Not reentrant, one thread.
CandidateResult CheckedCall(Candidate entry, const char* mainText, const char* pattern);
extern CheckedCallState CheckedCall_State;
// The marks the thunk puts in the kept registers, in the order of CheckedRegisterNames.
extern const uint64_t CheckedCall_RegisterMarks[CHECKED_REGISTER_COUNT];
extern const unsigned char CheckedCall_VectorMarks[CHECKED_VECTOR_COUNT][16];
}

// What the last checking call found the routine to have changed and left: empty when it kept
// the contract, else the changes in words, for example "rbx was 0x5a5a5a5a00001111, is 0x0; the
// direction flag left set".
std::string ContractChanges(const CheckedCallState& state);
// Whether it kept the contract: ContractChanges would be empty. Allocates nothing, so that it may
// run where a fault or a hang may end the work.
bool ContractKept(const CheckedCallState& state);

// The registers a routine must leave as it found them, on this target.
extern const char* const CheckedRegisterNames[];
extern const uint32_t CheckedRegisterCount;
extern const uint32_t CheckedVectorCount;
#endif
