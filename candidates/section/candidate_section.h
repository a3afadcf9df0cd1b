// Where candidate code lies; read by C++, C and assembler sources alike.
#pragma once

// Placement of candidate code: one section of its own, closed by a trailer of filler bytes, so that
// the SlotSize bytes after every entry point are readable and can be made non-executable as a whole
// by the position-independence test.
// On PE the linker makes no section bounds, but it sorts the groups "candcode$a", "candcode$m",
// "candcode$z" by suffix into one section "candcode": the code goes in the middle group, between
// two markers (code_bounds.cpp). Top-level asm enters the section with CANDIDATE_SECTION_ASM and
// leaves it with CANDIDATE_SECTION_END_ASM (COFF has no .previous).
#if defined(_WIN32)
#define CANDIDATE_SECTION "candcode$m"
#define CANDIDATE_SECTION_ASM ".section candcode$m,\"x\"\n"
#define CANDIDATE_SECTION_END_ASM ".text\n"
#else
#define CANDIDATE_SECTION "candcode"
#define CANDIDATE_SECTION_ASM ".section candcode,\"ax\",@progbits\n"
#define CANDIDATE_SECTION_END_ASM ".previous\n"
#endif
#define CANDIDATE_CODE __attribute__((section(CANDIDATE_SECTION), noinline, used))
