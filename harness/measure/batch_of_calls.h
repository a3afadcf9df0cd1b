// The calls of one precise batch, in assembler so that every compiler's build times the same
// bytes, laid out alike (why, with the runs that showed it: doc/measurement.md).
//
// BatchOfCalls(entry, mainText, pattern, calls, expected) calls entry(mainText, pattern) `calls`
// times, back to back; after each call a load fence, so that the next starts only once this one's
// work is done, then a chain of SPACER_ADDS dependent adds and another fence, so that a call does
// not start on the heels of the one before. It returns the bits in which any result differed from
// `expected` (0: every call agreed). The counter is read by the caller, around it. The chain costs
// the same after every call of every routine, the overhead routine's included, so the net figures
// do not carry it.
#pragma once

#define SPACER_ADDS 128

#if !defined(__ASSEMBLER__)
#include <cstdint>

#include "candidates/contract.h"

extern "C" CandidateResult BatchOfCalls(Candidate entry, const char* mainText, const char* pattern,
                                        uint32_t calls, CandidateResult expected);
#endif
