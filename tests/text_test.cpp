// The text, console, file and processor routines.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/testing/testing.h"
#include "text/text.h"

namespace {

using platform::testing::ChildStatusText;

// A text at a chosen offset from a 4-byte boundary, with room after it for the word scan.
struct PlacedText {
  alignas(16) char storage[64];
  char* text;
  PlacedText(const std::string& content, size_t offset, char after) {
    std::memset(storage, after, sizeof storage);
    text = storage + offset;
    std::memcpy(text, content.data(), content.size());
    text[content.size()] = 0;
  }
};

TEST(TextLength, BothRoutinesAgreeForEveryLengthAndOffset) {
  for (char fill : {'a', '\x80', '\xff'}) {
    for (size_t length = 0; length <= 40; ++length) {
      for (size_t offset = 0; offset < 4; ++offset) {
        // A 0x01 right after the terminator borrows into a spurious flag; it must not count.
        const PlacedText placed(std::string(length, fill), offset, '\x01');
        EXPECT_EQ(TextLength(placed.text), length) << length << " at " << offset;
        EXPECT_EQ(FastTextLength(placed.text), length) << length << " at " << offset;
      }
    }
  }
}

TEST(TextLength, HighBytesAreOrdinaryCharacters) {
  std::string high;
  for (int b = 0x80; b <= 0xFF; ++b)
    high.push_back(static_cast<char>(b));
  std::vector<char> buffer(high.begin(), high.end());
  buffer.insert(buffer.end(), 4, 0);
  EXPECT_EQ(FastTextLength(buffer.data()), 128u);
  EXPECT_EQ(TextLength(buffer.data()), 128u);
}

TEST(CopyCount, CopiesAtMostNBytesAndTerminates) {
  char d[16];
  std::memset(d, 'x', sizeof d);
  EXPECT_EQ(CopyCount("abcdef", d, 3), d);
  EXPECT_STREQ(d, "abc");
  std::memset(d, 'x', sizeof d);
  CopyCount("ab", d, 5);
  EXPECT_STREQ(d, "ab");
  EXPECT_EQ(d[3], 'x') << "nothing is written after the source's terminator";
  CopyCount("abc", d, 0);
  EXPECT_STREQ(d, "");
}

TEST(CopyCount, CutsInPlace) {
  char t[16] = "abcdefghijklmno";  // 15 bytes
  EXPECT_EQ(CopyCount(t, t, 7), t);
  EXPECT_STREQ(t, "abcdefg");
}

TEST(FormatField, AlignsCutsAndLeavesOtherModesAlone) {
  struct Case {
    const char* text;
    uint32_t width;
    int32_t mode;
    const char* expected;
  };
  const Case cases[] = {
      {"Type", 8, 0, "Type    "},
      {"Short", 9, 1, "    Short"},
      {"=====================", 8, 0, "========"},
      {"123456789012", 9, 1, "123456789"},
      {"12345678", 8, 0, "12345678"},
      {"123456789", 9, 1, "123456789"},
      {"", 9, 1, "         "},
      {"", 8, 0, "        "},
  };
  for (const Case& c : cases) {
    char out[32];
    std::memset(out, '#', sizeof out);
    FormatField(c.text, out, c.width, c.mode);
    EXPECT_STREQ(out, c.expected) << c.text << " width " << c.width << " mode " << c.mode;
  }
  char untouched[16] = "unchanged";
  FormatField("Type", untouched, 8, 2);
  EXPECT_STREQ(untouched, "unchanged");
}

TEST(FormatField, OutputMayFollowTheTextDirectly) {
  char buffer[32] = "Short";
  FormatField(buffer, buffer + 6, 9, 1);
  EXPECT_STREQ(buffer + 6, "    Short");
}

TEST(RemoveAll, RemovesEveryOccurrenceFromLeftToRight) {
  struct Case {
    const char* text;
    const char* pattern;
    const char* expected;
  };
  const Case cases[] = {
      {"aabb", "ab", "ab"},  // a joined occurrence is not removed again
      {"aaaa", "aa", ""},    // back-to-back occurrences
      {"aaa", "aa", "a"},
      {"abc", "x", "abc"},
      {"abc", "abc", ""},
      {"abcabcab", "abc", "ab"},
      {"Mainstr/Substr1", "Mainstr/", "Substr1"},
      {"xabcdefghiy", "abcdefghi", "xy"},  // longer than one pass of four
  };
  for (const Case& c : cases) {
    char out[32];
    EXPECT_EQ(RemoveAll(c.text, out, c.pattern), out);
    EXPECT_STREQ(out, c.expected) << c.text << " less " << c.pattern;
    char inPlace[32];
    std::strcpy(inPlace, c.text);
    RemoveAll(inPlace, inPlace, c.pattern);
    EXPECT_STREQ(inPlace, c.expected) << "in place: " << c.text << " less " << c.pattern;
  }
}

TEST(FormatDecimal, SignedValuesIncludingTheExtremes) {
  const std::pair<int32_t, const char*> cases[] = {
      {0, "0"},
      {-1, "-1"},
      {10, "10"},
      {7, "7"},
      {-338, "-338"},
      {1410065407, "1410065407"},
      {2147483647, "2147483647"},
      {INT32_MIN, "-2147483648"},
      {4294967, "4294967"},
  };
  for (const auto& [value, expected] : cases) {
    char out[DecimalRoom];
    FormatDecimal(value, out);
    EXPECT_STREQ(out, expected);
  }
}

TEST(FormatWideDecimal, SignedValuesIncludingThe64BitExtremes) {
  const std::pair<int64_t, const char*> cases[] = {
      {0, "0"},
      {-1, "-1"},
      {4294967296, "4294967296"},
      {-1283211860, "-1283211860"},
      {INT64_MAX, "9223372036854775807"},
      {INT64_MIN, "-9223372036854775808"},
  };
  for (const auto& [value, expected] : cases) {
    char out[WideDecimalRoom];
    FormatWideDecimal(value, out);
    EXPECT_STREQ(out, expected);
  }
}

// --- Files --------------------------------------------------------------------------------

class LoadWholeFileTest : public ::testing::Test {
 protected:
  std::string directory = platform::testing::ScratchDirectory();
  void TearDown() override { std::filesystem::remove_all(directory); }
  std::string Write(const std::string& name, const std::string& content) {
    const std::string path = directory + "/" + name;
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }
  char* buffer = reinterpret_cast<char*>(0x1234);
  uint32_t count = 77;
};

TEST_F(LoadWholeFileTest, MissingFileLeavesBothPlacesAlone) {
  EXPECT_EQ(LoadWholeFile((directory + "/absent").c_str(), &buffer, &count), 0);
  EXPECT_EQ(buffer, reinterpret_cast<char*>(0x1234));
  EXPECT_EQ(count, 77u);
}

TEST_F(LoadWholeFileTest, EmptyFileGivesAZeroFilledMargin) {
  ASSERT_EQ(LoadWholeFile(Write("empty", "").c_str(), &buffer, &count), 1);
  EXPECT_EQ(count, 0u);
  for (uint32_t i = 0; i < CorpusMarginBytes; ++i)
    EXPECT_EQ(buffer[i], 0) << i;
  platform::ReleaseBlock(buffer);
}

TEST_F(LoadWholeFileTest, ContentIsFollowedByTheMarginAndAZeroEndsTheText) {
  const std::string content("Dup\0licate inc", 14);
  ASSERT_EQ(LoadWholeFile(Write("zero", content).c_str(), &buffer, &count), 1);
  EXPECT_EQ(count, 14u);
  EXPECT_EQ(std::memcmp(buffer, content.data(), 14), 0);
  for (uint32_t i = 0; i < CorpusMarginBytes; ++i)
    EXPECT_EQ(buffer[14 + i], 0) << i;
  EXPECT_EQ(TextLength(buffer), 3u);
  platform::ReleaseBlock(buffer);
}

TEST_F(LoadWholeFileTest, BackslashPathFromTheRoot) {
  Write("corpus.inc", "Duplicate inc");
  std::string path = directory + "/corpus.inc";
  for (char& c : path)
    if (c == '/') c = '\\';
  ASSERT_EQ(LoadWholeFile(path.c_str(), &buffer, &count), 1);
  EXPECT_STREQ(buffer, "Duplicate inc");
  platform::ReleaseBlock(buffer);
}

TEST_F(LoadWholeFileTest, DirectoryAndFilesTooLongForTheReferenceAreNotLoaded) {
  // The reference search measures texts in signed 32 bits: one byte more than it can count is
  // refused, as is the largest size whose block still fits 32-bit sizes.
  const std::string sparse = directory + "/sparse";
  const unsigned long long sizes[] = {LargestCorpusBytes + 1, (1ull << 31) + 100, (1ull << 32) - 33,
                                      5ull << 30};
  EXPECT_EQ(LoadWholeFile(directory.c_str(), &buffer, &count), 0);
  for (unsigned long long size : sizes) {
    ASSERT_TRUE(platform::testing::CreateSparseFile(sparse, size));
    char* loaded = reinterpret_cast<char*>(0x1234);
    uint32_t loadedCount = 77;
    EXPECT_EQ(LoadWholeFile(sparse.c_str(), &loaded, &loadedCount), 0) << size;
    EXPECT_EQ(loaded, reinterpret_cast<char*>(0x1234)) << size;
    EXPECT_EQ(loadedCount, 77u) << size;
    if (loadedCount != 77u) platform::ReleaseBlock(loaded);
  }
}

// In a child, so that a loader that hangs in the open fails the test instead of holding it.
// Bit 0 of the result: the file was loaded; bit 1: it was opened.
int LoadSpecialFile(void* context) {
  const auto* file = static_cast<const platform::testing::SpecialFile*>(context);
  char* buffer = nullptr;
  uint32_t count = 0;
  const int loaded = LoadWholeFile(file->path.c_str(), &buffer, &count);
  return loaded | (platform::testing::WasOpened(*file) ? 2 : 0);
}

// Not in the fixture: on Windows the child is a new run of the test, which would leave a scratch
// directory of its own behind.
TEST(LoadWholeFile, NothingButARegularFileIsOpened) {
  using Kind = platform::testing::SpecialFileKind;
  const struct {
    const char* name;
    Kind kind;
  } cases[] = {
      {"a FIFO, which waits for a writer", Kind::Pipe},
      {"a FIFO through a symbolic link", Kind::PipeThroughLink},
      {"a device", Kind::Device},
      {"a device through a symbolic link", Kind::DeviceThroughLink},
  };
  constexpr int TimeLimitMs = 5000;
  int tried = 0;
  for (const auto& c : cases) {
    platform::testing::SpecialFile file;
    if (platform::testing::MakeSpecialFile(c.kind, &file)) {
      ++tried;
      EXPECT_EQ(ChildStatusText(platform::testing::RunInChild(LoadSpecialFile, &file, TimeLimitMs)),
                ChildStatusText(0))
          << c.name << ": exit code 1 loaded it, 2 opened it";
    }
    platform::testing::RemoveSpecialFile(file);
  }
  EXPECT_GT(tried, 0) << "no special file could be made here";
}

// --- Console ------------------------------------------------------------------------------

TEST(ConsoleWrite, WritesBytesUnchangedAndCountsThem) {
  static constexpr PaddedText Empty{""};
  static constexpr PaddedText Bytes{"a\r\nb\t\xff"};
  platform::testing::BeginCapture();
  const uint32_t empty = ConsoleWrite(Empty.bytes);
  const uint32_t written = ConsoleWrite(Bytes.bytes);
  const std::string out = platform::testing::EndCapture();
  EXPECT_EQ(empty, 0u);
  EXPECT_EQ(written, 6u);
  EXPECT_EQ(out, "a\r\nb\t\xff");
}

TEST(ConsoleWrite, ClosedReaderLosesTheTextButNotTheProcess) {
  static constexpr PaddedText Lost{"lost"};
  platform::testing::RedirectOutputToBrokenPipe();
  const uint32_t written = ConsoleWrite(Lost.bytes);
  platform::testing::RestoreOutput();
  EXPECT_EQ(written, 0u);
}

TEST(WaitForKey, EndsAtOnceWithoutInput) {
  platform::testing::RedirectInputFromNull();
  const int32_t key = WaitForKey();
  platform::testing::RestoreInput();
  EXPECT_EQ(key, -1);
}

TEST(WaitForKey, ReadsOneByteFromAPipe) {
  // Not a terminal: a key is at most one byte, so nothing can hang on a partial sequence.
  platform::testing::RedirectInputFromBytes("\x1b[Ax");
  const int32_t key = WaitForKey();
  platform::testing::RestoreInput();
  EXPECT_EQ(key, 0x1b);
}

// On a terminal: keys typed earlier are dropped, one key is read without echo, a key of several
// bytes counts once, and the terminal's settings come back, also after Ctrl-C.
#if !defined(_WIN32)
int WaitForKeyAsExitCode(void*) {
  return WaitForKey() & 0xFF;
}
#endif

TEST(WaitForKey, OnATerminal) {
#if defined(_WIN32)
  GTEST_SKIP() << "types Unix terminal sequences; a Windows console delivers keys as codes";
#else
  struct Case {
    const char* name;
    std::string before, during;
    int status;  // the last code of the key, or 128 + SIGINT
  };
  const Case cases[] = {
      {"a letter", "", "q", 'q'},
      {"a key typed before the wait does not count", "x", "y", 'y'},
      {"a cursor key is one key", "", "\x1b[A", 'A'},
      {"a function key is one key", "", "\x1b[15~", '~'},
      {"Enter", "", "\r", '\n'},
      {"Ctrl-C", "", "\x03", 128 + 2},
  };
  for (const Case& c : cases) {
    const platform::testing::TerminalRun run =
        platform::testing::RunOnTerminal(WaitForKeyAsExitCode, nullptr, c.before, c.during);
    EXPECT_EQ(ChildStatusText(run.status), ChildStatusText(c.status)) << c.name;
    EXPECT_TRUE(run.settingsRestored) << c.name;
    EXPECT_EQ(run.echoed.find_first_of("qyA~"), std::string::npos)
        << c.name << ": echoed \"" << run.echoed << "\"";
  }
#endif
}

// A pipe whose writer stays open and silent: waiting for it would hold the program for ever.
int WaitForKeyOnAnOpenPipe(void*) {
  platform::testing::RedirectInputFromOpenPipe();
  const int32_t key = WaitForKey();
  platform::testing::RestoreInput();
  return key == NoKey ? 0 : 1;
}

TEST(WaitForKey, NeverWaitsOnAPipeWhoseWriterStaysOpen) {
  constexpr int TimeLimitMs = 5000;
  EXPECT_EQ(
      ChildStatusText(platform::testing::RunInChild(WaitForKeyOnAnOpenPipe, nullptr, TimeLimitMs)),
      ChildStatusText(0))
      << "timed out: it waited";
}

#if !defined(_WIN32)
// The prompt goes to a file: nobody sees it, so nobody is waited for.
int WaitForKeyWithOutputInAFile(void*) {
  platform::testing::BeginCapture();
  const int32_t key = WaitForKey();
  platform::testing::EndCapture();
  return key & 0xFF;
}

// The ways a terminal and a user can upset the wait: each ends as it should, with the terminal's
// settings back and nothing typed left over for the shell.
TEST(WaitForKey, OnAHostileTerminal) {
  using Step = platform::testing::TerminalStep;
  const int stopSignal = platform::testing::SignalByName("STOP");
  struct Case {
    const char* name;
    int (*work)(void*);
    std::vector<Step> steps;
    int status;
    int stops;
    // Whether a byte typed late comes late for the job is up to the scheduler: the job held up
    // on a busy machine finds the whole key there at once and rightly reads it whole, and the
    // test held up types the byte after the job has stopped reading it away. Such a case is
    // tried again, up to TimedTries times; the same outcome on every try is a fault.
    bool timed = false;
  };
  constexpr int TimedTries = 5;
  const Case cases[] = {
      {"^Z, then fg: raw mode again, no echo, no Enter needed",
       WaitForKeyAsExitCode,
       {Step::Start(), Step::RawMode(), Step::TypeKeys("\x1a"), Step::Stopped(), Step::RawMode(),
        Step::TypeKeys("q")},
       'q',
       1},
      {"stopped from outside, then continued",
       WaitForKeyAsExitCode,
       {Step::Start(), Step::RawMode(), Step::Send(stopSignal), Step::Stopped(), Step::RawMode(),
        Step::TypeKeys("q")},
       'q',
       1},
      {"keys typed fast after the first",
       WaitForKeyAsExitCode,
       {Step::Start(), Step::RawMode(), Step::TypeKeys("qwerty")},
       'q',
       0},
      // 90 ms: midway between the 30 ms a key's bytes may take and the 150 ms of quiet that ends
      // the reading away, so that a job or a test held up for less than 60 ms still gives a tail
      // late for the key and in time to be read away.
      {"the tail of a cursor key arrives late",
       WaitForKeyAsExitCode,
       {Step::Start(), Step::RawMode(), Step::TypeKeys("\x1b["), Step::Wait(90),
        Step::TypeKeys("A")},
       '[',
       0,
       true},
      {"the prompt went to a file", WaitForKeyWithOutputInAFile, {Step::Start()}, NoKey & 0xFF, 0},
  };
  constexpr int TimeLimitMs = 5000;
  for (const Case& c : cases) {
    platform::testing::TerminalRun run{};
    for (int tried = 0; tried < (c.timed ? TimedTries : 1); ++tried) {
      run = platform::testing::RunOnTerminal(c.work, nullptr, c.steps, TimeLimitMs);
      if (run.status == c.status && run.leftOver.empty()) break;
    }
    EXPECT_EQ(ChildStatusText(run.status), ChildStatusText(c.status)) << c.name;
    EXPECT_EQ(run.stops, c.stops) << c.name;
    EXPECT_TRUE(run.settingsRestored) << c.name;
    EXPECT_EQ(run.leftOver, "") << c.name << ": would reach the shell";
    EXPECT_EQ(run.echoed.find('q'), std::string::npos)
        << c.name << ": echoed \"" << run.echoed << "\"";
  }
}

TEST(WaitForKey, EverySignalThatEndsTheProcessPutsTheTerminalBack) {
  using Step = platform::testing::TerminalStep;
  for (const char* name : {"USR1", "USR2", "ALRM", "XCPU", "XFSZ", "VTALRM", "PROF", "TERM", "HUP",
                           "QUIT", "PWR", "RTMIN+1"}) {
    const int signalNumber = platform::testing::SignalByName(name);
    ASSERT_NE(signalNumber, 0) << name;
    const platform::testing::TerminalRun run = platform::testing::RunOnTerminal(
        WaitForKeyAsExitCode, nullptr, {Step::Start(), Step::RawMode(), Step::Send(signalNumber)});
    EXPECT_EQ(ChildStatusText(run.status), ChildStatusText(128 + signalNumber))
        << "SIG" << name << " ends it";
    EXPECT_TRUE(run.settingsRestored) << "SIG" << name;
  }
}

// Started under `setsid` with a terminal that is not its controlling terminal, the program is in
// no foreground group; what it changed it puts back all the same.
TEST(WaitForKey, ATerminalThatIsNotTheControllingOneIsPutBackToo) {
  using Step = platform::testing::TerminalStep;
  constexpr int TimeLimitMs = 5000;
  const auto outside = platform::testing::TerminalSession::NotControlling;
  const platform::testing::TerminalRun key = platform::testing::RunOnTerminal(
      WaitForKeyAsExitCode, nullptr, {Step::Start(), Step::RawMode(), Step::TypeKeys("q")},
      TimeLimitMs, outside);
  EXPECT_EQ(ChildStatusText(key.status), ChildStatusText('q'));
  EXPECT_TRUE(key.settingsRestored) << "after a key";
  EXPECT_EQ(key.echoed.find('q'), std::string::npos) << "echoed \"" << key.echoed << "\"";
  for (const char* name : {"TERM", "INT", "USR1", "HUP"}) {
    const int signalNumber = platform::testing::SignalByName(name);
    const platform::testing::TerminalRun run = platform::testing::RunOnTerminal(
        WaitForKeyAsExitCode, nullptr, {Step::Start(), Step::RawMode(), Step::Send(signalNumber)},
        TimeLimitMs, outside);
    EXPECT_EQ(ChildStatusText(run.status), ChildStatusText(128 + signalNumber))
        << "SIG" << name << " ends it";
    EXPECT_TRUE(run.settingsRestored) << "SIG" << name << " left the terminal without echo";
  }
}
#endif

// --- Processor line -----------------------------------------------------------------------

struct BrandCase {
  const char* name;
  std::string brand;  // up to 48 bytes, zero-filled
  uint32_t third, fourth;
  uint32_t expectedCount;
  std::string expectedLine;
};

std::string PrintWith(int32_t flag, const BrandCase& c, uint32_t* count) {
  uint32_t values[12] = {};
  std::memcpy(values, c.brand.data(), std::min<size_t>(c.brand.size(), 48));
  platform::testing::BeginCapture();
  *count = PrintProcessorFrom(flag, values, c.third, c.fourth);
  return platform::testing::EndCapture();
}

TEST(PrintProcessor, LineFromBrandAndFeatureBits) {
  constexpr uint32_t Sse = 1u << 25, Sse2 = 1u << 26, Sse3 = 1u << 0, Ssse3 = 1u << 9;
  const std::string full48 = "0123456789abcdef0123456789abcdef0123456789ABCDEF";
  const BrandCase cases[] = {
      {"all four", "  Example CPU 3.00GHz", Sse3 | Ssse3, Sse | Sse2, 4,
       "Example CPU 3.00GHz (SSE4)\r\n"},
      {"one", "Cpu  x ", 0, Sse, 1, "Cpu  x  (SSE1)\r\n"},
      {"two, other bits ignored", "C", 0xFFFFFDFEu, Sse | Sse2 | 1u, 2, "C (SSE2)\r\n"},
      {"none: no mark, no line end", "   Plain", 0, 0, 0, "Plain"},
      {"48 bytes, no zero", full48, 0, Sse, 1, full48 + " (SSE1)\r\n"},
      {"spaces only", std::string(48, ' '), Sse3, 0, 1, " (SSE1)\r\n"},
  };
  for (const BrandCase& c : cases) {
    uint32_t count = 0;
    EXPECT_EQ(PrintWith(1, c, &count), c.expectedLine) << c.name;
    EXPECT_EQ(count, c.expectedCount) << c.name;
    EXPECT_EQ(PrintWith(0, c, &count), "") << c.name << ": flag 0 prints nothing";
    EXPECT_EQ(count, c.expectedCount) << c.name << ": flag 0 still counts";
  }
}

TEST(PrintProcessor, ThisMachinesLineEndsTheWayItsCountSays) {
  platform::testing::BeginCapture();
  const uint32_t count = PrintProcessor(1);
  const std::string line = platform::testing::EndCapture();
  EXPECT_LE(count, 4u);
  EXPECT_NE(line.substr(0, 1), " ");
  if (count != 0) {
    EXPECT_EQ(line.substr(line.size() - 9), " (SSE" + std::to_string(count) + ")\r\n");
  }
}

}  // namespace
