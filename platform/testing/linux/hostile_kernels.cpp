// Linux test services: kernels that refuse writable code, memory files or a priority restore;
// the priority and processor in force; signals by name.
#include <errno.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <signal.h>
#include <stddef.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/syscall.h>

#include <string>

#include "platform/platform.h"
#include "platform/testing/testing.h"

namespace platform::testing {

namespace {

#if defined(__x86_64__)
constexpr uint32_t ThisArchitecture = AUDIT_ARCH_X86_64;
#else
constexpr uint32_t ThisArchitecture = AUDIT_ARCH_I386;
#endif

// A filter that refuses one system call with EPERM: always (argument -1), or where the low 32
// bits of its argument number `argument` equal `value`.
bool RefuseSystemCall(long number, int argument, uint32_t value) {
  constexpr uint32_t Allow = SECCOMP_RET_ALLOW, Refuse = SECCOMP_RET_ERRNO | EPERM;
  const uint32_t argumentLow =  // little-endian: the low half comes first
      static_cast<uint32_t>(offsetof(seccomp_data, args) +
                            sizeof(uint64_t) * (argument < 0 ? 0 : argument));
  const sock_filter refuseAlways = BPF_STMT(BPF_RET | BPF_K, Refuse);
  const sock_filter loadArgument = BPF_STMT(BPF_LD | BPF_W | BPF_ABS, argumentLow);
  sock_filter program[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, ThisArchitecture, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, Allow),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<uint32_t>(number), 1, 0),
      BPF_STMT(BPF_RET | BPF_K, Allow),
      argument < 0 ? refuseAlways : loadArgument,
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, value, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, Allow),
      BPF_STMT(BPF_RET | BPF_K, Refuse),
  };
  sock_fprog filter{static_cast<unsigned short>(sizeof program / sizeof program[0]), program};
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0;
}

}  // namespace

bool ForbidWritableCode() {
  constexpr int SetMemoryDenyWriteExecute = 65, RefuseExecGain = 1;  // PR_SET_MDWE, since 6.3
  return prctl(SetMemoryDenyWriteExecute, RefuseExecGain, 0, 0, 0) == 0;
}

bool RefuseMemoryFiles() {
  return RefuseSystemCall(SYS_memfd_create, -1, 0);
}

bool MakePriorityRestoreFail() {
  sched_param none{};
  if (sched_setscheduler(0, SCHED_BATCH, &none) != 0) return false;
  return RefuseSystemCall(SYS_sched_setscheduler, 1, SCHED_BATCH);
}

bool AtRealTimePriority() {
  const int policy = sched_getscheduler(0);
  return policy == SCHED_FIFO || policy == SCHED_RR;
}

int CurrentProcessor() {
  return sched_getcpu();
}

int SignalByName(const char* name) {
  const std::string wanted(name);
  if (wanted.rfind("RTMIN+", 0) == 0) return SIGRTMIN + atoi(name + 6);
  for (int s = 1; s < NSIG; ++s) {
    const char* abbreviation = sigabbrev_np(s);
    if (abbreviation != nullptr && wanted == abbreviation) return s;
  }
  return 0;
}

}  // namespace platform::testing
