// AsmScan: a routine written in GNU assembler; address form.
//
// searchbench-routine: label=AsmScan answer=address main-past=0 pattern-past=0
// patterns=all needs=none
//
// The plainest search, byte by byte: find the pattern's first byte, then compare the rest of the
// pattern from its second byte on; on a difference, go on at the byte after the candidate. The
// answer is the address of the match's first byte, or 0.
//
// It shows what a hand-written routine looks like here: ROUTINE_BEGIN and ROUTINE_END
// (candidates/routine.h) place it in the candidate section under the symbol each target
// wants, ROUTINE_RETURN removes the arguments where the convention says so, and every label is
// local (.L), so that the placement check sees one routine with jumps inside it. Its registers
// are named by role (TEXT_AT, PAT, ...) once per instruction set at the top, so the search is one
// text for x86-64 (Linux and Windows) and 32-bit x86; only the entry and the exits differ.
//
// Reads: nothing past either terminator. A text byte is read only while the bytes before it
// equal nonzero pattern bytes, so never past the main text's terminator; the pattern is read up
// to its terminator.
#include "candidates/routine.h"

// TEXT_AT: the text byte looked at, PAT: the pattern, FIRST: its first byte (FIRST_BYTE: the low
// byte of FIRST's register), INDEX: the index compared, RESULT: the answer. Besides them al and
// dl hold the bytes compared.
#if defined(__x86_64__)
// Only registers that both 64-bit conventions leave to the routine.
#define TEXT_AT %r8
#define PAT %r9
#define FIRST %r10d
#define FIRST_BYTE %r10b
#define INDEX %rcx
#define RESULT %rax
#elif defined(__i386__)
// The caller's registers, so they are saved on entry and put back on the way out.
#define TEXT_AT %esi
#define PAT %edi
#define FIRST %ebx
#define FIRST_BYTE %bl
#define INDEX %ecx
#define RESULT %eax
#else
#error "AsmScan is written for x86"
#endif

ROUTINE_BEGIN(AsmScan)
#if defined(__x86_64__)
  mov ROUTINE_MAIN_TEXT, TEXT_AT
  mov ROUTINE_PATTERN, PAT
#else
  // The arguments lie above the three saved registers and the return address.
  push %esi
  push %edi
  push %ebx
  mov 16(%esp), TEXT_AT
  mov 20(%esp), PAT
#endif
  movzbl (PAT), FIRST
  test FIRST, FIRST
  jz .Lnone                 // an empty pattern is never passed
.Lscan:
  movzbl (TEXT_AT), %eax
  cmp FIRST_BYTE, %al
  je .Lverify
  test %al, %al
  jz .Lnone
  inc TEXT_AT
  jmp .Lscan
.Lverify:
  mov $1, %ecx              // INDEX, from the pattern's second byte
.Lcompare:
  movzbl (PAT,INDEX), %edx
  test %edx, %edx
  jz .Lfound                // the pattern's end: every byte matched
  cmp (TEXT_AT,INDEX), %dl
  jne .Lnext
  inc INDEX
  jmp .Lcompare
.Lnext:
  inc TEXT_AT
  jmp .Lscan
.Lfound:
  mov TEXT_AT, RESULT
#if defined(__x86_64__)
  ROUTINE_RETURN
.Lnone:
  xor %eax, %eax
  ROUTINE_RETURN
#else
  jmp .Lout
.Lnone:
  xor %eax, %eax
.Lout:
  pop %ebx
  pop %edi
  pop %esi
  ROUTINE_RETURN
#endif
ROUTINE_END(AsmScan)
