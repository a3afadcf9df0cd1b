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
// local (.L), so that the placement check sees one routine with jumps inside it.
//
// Reads: nothing past either terminator. A text byte is read only while the bytes before it
// equal nonzero pattern bytes, so never past the main text's terminator; the pattern is read up
// to its terminator.
#include "candidates/routine.h"

ROUTINE_BEGIN(AsmScan)
#if defined(__x86_64__)
  // r8: the text byte looked at, r9: the pattern, r10: its first byte, rcx: the index compared.
  // Only registers that both 64-bit conventions leave to the routine.
  mov ROUTINE_MAIN_TEXT, %r8
  mov ROUTINE_PATTERN, %r9
  movzbl (%r9), %r10d
  test %r10d, %r10d
  jz .Lnone                 // an empty pattern is never passed
.Lscan:
  movzbl (%r8), %eax
  cmp %r10b, %al
  je .Lverify
  test %al, %al
  jz .Lnone
  inc %r8
  jmp .Lscan
.Lverify:
  mov $1, %ecx
.Lcompare:
  movzbl (%r9,%rcx), %edx
  test %edx, %edx
  jz .Lfound                // the pattern's end: every byte matched
  cmp (%r8,%rcx), %dl
  jne .Lnext
  inc %rcx
  jmp .Lcompare
.Lnext:
  inc %r8
  jmp .Lscan
.Lfound:
  mov %r8, %rax
  ROUTINE_RETURN
.Lnone:
  xor %eax, %eax
  ROUTINE_RETURN
#elif defined(__i386__)
  // esi: the text byte looked at, edi: the pattern, ebx: its first byte, ecx: the index compared.
  // The three are the caller's, so they are saved; the arguments lie above them and the return
  // address.
  push %esi
  push %edi
  push %ebx
  mov 16(%esp), %esi
  mov 20(%esp), %edi
  movzbl (%edi), %ebx
  test %ebx, %ebx
  jz .Lnone                 // an empty pattern is never passed
.Lscan:
  movzbl (%esi), %eax
  cmp %bl, %al
  je .Lverify
  test %al, %al
  jz .Lnone
  inc %esi
  jmp .Lscan
.Lverify:
  mov $1, %ecx
.Lcompare:
  movzbl (%edi,%ecx), %edx
  test %edx, %edx
  jz .Lfound                // the pattern's end: every byte matched
  cmp (%esi,%ecx), %dl
  jne .Lnext
  inc %ecx
  jmp .Lcompare
.Lnext:
  inc %esi
  jmp .Lscan
.Lfound:
  mov %esi, %eax
  jmp .Lout
.Lnone:
  xor %eax, %eax
.Lout:
  pop %ebx
  pop %edi
  pop %esi
  ROUTINE_RETURN
#else
#error "AsmScan is written for x86"
#endif
ROUTINE_END(AsmScan)
