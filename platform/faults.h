// Faults of the processor (an illegal instruction, a bad address, a bus error, an arithmetic
// fault, a breakpoint) caught in a piece of work, so that a routine that faults ends that work and
// not the program; and a piece of work that outlasts the time it allowed itself, ended the same
// way. Linux catches SIGILL, SIGSEGV, SIGBUS, SIGFPE and SIGTRAP, and ends a hang with SIGALRM
// from a timer on the thread's processor time; Windows catches the matching exceptions, and a
// watchdog thread ends a hang.
#pragma once

#include <cstdint>

namespace platform {

// What a memory fault tried to do at its address, where the system says.
enum class FaultAccess { Unknown, Read, Write, Execute };

struct Fault {
  const char* name;       // the system's name: "SIGSEGV", "EXCEPTION_ACCESS_VIOLATION"
  const char* meaning;    // in words: "invalid memory reference"
  uintptr_t instruction;  // the faulting instruction's address; 0 where unknown
  uintptr_t dataAddress;  // the address a memory fault could not reach, where known
  bool dataAddressKnown;
  FaultAccess access;  // of a memory fault
  bool hang;           // the work outlasted its time: no fault of the processor
};

// Runs work(context). Returns true when it returned; false when it faulted, with *fault filled
// in. The work is then abandoned where it stood (nothing of it runs on, no destructor of its
// frames), and the caller's state is as at the call: its stack, its registers, the signal mask,
// the floating-point control settings and the direction flag. Whatever else the work changed
// (a raised priority, say) is the caller's to put back. Faults outside the work, and faults of
// other kinds, are handled as without this call. Not nested, one thread.
bool RunCatchingFaults(void (*work)(void*), void* context, Fault* fault);

// Called inside a work that RunCatchingFaults runs: the work is ended as a hang (fault->hang, and
// the instruction it had reached) once its thread has used `nanoseconds` of processor time from
// now, unless it calls this again first; 0 lifts the limit. Every limit is lifted when
// RunCatchingFaults returns. Processor time, not the time that passes: a thread kept off its
// processor (by a thread of higher priority, or a process stopped for a while) has not hung, and
// its limit waits for it. A hang is found within about 20 ms of the limit.
void LimitGuardedTime(uint64_t nanoseconds);

}  // namespace platform
