// Cases of the two 16-byte vector scans, InstrVq and InstrVqw, that the candidate bench's seeds and
// random texts reach only by chance: matches placed on block edges, in the overlap of an unaligned
// first block and against the terminator, computed for each of the 16 alignments of the main
// text. Every case runs from the far code slot with the main text's start against a guard page at
// the given alignment, and again with its margin ending at the guard page (the candidate's read
// limit); the expected answer is also checked against the plain search.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "harness/tables.h"
#include "tests/candidate_support.h"

namespace {

constexpr uint32_t BlockSize = 16;

struct VectorCandidate {
  const char* label;
  ReadLimits limits;  // what the routine promises past each terminator
  size_t followOn;  // the follow-on word's first pattern byte; the bytes before it are scanned for
};

const VectorCandidate VectorCandidates[] = {
    {"InstrVq", ReadLimitsOf("InstrVq"), 1},
    {"InstrVqw", ReadLimitsOf("InstrVqw"), 2},
};

// Named by its label in the test names.
void PrintTo(const VectorCandidate& candidate, std::ostream* out) {
  *out << candidate.label;
}

Candidate EntryOf(const char* label) {
  for (const CandidateRow& row : CandidateTable)
    if (std::strcmp(row.label, label) == 0) return row.entry;
  return nullptr;
}

// Offset in the text of the n-th 16-byte-aligned block for a text at address alignment `a`: the
// unaligned first block covers offsets 0 to 15, the aligned ones start at the next multiple of 16.
uint32_t AlignedBlockStart(uint32_t a, uint32_t n) {
  return (a == 0 ? BlockSize : BlockSize - a) + BlockSize * n;
}

// Lowercase letters only: no byte of the patterns below occurs in it.
std::string Filler(size_t length) {
  std::string filler(length, ' ');
  for (size_t i = 0; i < filler.size(); ++i)
    filler[i] = static_cast<char>('a' + i % 26);
  return filler;
}

// Patterns on both sides of each routine's length classes: up to 4 or 5 bytes the masked compare
// decides alone, above that the byte compare runs too.
const std::vector<std::string> PairPatterns = {"QZ", "QZ!", "QZ!@", "QZ!@#", "QZ!@#$", "QZ!@#$%^&"};

class VectorScan : public ::testing::TestWithParam<VectorCandidate> {
 protected:
  // Runs at the given alignment and against the end guard.
  void Expect(const std::string& text, const std::string& pattern, uint32_t alignment,
              int64_t expected) {
    const std::string context = std::string(GetParam().label) + ": alignment " +
                                std::to_string(alignment) + ", text \"" + text + "\", pattern \"" +
                                pattern + "\"";
    ASSERT_EQ(FirstOccurrence(text, pattern), expected) << "case built wrong, " << context;
    const Candidate entry = EntryOf(GetParam().label);
    ASSERT_NE(entry, nullptr) << context;
    EXPECT_EQ(RunCandidate(entry, text, pattern, GetParam().limits, alignment).position, expected)
        << context;
    EXPECT_EQ(RunCandidate(entry, text, pattern, GetParam().limits).position, expected)
        << context << ", against the end guard";
  }
};

// The pair (and the follow-on word) run from a block's last byte into the next block; on the
// two-byte path only the odd read's last lane sees such a pair.
TEST_P(VectorScan, MatchStartingOnLastByteOfBlock) {
  for (uint32_t a = 0; a < BlockSize; ++a) {
    for (const uint32_t last : {BlockSize - 1, AlignedBlockStart(a, 0) + BlockSize - 1,
                                AlignedBlockStart(a, 1) + BlockSize - 1}) {
      for (const std::string& pattern : PairPatterns)
        Expect(Filler(last) + pattern + Filler(5), pattern, a, last + 1);
    }
  }
}

// The pattern's head followed by its rest one byte too late, at every block offset: a hit may
// only be verified against the bytes right after its own head.
TEST_P(VectorScan, RestOfPatternOneByteTooLateIsNoMatch) {
  for (uint32_t a = 0; a < BlockSize; ++a) {
    for (uint32_t at = 0; at < 3 * BlockSize; ++at) {
      for (const std::string& pattern : PairPatterns) {
        for (const size_t head : {size_t{1}, size_t{2}}) {
          if (head == pattern.size()) continue;  // no rest to come late
          const std::string late = pattern.substr(0, head) + "~" + pattern.substr(head);
          Expect(Filler(at) + late + Filler(7), pattern, a, 0);
        }
      }
    }
  }
}

// In the block that holds the terminator, a hit that fails comes first and a match ends on the
// byte just before the terminator; the masked compare of short patterns reads past it.
TEST_P(VectorScan, MatchEndingBeforeTerminatorAfterFailedHitInSameBlock) {
  for (uint32_t a = 0; a < BlockSize; ++a) {
    for (const uint32_t blockStart : {0u, AlignedBlockStart(a, 0), AlignedBlockStart(a, 1)}) {
      for (const std::string& pattern : PairPatterns) {
        // Fails on its last byte, or on its fourth for long patterns, to fit the block.
        const std::string failed = pattern.substr(0, std::min<size_t>(pattern.size() - 1, 3)) + "~";
        for (uint32_t end = 0; end < BlockSize; ++end) {
          const uint32_t terminator = blockStart + end;
          if (terminator < blockStart + failed.size() + pattern.size()) continue;
          const uint32_t match = terminator - pattern.size();
          Expect(Filler(match - failed.size()) + failed + pattern, pattern, a, match + 1);
        }
      }
    }
  }
}

// The last k bytes of an unaligned first block are also the first k bytes of the second block.
TEST_P(VectorScan, OverlapOfUnalignedFirstBlock) {
  for (uint32_t a = 1; a < BlockSize; ++a) {
    for (uint32_t at = BlockSize - a; at < BlockSize; ++at) {
      for (const std::string& pattern : PairPatterns) {
        const std::string failed = pattern.substr(0, pattern.size() - 1) + "~";
        // A hit there that fails, examined twice, fails both times; a match comes later.
        Expect(Filler(at) + failed + Filler(40 - at) + pattern, pattern, a,
               at + failed.size() + (40 - at) + 1);
        // A match there is found in the first block, with its true position.
        Expect(Filler(at) + pattern + Filler(20), pattern, a, at + 1);
        // Also when a failed hit comes right before it, inside the overlap.
        Expect(Filler(at - 1) + pattern.substr(0, 1) + pattern + Filler(20), pattern, a, at + 1);
      }
      Expect(Filler(at) + "Q" + Filler(20), "Q", a, at + 1);
    }
  }
}

// Bytes 0x80 to 0xFF are ordinary: a 0xFF in the text never ends the search, and a pattern that
// begins with 0xFF is found where it is.
TEST_P(VectorScan, HighBytes) {
  const std::string ff(70, '\xff');
  struct HighCase {
    std::string text, pattern;
    int64_t expected;
  };
  const HighCase cases[] = {
      {ff, "\xff", 1},
      {ff, "\xff\x80", 0},
      {ff + "\x80", "\xff\x80", 70},
      {ff + "\x80", "\xff\xff\xff\xff\xff\xff\x80", 65},
      {ff + "\x80", "\xff\xff\xff\x80", 68},
      {ff + "\x80", "\x80", 71},
      {ff + "\x01\xff\x80\xfe", "\xff\x80\xfe", 72},
      {std::string(40, '\x80') + "\x80\xff\xff", "\x80\xff", 41},
      {std::string(40, '\xfe') + "\xff", "\xfe\xfe\xfe\xfe\xfe\xff", 36},
  };
  for (uint32_t a = 0; a < BlockSize; ++a) {
    for (const HighCase& c : cases)
      Expect(c.text, c.pattern, a, c.expected);
  }

  // Random texts over a few high bytes force near misses; patterns begin with 0xFF. The seed is
  // DefaultSeed, or SEARCHBENCH_SEED where it is set, and is printed.
  const uint32_t seed = RandomSeed();
  SCOPED_TRACE("random seed " + std::to_string(seed));
  std::mt19937 random(seed);
  const char alphabet[] = {'\xff', '\xfe', '\x80', '\x81'};
  for (int round = 0; round < 40; ++round) {
    std::string text(1 + random() % 120, ' ');
    for (char& c : text)
      c = alphabet[random() % sizeof alphabet];
    std::string pattern(1 + random() % 9, ' ');
    for (char& c : pattern)
      c = alphabet[random() % sizeof alphabet];
    pattern[0] = '\xff';
    // Half the rounds take the pattern from the text, so that it occurs.
    if (round % 2 == 0) {
      const size_t at = random() % text.size();
      text.replace(at, std::min(pattern.size(), text.size() - at), pattern);
    }
    const uint32_t a = random() % BlockSize;
    Expect(text, pattern, a, FirstOccurrence(text, pattern));
  }
}

// A masked follow-on word above 0xFFFFFF (a fourth follow-on byte that is not the terminator)
// makes a long pattern, verified on byte by byte. Follow-on bytes of 0xFF put the word on that
// bound: three of them and the terminator give exactly 0xFFFFFF, a short pattern the masked
// compare decides alone; a verification that went on would compare the bytes past its
// terminator. The answers come from the reference search.
TEST_P(VectorScan, FollowOnWordAtTheLongPatternBound) {
  const std::string head = std::string("QZ").substr(0, GetParam().followOn);
  const std::string ff = "\xff\xff\xff";
  const std::string patterns[] = {head + ff, head + ff + "\x01", head + ff + "\xff",
                                  head + "\xff\xff", head + ff + "\x01\xff"};
  const std::string afters[] = {"a", "\x01", "\xff", std::string(8, '\xff'), "\xff\xfe"};
  for (uint32_t a = 0; a < BlockSize; ++a) {
    for (const std::string& pattern : patterns) {
      // The same bytes but the last: a hit that fails on the pattern's last byte.
      std::string nearMiss = pattern;
      nearMiss.back() = nearMiss.back() == '\x01' ? '\x02' : '\xfe';
      for (const std::string& after : afters) {
        for (const size_t lead : {size_t{0}, size_t{3}, size_t{BlockSize - 1}, size_t{29}}) {
          for (const std::string& text :
               {Filler(lead) + pattern + after, Filler(lead) + nearMiss + after,
                Filler(lead) + nearMiss + pattern + after}) {
            const int32_t reference = ReferenceOn(text, pattern);
            ASSERT_GE(reference, 0) << "the text is longer than the pattern";
            Expect(text, pattern, a, reference);
          }
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(VectorCandidates, VectorScan, ::testing::ValuesIn(VectorCandidates),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
