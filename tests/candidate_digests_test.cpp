// The digests the build writes of the candidates' code: one per CandidateTable row, in its order,
// each a SHA-256 in lowercase hexadecimal; finstr6, a copy of finstr2, has finstr2's digest.
#include <gtest/gtest.h>

#include <iterator>
#include <string_view>

#include "generated/candidate_digests.h"
#include "harness/tables.h"

namespace {

constexpr size_t Sha256HexDigits = 64;

std::string_view DigestOf(std::string_view label) {
  for (const CandidateDigest& row : CandidateDigestTable)
    if (label == row.label) return row.sha256;
  return {};
}

TEST(CandidateDigests, OnePerCandidateInTableOrder) {
  ASSERT_EQ(std::size(CandidateDigestTable), CandidateCount);
  for (uint32_t i = 0; i < CandidateCount; ++i) {
    EXPECT_STREQ(CandidateDigestTable[i].label, CandidateTable[i].label) << "row " << i;
    const std::string_view digest = CandidateDigestTable[i].sha256;
    EXPECT_EQ(digest.size(), Sha256HexDigits) << CandidateTable[i].label;
    EXPECT_EQ(digest.find_first_not_of("0123456789abcdef"), std::string_view::npos)
        << CandidateTable[i].label << ": " << digest;
  }
}

TEST(CandidateDigests, CopiesShareTheirDigestAndOthersDiffer) {
  EXPECT_EQ(DigestOf("finstr6"), DigestOf("finstr2"));
  EXPECT_NE(DigestOf("finstr3"), DigestOf("finstr2"));
  EXPECT_NE(DigestOf("InstrVq"), DigestOf("InstrVqw"));
}

}  // namespace
