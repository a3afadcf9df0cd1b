// Which of the processor features that routines may declare (CpuFeature) this processor has, and
// the marker a row shows in place of its figures when its routine needs one it lacks.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "candidates/routine.h"

// The features present, asked of the processor once (CPUID traps to a hypervisor, so it is not
// asked again); for the avx features the system must also save the 32-byte registers, for the
// avx512 ones the mask and 64-byte registers too.
uint32_t ProcessorFeatures();
// The features of `needs` that the processor lacks; 0 when the routine may run.
uint32_t MissingFeatures(uint32_t needs);
// The cell text in place of each figure of a row whose routine needs a missing feature: "no "
// and the first missing feature's name ("no AVX2", "no 512BW"); nullptr for none.
const char* MissingFeatureMarker(uint32_t missing);

// From here on the features named in `list` ("avx2,sse4.2": the names routines declare in needs=)
// count as absent, whatever the processor has, so that the rows needing them show their marker.
// An empty or unknown name gives false with one line in *error that lists the known names, and
// changes nothing. Calls add up.
bool TreatFeaturesAsAbsent(std::string_view list, std::string* error);
void ClearFeaturesTreatedAsAbsent();
// The features `list` names, as CpuFeature bits; false with the same line as above, for a list
// that TreatFeaturesAsAbsent would refuse. Changes nothing.
bool ParseFeatureList(std::string_view list, uint32_t* features, std::string* error);

// Test seam: the processor is taken to have exactly `features` until RestoreProcessorFeatures.
void ForceProcessorFeatures(uint32_t features);
void RestoreProcessorFeatures();
