/*
 * Builds the list of searches that the companion benchmark checks and times, each with its
 * expected answers worked out while the list is built. The report cases and the two sweeps append
 * to the caller's vector through one shared helper. Sweep texts and patterns are stored before a
 * case refers to them, so the caller may drop its sweep texts afterwards. A sweep point that a
 * text cannot give leaves a line in the skipped list instead of a case.
 */
#include "bench/companion/cases.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string_view>

#include "bench/companion/generated_texts.h"
#include "bench/companion/routines.h"
#include "bench/companion/stored_texts.h"
#include "candidates/contract.h"
#include "harness/test_cases.h"

namespace companion {

// The start-up reads this once, after the answer check, so a line added later would go unreported.
std::vector<std::string> Skipped;

void Skip(const std::string& line) {
  Skipped.push_back(line);
}

namespace {

// Works out two answers: memmem is bounded by the lengths given, while ReferenceFind gets no
// length, so both strings must end in a zero byte.
SearchCase MakeCase(std::string name, const char* mainText, size_t mainLength,
                    const StoredText& pattern) {
  const int64_t plain = PositionOf(
      static_cast<const char*>(memmem(mainText, mainLength, pattern.bytes, pattern.length)),
      mainText);
  return {std::move(name),
          mainText,
          mainLength,
          pattern.bytes,
          pattern.length,
          ReferenceFind(1, mainText, pattern.bytes),
          plain};
}

}  // namespace

// Only the pattern is stored here; corpusText must outlive the cases, and the start-up releases a
// loaded corpus only after the benchmarks.
void AddReportCases(std::vector<SearchCase>& cases, const char* corpusText) {
  for (const TestCaseRow& row : TestCaseTable) {
    const char* mainText = row.mainText != nullptr ? row.mainText : corpusText;
    const std::string descriptor = row.descriptor;
    const std::string name = std::string("report/") + row.columnName + "/" + descriptor;
    cases.push_back(MakeCase(name, mainText, std::strlen(mainText),
                             Store(std::string_view(row.pattern, std::strlen(row.pattern)))));
  }
}

namespace {

// A pattern of `length` bytes that does not occur in the text: the needle's prefix, or, where the
// text holds it (a user's file may), the prefix with its last byte replaced. Empty when none of
// those is absent.
std::string AbsentPattern(std::string_view text, size_t length) {
  std::string pattern(SweepNeedle, length);
  if (text.find(pattern) == std::string_view::npos) return pattern;
  // Starts at 1 because a zero byte would end the pattern early for routines that look for its
  // terminator.
  for (int last = 1; last < 256; ++last) {
    pattern.back() = static_cast<char>(last);
    if (text.find(pattern) == std::string_view::npos) return pattern;
  }
  return {};
}

std::vector<size_t> TextSweepLengths(bool shortMode) {
  // Returned unsorted, so the short list must already ascend: AddTextSweep cuts it at the first
  // length that is too long.
  if (shortMode) return {std::begin(ShortTextLengths), std::end(ShortTextLengths)};
  std::vector<size_t> lengths;
  for (size_t length = ShortestSweepText; length <= LongestSweepText; length *= 2)
    lengths.push_back(length);
  lengths.insert(lengths.end(), std::begin(OddSweepLengths), std::end(OddSweepLengths));
  std::sort(lengths.begin(), lengths.end());
  return lengths;
}

}  // namespace

void AddTextSweep(std::vector<SearchCase>& cases, const SweepText& text, bool shortMode) {
  std::vector<size_t> lengths = TextSweepLengths(shortMode);
  // Relies on ascending order. With lengths 16, 32 and 64 on a 40-byte text this stops at 64: one
  // length is reported and dropped, two stay.
  const auto tooLong = std::find_if(lengths.begin(), lengths.end(),
                                    [&](size_t length) { return length > text.content.size(); });
  if (tooLong != lengths.end()) {
    Skip(std::string("textlen/") + text.name + ": " + std::to_string(lengths.end() - tooLong) +
         " lengths above the text's " + std::to_string(text.content.size()) + " bytes");
    lengths.erase(tooLong, lengths.end());
  }
  // Each prefix is stored once and shared by all pattern lengths, so these pointers must survive
  // the later Store calls.
  std::vector<const StoredText*> prefixes;
  for (size_t length : lengths)
    prefixes.push_back(&Store(std::string_view(text.content).substr(0, length)));
  for (size_t patternLength : TextSweepPatternLengths) {
    const std::string series =
        std::string("textlen/") + text.name + "/p" + std::to_string(patternLength);
    // Searched for in the whole text, so it is absent from every prefix as well.
    const std::string pattern = AbsentPattern(text.content, patternLength);
    if (pattern.empty()) {
      Skip(series + ": no absent pattern of this length derived from the needle");
      continue;
    }
    if (pattern.compare(0, patternLength, SweepNeedle, patternLength) != 0)
      std::fprintf(stderr, "%s: the needle's prefix occurs in this text; its last byte is 0x%02X\n",
                   series.c_str(), static_cast<unsigned char>(pattern.back()));
    const StoredText& stored = Store(pattern);
    for (size_t i = 0; i < lengths.size(); ++i)
      cases.push_back(MakeCase(series + "/" + std::to_string(lengths[i]), prefixes[i]->bytes,
                               prefixes[i]->length, stored));
  }
}

namespace {

// The pattern of n bytes that sits at a sweep text's end: the needle's prefix; for one byte, where
// the text already holds the needle's first byte, the first byte value from '!' on (wrapping past
// 0xFF to 0x01) that the text lacks, if any.
std::string EndPattern(std::string_view body, size_t n) {
  const std::string prefix(SweepNeedle, n);
  if (n != 1 || body.find(prefix) == std::string_view::npos) return prefix;
  for (unsigned step = 0; step < 255; ++step) {
    // '!' is 33, so step 0 gives 33, step 222 gives 255, step 223 wraps to 1 and step 254 gives
    // 32; zero never comes up.
    const char byte = static_cast<char>(1 + ('!' - 1 + step) % 255);
    if (body.find(byte) == std::string_view::npos) return std::string(1, byte);
  }
  // Still present in the body; the caller's position check then skips the case.
  return prefix;
}

}  // namespace

void AddPatternSweep(std::vector<SearchCase>& cases, const SweepText& text, bool shortMode) {
  const size_t textBytes =
      std::min(shortMode ? ShortPatternSweepTextBytes : PatternSweepTextBytes, text.content.size());
  const std::string series = std::string("patlen/") + text.name + "/t" + std::to_string(textBytes);
  const size_t* lengths =
      shortMode ? std::begin(ShortPatternLengths) : std::begin(PatternSweepLengths);
  const size_t* end = shortMode ? std::end(ShortPatternLengths) : std::end(PatternSweepLengths);
  for (; lengths != end; ++lengths) {
    const size_t n = *lengths;
    const std::string name = series + "/p" + std::to_string(n);
    // Also keeps the unsigned textBytes - n below from wrapping.
    if (n >= textBytes) {
      Skip(name + ": the text is not longer than the pattern");
      continue;
    }
    std::string content = text.content.substr(0, textBytes - n);
    const std::string pattern = EndPattern(content, n);
    if (pattern.compare(0, n, SweepNeedle, n) != 0)
      std::fprintf(stderr, "%s: the text holds the needle's first byte; the pattern is 0x%02X\n",
                   name.c_str(), static_cast<unsigned char>(pattern[0]));
    content += pattern;
    // Also catches a match that starts in the body and runs into the appended pattern: "xa"
    // followed by "aa" matches at 1, not 2.
    if (content.find(pattern) != textBytes - n) {
      Skip(name + ": the pattern occurs before the end of this text");
      continue;
    }
    const StoredText& main = Store(content);
    cases.push_back(MakeCase(name, main.bytes, main.length, Store(pattern)));
  }
}

}  // namespace companion
