// The test services themselves, on which the placement and guard-page tests rely: a child's exit
// code and faults come back, a child's changes stay in the child, a guard page and a page that is
// not executable really fault, and the child's output reaches a capture.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/platform.h"
#include "platform/testing/testing.h"
#include "text/text.h"

namespace {

// A fault ends a child as SIGSEGV would, numbered as on Linux on every system.
constexpr int FaultStatus = 128 + 11;

int ReturnContext(void* context) {
  return *static_cast<int*>(context);
}

int EndTheProcess(void*) {
  exit(5);
}

TEST(RunInChild, GivesTheWorksExitCodeForEachCallOfATest) {
  // Several calls in one test: each child runs its own work and no other.
  for (int code : {0, 42, 7, 255}) {
    EXPECT_EQ(platform::testing::RunInChild(ReturnContext, &code), code);
  }
  EXPECT_EQ(platform::testing::RunInChild(EndTheProcess, nullptr), 5)
      << "a work that ends its process ends only the child";
}

int ReadBeforeGuardedBytes(void*) {
  size_t mapped = 0;
  unsigned char* bytes = platform::testing::MapGuarded(1, &mapped);
  if (bytes == nullptr) return 1;
  bytes[0] = 1;
  return *static_cast<volatile unsigned char*>(bytes - 1);  // the guard page before them
}

int ReadAfterGuardedBytes(void*) {
  size_t mapped = 0;
  unsigned char* bytes = platform::testing::MapGuarded(1, &mapped);
  if (bytes == nullptr) return 1;
  bytes[mapped - 1] = 1;
  return *static_cast<volatile unsigned char*>(bytes + mapped);  // the guard page after them
}

// A return instruction on a page that is then made readable only.
int CallCodeThatIsNotExecutable(void*) {
  const platform::CodeSlot slot = platform::CreateCodeSlot(1);
  constexpr unsigned char Return = 0xC3;
  platform::CopyIntoCodeSlot(slot, &Return, 1);
  reinterpret_cast<void (*)()>(slot.start)();  // runs while the page is executable
  if (!platform::testing::SetCodeExecutable(slot.start, slot.start + 1, false)) return 1;
  reinterpret_cast<void (*)()>(slot.start)();
  return 0;
}

TEST(RunInChild, AFaultEndsTheChildNotTheTest) {
  for (int (*work)(void*) :
       {ReadBeforeGuardedBytes, ReadAfterGuardedBytes, CallCodeThatIsNotExecutable}) {
    EXPECT_EQ(platform::testing::RunInChild(work, nullptr), FaultStatus);
  }
}

int RunForever(void*) {
  for (;;) {
    platform::testing::CurrentProcessor();
  }
}

// How a child ended, in the words a test's message gives: a signal by its name.
TEST(RunInChild, TheStatusTextNamesTheExitCodeTheSignalOrTheTimeLimit) {
  int code = 3;
  const struct {
    const char* expected;
    int (*work)(void*);
    void* context;
    int timeoutMs;
  } cases[] = {
      {"exit code 3", ReturnContext, &code, 0},
      {"killed by SIGSEGV (status 139)", ReadAfterGuardedBytes, nullptr, 0},
      {"timed out and killed", RunForever, nullptr, 200},
  };
  for (const auto& c : cases)
    EXPECT_EQ(platform::testing::ChildStatusText(
                  platform::testing::RunInChild(c.work, c.context, c.timeoutMs)),
              c.expected);
}

int ChangedInTheChild = 0;
unsigned char* SharedCode = nullptr;

int ChangeMemoryAndProtection(void*) {
  ChangedInTheChild = 1;
  return platform::testing::SetCodeExecutable(SharedCode, SharedCode + 1, false) ? 0 : 1;
}

TEST(RunInChild, TheChildsChangesStayInTheChild) {
  const platform::CodeSlot slot = platform::CreateCodeSlot(1);
  constexpr unsigned char Return = 0xC3;
  platform::CopyIntoCodeSlot(slot, &Return, 1);
  SharedCode = slot.start;
  ASSERT_EQ(platform::testing::RunInChild(ChangeMemoryAndProtection, nullptr), 0);
  EXPECT_EQ(ChangedInTheChild, 0);
  reinterpret_cast<void (*)()>(slot.start)();  // still executable here
  platform::ReleaseCodeSlot(slot);
}

int WriteALine(void*) {
  static constexpr PaddedText Line{"from the child\r\n"};
  ConsoleWrite(Line.bytes);
  printf("and through the C library");
  fflush(stdout);
  return 0;
}

TEST(RunInChild, TheChildWritesToTheOutputOfTheMomentAndNothingElse) {
  platform::testing::BeginCapture();
  const int status = platform::testing::RunInChild(WriteALine, nullptr);
  const std::string captured = platform::testing::EndCapture();
  EXPECT_EQ(status, 0);
  EXPECT_EQ(captured, "from the child\r\nand through the C library");
}

TEST(Redirection, CaptureAndInputComeBackAsTheyWere) {
  static constexpr PaddedText Outer{"outer"};
  static constexpr PaddedText Second{"second"};
  platform::testing::BeginCapture();
  ConsoleWrite(Outer.bytes);
  platform::testing::RedirectInputFromBytes("k");
  const int32_t key = WaitForKey();
  platform::testing::RestoreInput();
  const std::string captured = platform::testing::EndCapture();
  EXPECT_EQ(key, 'k');
  EXPECT_EQ(captured, "outer");
  // A second capture starts empty.
  platform::testing::BeginCapture();
  ConsoleWrite(Second.bytes);
  EXPECT_EQ(platform::testing::EndCapture(), "second");
}

}  // namespace
