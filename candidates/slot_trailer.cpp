// Closes the candidate code section with a page of int3 filler, page aligned, so that the SlotSize
// bytes copied from any entry point are readable and the section ends on a page boundary. It is
// linked after every candidate object.
asm(R"(
  .section candcode,"ax",@progbits
  .balign 4096
CandidateTrailer:
  .fill 4096, 1, 0xcc
  .previous
)");
