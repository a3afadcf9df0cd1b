// Features a routine may need, and the features treated as absent on any processor so that the
// rows needing them show their marker.
#include <gtest/gtest.h>

#include <string>

#include "harness/processor_features.h"

namespace {

// Checks how lists of feature names narrow what the processor is taken to offer. The forced
// features and the features treated as absent are state that outlives a single call, so the
// fixture resets both around each test. With all 32 bits forced on, MissingFeatures(EveryFeature)
// gives back exactly the bits that a list took away, and the tests compare that mask.
constexpr uint32_t EveryFeature = ~uint32_t{0};

// Each run starts from a processor that has everything and nothing treated as absent.
class FeaturesAsAbsent : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearFeaturesTreatedAsAbsent();
    ForceProcessorFeatures(EveryFeature);
  }
  void TearDown() override {
    ClearFeaturesTreatedAsAbsent();
    RestoreProcessorFeatures();
  }
};

TEST_F(FeaturesAsAbsent, EachNameRoutinesDeclareMakesItsFeatureMissingWithItsMarker) {
  struct Case {
    const char* name;
    uint32_t feature;
    const char* marker;
  };
  const Case cases[] = {
      {"ssse3", CpuSsse3, "no SSSE3"},
      {"sse4.1", CpuSse41, "no SSE41"},
      {"sse4.2", CpuSse42, "no SSE42"},
      {"avx", CpuAvx, "no AVX"},
      {"avx2", CpuAvx2, "no AVX2"},
      {"bmi", CpuBmi1, "no BMI1"},
      {"bmi2", CpuBmi2, "no BMI2"},
      {"avx512f", CpuAvx512f, "no 512F"},
      {"avx512bw", CpuAvx512bw, "no 512BW"},
      {"avx512vl", CpuAvx512vl, "no 512VL"},
      {"avx512vbmi", CpuAvx512vbmi, "no VBMI"},
  };
  for (const Case& c : cases) {
    // Accepted lists add up, so without this the second pass would find SSSE3 missing as well as
    // SSE4.1.
    ClearFeaturesTreatedAsAbsent();
    std::string error;
    ASSERT_TRUE(TreatFeaturesAsAbsent(c.name, &error)) << c.name << ": " << error;
    EXPECT_EQ(MissingFeatures(EveryFeature), c.feature) << c.name << ": that feature alone";
    EXPECT_STREQ(MissingFeatureMarker(MissingFeatures(c.feature)), c.marker);
    // The longest markers, such as "no 512BW", have 8 characters, which leaves one space in a cell
    // of 9.
    EXPECT_LT(std::string(c.marker).size(), 9u) << "a space stays before it in its cell";
  }
}

TEST_F(FeaturesAsAbsent, AListAddsUpAndLeavesTheRestPresent) {
  std::string error;
  ASSERT_TRUE(TreatFeaturesAsAbsent("avx2,sse4.2", &error)) << error;
  EXPECT_EQ(MissingFeatures(EveryFeature), uint32_t{CpuAvx2 | CpuSse42});
  // No clearing before this call: the second list must join the first, not replace it.
  ASSERT_TRUE(TreatFeaturesAsAbsent("bmi2", &error)) << error;
  EXPECT_EQ(MissingFeatures(EveryFeature), uint32_t{CpuAvx2 | CpuSse42 | CpuBmi2});
  EXPECT_EQ(MissingFeatures(CpuAvx | CpuBmi1), 0u);
}

TEST_F(FeaturesAsAbsent, AFaultyListIsRefusedWithTheKnownNamesAndChangesNothing) {
  const std::string known =
      " (known: ssse3, sse4.1, sse4.2, avx, avx2, bmi, bmi2, avx512f, avx512bw, avx512vl, "
      "avx512vbmi)";
  struct Case {
    const char* list;
    std::string error;
  };
  // Names match exactly: case counts, spaces are not trimmed and a prefix such as "sse4" is no
  // name.
  const Case cases[] = {
      {"avx3", "unknown processor feature \"avx3\"" + known},
      {"avx2,AVX2", "unknown processor feature \"AVX2\"" + known},
      {"avx2, bmi", "unknown processor feature \" bmi\"" + known},
      {"sse4", "unknown processor feature \"sse4\"" + known},
      {"", "an empty feature name in \"\"" + known},
      {"avx2,", "an empty feature name in \"avx2,\"" + known},
      {",avx2", "an empty feature name in \",avx2\"" + known},
      {"avx2,,bmi", "an empty feature name in \"avx2,,bmi\"" + known},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(TreatFeaturesAsAbsent(c.list, &error)) << c.list;
    EXPECT_EQ(error, c.error);
    // Lists such as "avx2,AVX2" begin with a good name, so applying names while still reading
    // would leave AVX2 missing here.
    EXPECT_EQ(MissingFeatures(EveryFeature), 0u) << "\"" << c.list << "\" took effect in part";
  }
}

TEST_F(FeaturesAsAbsent, TheProcessorsOwnAnswerIsNarrowedToo) {
  // Drops the mask forced by SetUp, so that the next line reads the machine's real features.
  RestoreProcessorFeatures();
  const uint32_t present = ProcessorFeatures();
  std::string error;
  ASSERT_TRUE(TreatFeaturesAsAbsent("ssse3,avx2", &error)) << error;
  // Holds on any machine, since clearing a bit that was already 0 changes nothing.
  EXPECT_EQ(ProcessorFeatures(), present & ~uint32_t{CpuSsse3 | CpuAvx2});
}

}  // namespace
