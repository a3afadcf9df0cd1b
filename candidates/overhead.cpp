// OVH: the empty candidate. Its timing is the fixed cost of one measured call, which the report
// subtracts from every other cell. It reads nothing and sets no result, so it is written as the
// bare return instruction: a compiled function would have to choose a return value.
#if defined(__i386__)
#define OVH_RETURN "ret $8\n"  // callee pops its two arguments
#else
#define OVH_RETURN "ret\n"
#endif

asm("  .section candcode,\"ax\",@progbits\n"
    "  .globl OVH\n"
    "  .type OVH, @function\n"
    "  .balign 16\n"
    "OVH:\n"
    "  " OVH_RETURN
    "  .size OVH, . - OVH\n"
    "  .previous\n");
