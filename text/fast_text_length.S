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

  .text
  .globl FAST_TEXT_LENGTH
#if !defined(_WIN32)
  .type FAST_TEXT_LENGTH, @function
#endif
  .p2align 6
FAST_TEXT_LENGTH:
#if defined(__x86_64__)
#if defined(_WIN32)
  mov %rcx, %r9  // the text
#else
  mov %rdi, %r9
#endif
  mov %r9, %rdx  // the word being read
.Lpass:
  mov (%rdx), %ecx
  FLAG_ZERO_BYTES(%ecx, %rcx, %r8d)
  jnz .Lin_word
  mov 4(%rdx), %ecx
  FLAG_ZERO_BYTES(%ecx, %rcx, %r8d)
  jnz .Lin_word_4
  mov 8(%rdx), %ecx
  FLAG_ZERO_BYTES(%ecx, %rcx, %r8d)
  jnz .Lin_word_8
  mov 12(%rdx), %ecx
  add $16, %rdx
  FLAG_ZERO_BYTES(%ecx, %rcx, %r8d)
  jz .Lpass
  sub $4, %rdx
  jmp .Lin_word
.Lin_word_8:
  add $4, %rdx
.Lin_word_4:
  add $4, %rdx
.Lin_word:
  bsf %ecx, %ecx  // the lowest flag: bit 7 of the terminator's byte
  shr $3, %ecx
  lea (%rdx,%rcx), %rax
  sub %r9, %rax
  ret
#elif defined(__i386__)
  mov 4(%esp), %edx  // the word being read; the text stays on the stack
.Lpass:
  mov (%edx), %ecx
  FLAG_ZERO_BYTES(%ecx, %ecx, %eax)
  jnz .Lin_word
  mov 4(%edx), %ecx
  FLAG_ZERO_BYTES(%ecx, %ecx, %eax)
  jnz .Lin_word_4
  mov 8(%edx), %ecx
  FLAG_ZERO_BYTES(%ecx, %ecx, %eax)
  jnz .Lin_word_8
  mov 12(%edx), %ecx
  add $16, %edx
  FLAG_ZERO_BYTES(%ecx, %ecx, %eax)
  jz .Lpass
  sub $4, %edx
  jmp .Lin_word
.Lin_word_8:
  add $4, %edx
.Lin_word_4:
  add $4, %edx
.Lin_word:
  bsf %ecx, %ecx
  shr $3, %ecx
  lea (%edx,%ecx), %eax
  sub 4(%esp), %eax
  ret $4  // the argument goes with the return
#else
#error "FastTextLength is written for x86"
#endif
#if !defined(_WIN32)
  .size FAST_TEXT_LENGTH, . - FAST_TEXT_LENGTH
  .section .note.GNU-stack, "", @progbits
#endif
