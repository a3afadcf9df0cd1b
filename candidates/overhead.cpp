// OVH: the empty candidate. Its timing is the fixed cost of one measured call, which the report
// subtracts from every other cell. It reads nothing and sets no result, so it is written as the
// bare return instruction: a compiled function would have to choose a return value.
#include "candidates/contract.h"

#if defined(__i386__)
#define OVH_RETURN "ret $8\n"  // callee pops its two arguments
#else
#define OVH_RETURN "ret\n"
#endif

#if defined(_WIN32)
// PE symbols: 32-bit Windows decorates a stdcall routine with its argument bytes; COFF describes
// a function with .def instead of .type and keeps no size.
#if defined(__i386__)
#define OVH_SYMBOL "_OVH@8"
#else
#define OVH_SYMBOL "OVH"
#endif
#define OVH_DESCRIBE "  .def " OVH_SYMBOL "; .scl 2; .type 32; .endef\n"
#define OVH_SIZE ""
#else
#define OVH_SYMBOL "OVH"
#define OVH_DESCRIBE "  .type OVH, @function\n"
#define OVH_SIZE "  .size OVH, . - OVH\n"
#endif

asm("  " CANDIDATE_SECTION_ASM "  .globl " OVH_SYMBOL "\n" OVH_DESCRIBE "  .balign 16\n" OVH_SYMBOL
    ":\n"
    "  " OVH_RETURN OVH_SIZE "  " CANDIDATE_SECTION_END_ASM);
