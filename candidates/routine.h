// What a routine of candidates/extra/ declares about itself, and the helpers to write one in C++,
// in C or in GNU assembler (.c and .S files include this header too).
//
// The build reads one declaration line from each file (cmake/extra_routines.cmake), for example
//   // searchbench-routine: label=MyScan answer=position main-past=15 pattern-past=3
//   //   patterns=1-255 needs=none
// (on one line), and lists every routine in ExtraRoutineTable ("generated/extra_routines.h"),
// which the candidate table, the tests and the benchmarks read. The routine's entry symbol is its
// label.
#pragma once

#if defined(__ASSEMBLER__)
// clang-format off

// The candidate section of contract.h, for hand-written routines. ROUTINE_BEGIN(name) enters it
// and starts the routine at a 16-byte boundary; ROUTINE_END(name) gives the routine its size and
// leaves the section. Labels inside a routine must be local (.L...): any other label is a symbol
// of its own, and a jump to it leaves the routine as far as the placement check can see.
#if defined(_WIN32)
#if defined(__i386__)
// 32-bit Windows decorates a routine that removes its own 8 bytes of arguments.
#define ROUTINE_SYMBOL(name) _##name@8
#else
#define ROUTINE_SYMBOL(name) name
#endif
#define ROUTINE_BEGIN(name) \
  .section candcode$m, "x"; \
  .globl ROUTINE_SYMBOL(name); \
  .def ROUTINE_SYMBOL(name); .scl 2; .type 32; .endef; \
  .balign 16; \
  ROUTINE_SYMBOL(name):
#define ROUTINE_END(name) .text
#else
#define ROUTINE_SYMBOL(name) name
#define ROUTINE_BEGIN(name) \
  .section candcode, "ax", @progbits; \
  .globl name; \
  .type name, @function; \
  .balign 16; \
  name:
#define ROUTINE_END(name) .size name, . - name; .previous
// A hand-written object says that it needs no executable stack, as compiled ones do.
.pushsection .note.GNU-stack, "", @progbits
.popsection
#endif

#if defined(__i386__)
// Both arguments on the stack above the return address; the routine removes them.
#define ROUTINE_RETURN ret $8
#else
#define ROUTINE_RETURN ret
#endif

#if defined(__x86_64__)
// The two arguments. Registers that both 64-bit conventions let a routine change without saving
// them: rax, rcx, rdx, r8 to r11 (rsi and rdi belong to the caller on Windows).
#if defined(_WIN32)
#define ROUTINE_MAIN_TEXT %rcx
#define ROUTINE_PATTERN %rdx
#else
#define ROUTINE_MAIN_TEXT %rdi
#define ROUTINE_PATTERN %rsi
#endif
#endif

#if defined(__x86_64__)
// What Windows x64 callees keep for the caller beyond the registers above: a routine that also
// works in rsi and rdi saves them with ROUTINE_SAVE_RSI_RDI and puts them back with
// ROUTINE_RESTORE_RSI_RDI before it returns (nothing to do under System V, where both are free).
#if defined(_WIN32)
#define ROUTINE_SAVE_RSI_RDI push %rsi; push %rdi
#define ROUTINE_RESTORE_RSI_RDI pop %rdi; pop %rsi
#define ROUTINE_SAVED_RSI_RDI_BYTES 16
#else
#define ROUTINE_SAVE_RSI_RDI
#define ROUTINE_RESTORE_RSI_RDI
#define ROUTINE_SAVED_RSI_RDI_BYTES 0
#endif
#endif

// A data symbol of the program as assembler code names it (32-bit Windows adds an underscore).
#if defined(_WIN32) && defined(__i386__)
#define ROUTINE_DATA(name) _##name
#else
#define ROUTINE_DATA(name) name
#endif

// clang-format on
#elif !defined(__cplusplus)  // C

#include <stdint.h>

#include "candidates/section/candidate_section.h"
#include "platform/calling_convention.h"

typedef uintptr_t CandidateResult;

// Opens a C routine: EXTRA_ROUTINE(MyScan) { ... } is a candidate named MyScan, placed in the
// candidate section, with the arguments mainText and pattern.
#define EXTRA_ROUTINE(label) \
  CANDIDATE_CODE CandidateResult CALLEE_POPS label(const char* mainText, const char* pattern)

// The current test case's pattern length, as in C++.
extern uint32_t PatternLengthCell;

#else  // C++

#include <cstdint>

#include "candidates/contract.h"

// Opens a C++ routine: EXTRA_ROUTINE(MyScan) { ... } is a candidate named MyScan, placed in the
// candidate section, with the arguments mainText and pattern.
#define EXTRA_ROUTINE(label)                                                        \
  extern "C" CANDIDATE_CODE CandidateResult CALLEE_POPS label(const char* mainText, \
                                                              const char* pattern)

enum class AnswerForm : uint8_t { Position, Address };

// How far past each text's terminator a routine may read: a count of bytes after the terminator
// (0: the terminator and nothing after it), or one of the two stricter limits below.
struct ReadLimits {
  int32_t mainPastTerminator;
  int32_t patternPastTerminator;
};
// The text's own bytes only, not its terminator (a routine that takes the length from elsewhere).
inline constexpr int32_t BeforeTerminator = -1;
// No byte of the text at all.
inline constexpr int32_t NoByteOfText = INT32_MIN;

// The pattern lengths for which the routine's answer is the search's answer. Outside them it
// still returns and keeps its read limits, but its answer is not held against the reference.
struct PatternLengths {
  uint32_t shortest;
  uint32_t longest;
};

// Processor features beyond the baseline (SSE2 on x86), one bit each
// (candidates/processor_features.def). A routine that needs one the processor lacks is never
// executed.
enum CpuFeature : uint32_t {
#define FEATURE(name, bit, index, ...) bit = 1u << index,
#define BROUGHT(name, with)
#include "candidates/processor_features.def"
#undef FEATURE
#undef BROUGHT
};

struct RoutineDeclaration {
  const char* label;  // at most 8 characters, the report's first column; also the entry symbol
  Candidate entry;
  AnswerForm answer;
  ReadLimits limits;
  PatternLengths lengths;
  uint32_t needs;    // CpuFeature bits
  const char* file;  // the source, from the project's top folder
};

#endif
