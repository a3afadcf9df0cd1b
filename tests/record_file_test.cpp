// The record's file is replaced whole: writers at once, and a reader at any moment, see one whole
// file, never a mixture, a part or an empty file; and a writer is not refused because another
// holds the file for a moment. (Processes at once need fork; threads at once meet the same
// system calls, MoveFileEx's and the rename's, on Windows too.)
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "platform/testing/testing.h"

#if !defined(_WIN32)
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

constexpr int Writers = 8;
constexpr int WritesEach = 200;

// Writer k's content: its own letter, 4 KiB longer than the writer before.
std::string ContentOf(int writer) {
  return std::string(4096 * static_cast<size_t>(writer + 1), static_cast<char>('a' + writer));
}

std::string ReadWhole(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

TEST(WriteWholeFile, WritersAtOnceInThreadsAreNeverRefused) {
  const std::string path = platform::testing::ScratchDirectory() + "/record.json";
  std::atomic<int> refused{0};
  std::vector<std::string> reasons(Writers);
  std::vector<std::thread> threads;
  for (int writer = 0; writer < Writers; ++writer)
    threads.emplace_back([&, writer] {
      const std::string content = ContentOf(writer);
      for (int i = 0; i < WritesEach / 4; ++i)
        if (!platform::WriteWholeFile(path.c_str(), content, &reasons[writer])) ++refused;
    });
  for (std::thread& thread : threads)
    thread.join();
  std::string said;
  for (const std::string& reason : reasons)
    if (!reason.empty()) said += "\"" + reason + "\" ";
  EXPECT_EQ(refused.load(), 0) << "of " << Writers * (WritesEach / 4) << " writes; " << said;
  const std::string seen = ReadWhole(path);
  bool whole = false;
  for (int writer = 0; writer < Writers; ++writer)
    whole = whole || seen == ContentOf(writer);
  EXPECT_TRUE(whole) << seen.size() << " bytes";
}

}  // namespace

#if !defined(_WIN32)
namespace {

TEST(WriteWholeFile, WritersAtOnceAndAReaderSeeOnlyWholeFiles) {
  const std::string path = platform::testing::ScratchDirectory() + "/record.json";
  std::string why;
  ASSERT_TRUE(platform::WriteWholeFile(path.c_str(), ContentOf(0), &why)) << why;
  std::vector<pid_t> children;
  for (int writer = 0; writer < Writers; ++writer) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const std::string content = ContentOf(writer);
      std::string reason;
      for (int i = 0; i < WritesEach; ++i)
        if (!platform::WriteWholeFile(path.c_str(), content, &reason)) _exit(1);
      _exit(0);
    }
    children.push_back(child);
  }
  // Read while they write: every read is one writer's whole content.
  std::vector<int> statuses(children.size(), 0);
  std::vector<bool> ended(children.size(), false);
  int reads = 0, broken = 0;
  std::string example;
  for (bool writing = true; writing;) {
    const std::string seen = ReadWhole(path);
    ++reads;
    bool whole = false;
    for (int writer = 0; writer < Writers; ++writer)
      whole = whole || seen == ContentOf(writer);
    if (!whole && broken++ == 0)
      example = std::to_string(seen.size()) + " bytes starting \"" + seen.substr(0, 1) + "\"";
    writing = false;
    for (size_t k = 0; k < children.size(); ++k) {
      if (ended[k]) continue;
      ended[k] = waitpid(children[k], &statuses[k], WNOHANG) == children[k];
      writing = writing || !ended[k];
    }
  }
  // As RunInChild gives a status, so that a signal is named.
  for (const int status : statuses)
    EXPECT_EQ(platform::testing::ChildStatusText(WIFSIGNALED(status) ? 128 + WTERMSIG(status)
                                                                     : WEXITSTATUS(status)),
              "exit code 0")
        << "a writer failed";
  EXPECT_EQ(broken, 0) << broken << " of " << reads << " reads saw no whole file, e.g. " << example;
}

}  // namespace
#endif
