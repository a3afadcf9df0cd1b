// FastTextLength(text): the length of a zero-terminated text, four bytes to a step and four words
// (16 bytes) to a pass of its loop. Each word's zero bytes are flagged as (w - 0x01010101) & ~w &
// 0x80808080, which is exact in its lowest flag, so only the word that holds the terminator is
// looked at byte by byte (by the lowest flag's place). It reads whole words, up to 3 bytes past
// the terminator.
//
// Written in assembler because the reference search measures both of its texts with it on every
// call, and that search is timed as a candidate: its bytes, and where its loop falls in a 64-byte
// line, are the same whatever compiler built the program. It uses only registers that every
// calling convention here lets a routine change, and on x86-64 only rax, rcx, rdx, r8 and r9, no
// vector register and no stack but its return address: the reference search keeps its own values
// in r10, r11, xmm0 and xmm1 across its two calls, so that it need save nothing on the stack.
#if defined(_WIN32) && defined(__i386__)
#define FAST_TEXT_LENGTH _FastTextLength@4
#else
#define FAST_TEXT_LENGTH FastTextLength
#endif

// Flags the zero bytes of the word in WORD (a 32-bit register; ADDRESS_WORD is the same register
// at address width), with TEMP clobbered; sets ZF when the word holds none.
#define FLAG_ZERO_BYTES(WORD, ADDRESS_WORD, TEMP) \
  lea -0x01010101(ADDRESS_WORD), TEMP; \
  not WORD; \
  and TEMP, WORD; \
  and $0x80808080, WORD

// Registers by role, one set per instruction set, so that the loop is one text for both:
//   AT: the word being read, TEXT: the text's start (on 32-bit x86 it stays on the stack),
//   SCRATCH: FLAG_ZERO_BYTES's clobbered register, LENGTH: the answer. Besides them ecx holds the
//   word, then its flags, then the terminator's place in it; WORD_ADDRESS is ecx at address width.
#if defined(__x86_64__)
#define AT %rdx
#define TEXT %r9
#define WORD_ADDRESS %rcx
#define SCRATCH %r8d
#define LENGTH %rax
#elif defined(__i386__)
#define AT %edx
#define TEXT 4(%esp)
#define WORD_ADDRESS %ecx
#define SCRATCH %eax
#define LENGTH %eax
#else
#error "FastTextLength is written for x86"
#endif

  .text
  .globl FAST_TEXT_LENGTH
#if !defined(_WIN32)
  .type FAST_TEXT_LENGTH, @function
#endif
  .p2align 6
FAST_TEXT_LENGTH:
#if defined(__x86_64__) && defined(_WIN32)
  mov %rcx, TEXT
#elif defined(__x86_64__)
  mov %rdi, TEXT
#endif
  mov TEXT, AT
.Lpass:
  mov (AT), %ecx
  FLAG_ZERO_BYTES(%ecx, WORD_ADDRESS, SCRATCH)
  jnz .Lin_word
  mov 4(AT), %ecx
  FLAG_ZERO_BYTES(%ecx, WORD_ADDRESS, SCRATCH)
  jnz .Lin_word_4
  mov 8(AT), %ecx
  FLAG_ZERO_BYTES(%ecx, WORD_ADDRESS, SCRATCH)
  jnz .Lin_word_8
  mov 12(AT), %ecx
  add $16, AT
  FLAG_ZERO_BYTES(%ecx, WORD_ADDRESS, SCRATCH)
  jz .Lpass
  sub $4, AT
  jmp .Lin_word
.Lin_word_8:
  add $4, AT
.Lin_word_4:
  add $4, AT
.Lin_word:
  bsf %ecx, %ecx  // the lowest flag: bit 7 of the terminator's byte
  shr $3, %ecx
  lea (AT,WORD_ADDRESS), LENGTH
  sub TEXT, LENGTH
#if defined(__x86_64__)
  ret
#else
  ret $4  // the argument goes with the return
#endif
#if !defined(_WIN32)
  .size FAST_TEXT_LENGTH, . - FAST_TEXT_LENGTH
  .section .note.GNU-stack, "", @progbits
#endif
