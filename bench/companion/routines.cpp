/*
 * Builds the list of routines and the table of pattern lengths they accept. The peers put library
 * searches behind one signature and turn a pointer, an index or an end iterator into the same
 * 1-based position, with 0 for no occurrence. Ranges are tied to routines by label text alone, so
 * a label that differs from the routine's name leaves it unrestricted.
 */
#include "bench/companion/routines.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string_view>

#include "bench/compiled/compiled.h"
#include "harness/processor_features.h"
#include "harness/tables.h"

namespace companion {

// Null is tested first because 0 means absent; a match at the very start gives 1.
int64_t PositionOf(const char* found, const char* mainText) {
  return found == nullptr ? 0 : found - mainText + 1;
}

namespace {

// The lengths go unused: strstr finds both ends by their terminators, so text and pattern must be
// zero-terminated.
[[gnu::noinline]] int64_t SearchStrstr(const char* mainText, size_t, const char* pattern, size_t) {
  return PositionOf(std::strstr(mainText, pattern), mainText);
}

[[gnu::noinline]] int64_t SearchMemmem(const char* mainText, size_t mainLength, const char* pattern,
                                       size_t patternLength) {
  return PositionOf(static_cast<const char*>(memmem(mainText, mainLength, pattern, patternLength)),
                    mainText);
}

[[gnu::noinline]] int64_t SearchStringView(const char* mainText, size_t mainLength,
                                           const char* pattern, size_t patternLength) {
  const size_t at =
      std::string_view(mainText, mainLength).find(std::string_view(pattern, patternLength));
  return at == std::string_view::npos ? 0 : static_cast<int64_t>(at) + 1;
}

// std::search reports absence by returning the end, not null, so PositionOf does not fit here. The
// searcher is built anew in each call, so a timed call includes preparing its tables from the
// pattern.
template <typename Searcher>
int64_t SearchWith(const char* mainText, size_t mainLength, const char* pattern,
                   size_t patternLength) {
  const char* end = mainText + mainLength;
  const char* found = std::search(mainText, end, Searcher(pattern, pattern + patternLength));
  return found == end ? 0 : found - mainText + 1;
}

[[gnu::noinline]] int64_t SearchHorspool(const char* mainText, size_t mainLength,
                                         const char* pattern, size_t patternLength) {
  return SearchWith<std::boyer_moore_horspool_searcher<const char*>>(mainText, mainLength, pattern,
                                                                     patternLength);
}

[[gnu::noinline]] int64_t SearchBoyerMoore(const char* mainText, size_t mainLength,
                                           const char* pattern, size_t patternLength) {
  return SearchWith<std::boyer_moore_searcher<const char*>>(mainText, mainLength, pattern,
                                                            patternLength);
}

struct PeerRow {
  const char* name;
  PeerSearch search;
};
constexpr PeerRow PeerTable[] = {
    {"strstr", SearchStrstr},
    {"memmem", SearchMemmem},
    {"string_view::find", SearchStringView},
    {"search(bmh)", SearchHorspool},
    {"search(bm)", SearchBoyerMoore},
};

std::vector<PatternRange> PatternRanges() {
  std::vector<PatternRange> ranges = {
      {"BMRoxDB", 9, 255,
       "searches patterns of 9 to 255 bytes; below 9 it answers the text's address"},
      {"BMRoxDB.cc", 9, 255,
       "searches patterns of 9 to 255 bytes; below 9 it answers the text's address"},
  };
  for (const RoutineDeclaration& extra : ExtraRoutineTable) {
    // An extra that takes every length gets no row, since a missing row already means no limit;
    // UINT32_MAX stands for an open upper end. One declared for 4 to 64 gets a row and the reason
    // "declares patterns of 4 to 64 bytes".
    if (extra.lengths.shortest <= 1 && extra.lengths.longest == UINT32_MAX) continue;
    ranges.push_back({extra.label, extra.lengths.shortest, extra.lengths.longest,
                      "declares patterns of " + std::to_string(extra.lengths.shortest) + " to " +
                          std::to_string(extra.lengths.longest) + " bytes"});
  }
  return ranges;
}

}  // namespace

// The table is built on the first call and never changed afterwards, so the returned pointers stay
// valid. Null means that the label has no row.
const PatternRange* RangeOf(const char* label) {
  static const std::vector<PatternRange> ranges = PatternRanges();
  for (const PatternRange& range : ranges)
    if (std::strcmp(range.label, label) == 0) return &range;
  return nullptr;
}

std::vector<Routine> Routines() {
  std::vector<Routine> routines;
  // Each entry sets exactly one of its two function pointers; the check and InRange tell a
  // candidate from a peer by whether candidate is null.
  for (const CandidateRow& row : CandidateTable) {
    if (row.isOverhead || MissingFeatures(row.needs) != 0) continue;
    routines.push_back({row.label, row.entry, nullptr});
  }
  for (const CompiledRealisation& compiled : CompiledRealisationTable)
    routines.push_back({compiled.label, compiled.entry, nullptr});
  for (const PeerRow& peer : PeerTable)
    routines.push_back({peer.name, nullptr, peer.search});
  return routines;
}

}  // namespace companion
