// The calls of one precise batch, in assembler so that every compiler's build times the same
// bytes, laid out alike: with the loop compiled, the same routine read 18.9 ticks per call in one
// build and 24.1 in another whose only difference was where the compiler had put the loop (its
// first byte at the start of a 64-byte line, or halfway into one).
//
// BatchOfCalls(entry, mainText, pattern, calls, expected) calls entry(mainText, pattern) `calls`
// times, back to back; after each call a load fence, so that the next starts only once this one's
// work is done, then a chain of SPACER_ADDS dependent adds and another fence, so that a call does
// not start on the heels of the one before. It returns the bits in which any result differed from
// `expected` (0: every call agreed). The counter is read by the caller, around it.
//
// Why the chain: with only the load fence between calls, some routines (the reference search
// behind InstrVdx, the skip search's quick answer for short patterns) settled from run to run at
// one of a few levels up to a third apart, where single calls with a counter read between them
// hold one level. 48 adds between calls narrowed that; 128 brought the reference search's HighAnsi
// cell from 116 to 151 ticks over separate runs down to 119 to 126. It costs the same after every
// call of every routine, the overhead routine's included, so the net figures do not carry it.
#pragma once

#define SPACER_ADDS 128

#if !defined(__ASSEMBLER__)
#include <cstdint>

#include "candidates/contract.h"

extern "C" CandidateResult BatchOfCalls(Candidate entry, const char* mainText, const char* pattern,
                                        uint32_t calls, CandidateResult expected);
#endif
