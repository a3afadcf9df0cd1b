// Faults of the processor (an illegal instruction, a bad address, a bus error, an arithmetic
// fault) caught in a piece of work, so that a routine that faults ends that work and not the
// program. Linux catches SIGILL, SIGSEGV, SIGBUS and SIGFPE; Windows the matching exceptions.
#pragma once

#include <cstdint>

namespace platform {

struct Fault {
  const char* name;       // the system's name: "SIGSEGV", "EXCEPTION_ACCESS_VIOLATION"
  const char* meaning;    // in words: "invalid memory reference"
  uintptr_t instruction;  // the faulting instruction's address; 0 where unknown
  uintptr_t dataAddress;  // the address a memory fault could not reach, where known
  bool dataAddressKnown;
};

// Runs work(context). Returns true when it returned; false when it faulted, with *fault filled
// in. The work is then abandoned where it stood (nothing of it runs on, no destructor of its
// frames), and the caller's state is as at the call: its stack, its registers, the signal mask,
// the floating-point control settings and the direction flag. Whatever else the work changed
// (a raised priority, say) is the caller's to put back. Faults outside the work, and faults of
// other kinds, are handled as without this call. Not nested, one thread.
bool RunCatchingFaults(void (*work)(void*), void* context, Fault* fault);

}  // namespace platform
