// Closes the candidate code section with a page of int3 filler, page aligned, so that the SlotSize
// bytes copied from any entry point are readable and the section ends on a page boundary. It is
// linked after every candidate object.
#include "candidates/contract.h"

asm("  " CANDIDATE_SECTION_ASM
    "  .balign 4096\n"
    "CandidateTrailer:\n"
    "  .fill 4096, 1, 0xcc\n"
    "  " CANDIDATE_SECTION_END_ASM);
