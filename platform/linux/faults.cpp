// Linux: faults in a piece of work, caught by handlers for SIGILL, SIGSEGV, SIGBUS, SIGFPE and
// SIGTRAP that jump back to the start of the work; a hang ended by SIGALRM from a timer on the
// thread's own processor time, handled the same way.
#include <fenv.h>
#include <setjmp.h>
#include <signal.h>
#include <stddef.h>
#include <stdint.h>
#include <sys/time.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include "platform/faults.h"

namespace platform {

namespace {

struct FaultKind {
  int signalNumber;
  const char* name;
  const char* meaning;
  bool memory;  // the fault has an address it could not reach
};
constexpr FaultKind FaultKinds[] = {
    {SIGILL, "SIGILL", "illegal instruction", false},
    {SIGSEGV, "SIGSEGV", "invalid memory reference", true},
    {SIGBUS, "SIGBUS", "bus error", true},
    {SIGFPE, "SIGFPE", "arithmetic fault", false},
    {SIGTRAP, "SIGTRAP", "breakpoint or trace trap", false},
    {SIGALRM, "hang", "the time allowed ran out", false},
};
constexpr size_t FaultKindCount = sizeof FaultKinds / sizeof FaultKinds[0];

// A work that ruined its stack pointer still gets its fault handled, on a stack of its own.
constexpr size_t HandlerStackBytes = 64 * 1024;
alignas(16) unsigned char HandlerStack[HandlerStackBytes];

sigjmp_buf Landing;
volatile sig_atomic_t Guarding = 0;
Fault Caught;

uintptr_t InstructionOf(const void* context) {
  const auto* machine = &static_cast<const ucontext_t*>(context)->uc_mcontext;
#if defined(__x86_64__)
  return static_cast<uintptr_t>(machine->gregs[REG_RIP]);
#elif defined(__i386__)
  return static_cast<uintptr_t>(machine->gregs[REG_EIP]);
#else
  (void)machine;
  return 0;
#endif
}

// The work may have left alignment checking (AC) on, which the kernel keeps for the handler:
// the handler and everything after the jump run with it off.
void ClearAlignmentCheck() {
  constexpr unsigned AlignmentCheckFlag = 0x40000;
#if defined(__x86_64__)
  __builtin_ia32_writeeflags_u64(__builtin_ia32_readeflags_u64() & ~uint64_t{AlignmentCheckFlag});
#elif defined(__i386__)
  __builtin_ia32_writeeflags_u32(__builtin_ia32_readeflags_u32() & ~AlignmentCheckFlag);
#endif
}

// A page fault's error code says whether it was a write or an instruction fetch.
FaultAccess AccessOf(const void* context) {
  constexpr greg_t PageFaultTrap = 14, WriteBit = 2, FetchBit = 16;
  const auto* machine = &static_cast<const ucontext_t*>(context)->uc_mcontext;
  if (machine->gregs[REG_TRAPNO] != PageFaultTrap) return FaultAccess::Unknown;
  const greg_t error = machine->gregs[REG_ERR];
  if (error & FetchBit) return FaultAccess::Execute;
  return error & WriteBit ? FaultAccess::Write : FaultAccess::Read;
}

// The limit counts the processor time the work's thread uses, not the time that passes: a thread
// that another one kept off its processor, or a process stopped for a while, has not hung. The
// kernel checks the timer at each of its ticks (4 ms at 250 Hz). Where the system will not make
// the timer, the real-time one stands in.
timer_t ProcessorTimer;
bool ProcessorTimerMade = false;

bool MakeProcessorTimer() {
  if (ProcessorTimerMade) return true;
  sigevent event{};
  event.sigev_notify = SIGEV_THREAD_ID;
  event.sigev_signo = SIGALRM;
#if defined(sigev_notify_thread_id)
  event.sigev_notify_thread_id = gettid();
#else
  event._sigev_un._tid = gettid();
#endif
  ProcessorTimerMade = timer_create(CLOCK_THREAD_CPUTIME_ID, &event, &ProcessorTimer) == 0;
  return ProcessorTimerMade;
}

void SetTimer(uint64_t nanoseconds) {
  if (nanoseconds != 0 && MakeProcessorTimer()) {
    itimerspec timer{};
    timer.it_value.tv_sec = static_cast<time_t>(nanoseconds / 1000000000);
    timer.it_value.tv_nsec = static_cast<long>(nanoseconds % 1000000000);
    timer_settime(ProcessorTimer, 0, &timer, nullptr);
    return;
  }
  if (ProcessorTimerMade) {  // lifted, and the timer with it: it belongs to this thread
    timer_delete(ProcessorTimer);
    ProcessorTimerMade = false;
  }
  itimerval timer{};
  timer.it_value.tv_sec = static_cast<time_t>(nanoseconds / 1000000000);
  timer.it_value.tv_usec = static_cast<suseconds_t>(nanoseconds % 1000000000 / 1000);
  if (nanoseconds != 0 && timer.it_value.tv_sec == 0 && timer.it_value.tv_usec == 0)
    timer.it_value.tv_usec = 1;
  setitimer(ITIMER_REAL, &timer, nullptr);
}

void OnFault(int signalNumber, siginfo_t* info, void* context) {
  ClearAlignmentCheck();
  const FaultKind* kind = nullptr;
  for (const FaultKind& k : FaultKinds)
    if (k.signalNumber == signalNumber) kind = &k;
  if (signalNumber == SIGALRM && !Guarding) return;  // a limit that ran out as the work ended
  if (!Guarding || kind == nullptr) {
    // Not the work's: the default action, when the instruction runs again.
    signal(signalNumber, SIG_DFL);
    return;
  }
  Guarding = 0;
  // A general-protection fault (a non-canonical address, say) comes from the kernel without
  // the address, and a misaligned access names the instruction instead.
  const bool addressKnown = kind->memory && info->si_code != SI_KERNEL &&
                            !(signalNumber == SIGBUS && info->si_code == BUS_ADRALN);
  Caught = {kind->name,
            kind->meaning,
            InstructionOf(context),
            addressKnown ? reinterpret_cast<uintptr_t>(info->si_addr) : 0,
            addressKnown,
            kind->memory ? AccessOf(context) : FaultAccess::Unknown,
            signalNumber == SIGALRM};
  siglongjmp(Landing, 1);
}

}  // namespace

bool RunCatchingFaults(void (*work)(void*), void* context, Fault* fault) {
  stack_t ownStack{}, previousStack{};
  ownStack.ss_sp = HandlerStack;
  ownStack.ss_size = HandlerStackBytes;
  const bool stackSet = sigaltstack(&ownStack, &previousStack) == 0;
  struct sigaction handler {};
  handler.sa_sigaction = OnFault;
  handler.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&handler.sa_mask);
  struct sigaction previous[FaultKindCount];
  for (size_t i = 0; i < FaultKindCount; ++i)
    sigaction(FaultKinds[i].signalNumber, &handler, &previous[i]);
  fenv_t floatingPoint;
  fegetenv(&floatingPoint);

  // The signal mask comes back with the jump: the fault's signal is blocked in its handler.
  bool returned = false;
  if (sigsetjmp(Landing, 1) == 0) {
    Guarding = 1;
    work(context);
    Guarding = 0;
    returned = true;
  } else {
    fesetenv(&floatingPoint);
    *fault = Caught;
  }
  SetTimer(0);

  for (size_t i = 0; i < FaultKindCount; ++i)
    sigaction(FaultKinds[i].signalNumber, &previous[i], nullptr);
  if (stackSet) sigaltstack(&previousStack, nullptr);
  return returned;
}

void LimitGuardedTime(uint64_t nanoseconds) {
  SetTimer(nanoseconds);
}

}  // namespace platform
