// The calling contract shared by every candidate search routine.
//
// A candidate is candidate(main text, pattern): both are zero-terminated byte texts, each followed
// by at least 32 readable bytes counted from its terminator. The result is as wide as an address,
// so that the address form survives on 64-bit targets:
//   - position form: the 1-based position of the first occurrence;
//   - address form: the address of the occurrence's first byte;
//   - 0 in both forms: no occurrence.
//
// Candidates are never called at their own place: the driver copies SlotSize bytes from the entry
// point into the code slot and calls the copy. So candidate code reaches data only through its
// arguments or by absolute address, calls nothing directly, and keeps every instruction it executes
// within SlotSize bytes of its entry. The nine are written so in GNU assembler (candidates/*.S);
// routines of one's own in C++ are compiled with flags that make this so; the build checks the
// object code (tools/check-candidate-objects.sh).
#pragma once

#include <cstdint>

#include "candidates/section/candidate_section.h"
#include "platform/calling_convention.h"

#define SLOT_SIZE(bytes) inline constexpr uint32_t SlotSize = bytes;
#include "candidates/slot_size.def"
#undef SLOT_SIZE

using CandidateResult = uintptr_t;
using Candidate = CandidateResult(CALLEE_POPS*)(const char* mainText, const char* pattern);

// The reference search: 1-based position at or after start, 0 when absent, -1 when the pattern is
// not shorter than the main text, -2 when start is out of range.
extern "C" int32_t CALLEE_POPS ReferenceFind(int32_t start, const char* mainText,
                                             const char* pattern);
using ReferenceFindRoutine = int32_t(CALLEE_POPS*)(int32_t, const char*, const char*);

// Set once at start-up to ReferenceFind; InstrVdx calls through it.
extern "C" ReferenceFindRoutine ReferencePointerCell;
// The current test case's pattern length, stored by the driver before every measurement.
extern "C" uint32_t PatternLengthCell;

// The candidates, by the labels the report shows (candidates/builtin_routines.def).
extern "C" {
#define BUILTIN_ROUTINE(label, ...) \
  CandidateResult CALLEE_POPS label(const char* mainText, const char* pattern);
#include "candidates/builtin_routines.def"
#undef BUILTIN_ROUTINE
}

// Bounds of the candidate code section (the trailer included), for the readability and
// position-independence checks.
const unsigned char* CandidateCodeBegin();
const unsigned char* CandidateCodeEnd();
