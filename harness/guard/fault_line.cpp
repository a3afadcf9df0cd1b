/*
 * Words a caught fault as one phrase: name and meaning, place of the instruction, address reached,
 * and a note for addresses near zero. A part that is not known comes out empty, so the phrase
 * still reads well without it.
 */
#include "harness/guard/fault_line.h"

#include <cinttypes>
#include <cstdint>
#include <cstdio>

namespace {

constexpr uintptr_t LowestMappedAddress = 0x10000;

// As the report's fault line says it.
const char* AccessWords(platform::FaultAccess access) {
  switch (access) {
    case platform::FaultAccess::Read:
      return "a read of ";
    case platform::FaultAccess::Write:
      return "a write to ";
    case platform::FaultAccess::Execute:
      return "a jump to ";
    case platform::FaultAccess::Unknown:
      break;
  }
  // An access of unknown kind still gets a word before its number, as in ", address 0x10", without
  // claiming a read or a write.
  return "address ";
}

}  // namespace

std::string InstructionPlace(const platform::Fault& fault, const void* code, size_t size) {
  char where[96] = "";
  const auto start = reinterpret_cast<uintptr_t>(code);
  if (fault.instruction >= start && fault.instruction - start < size)
    std::snprintf(where, sizeof where, " at offset 0x%" PRIxPTR " of the routine",
                  fault.instruction - start);
  else if (fault.instruction != 0)
    std::snprintf(where, sizeof where, " at 0x%" PRIxPTR " (outside the routine)",
                  fault.instruction);
  return where;
}

std::string CandidateFaultText(const platform::Fault& fault, const void* code, size_t size) {
  char reached[48] = "";
  if (fault.dataAddressKnown)
    std::snprintf(reached, sizeof reached, ", %s0x%" PRIxPTR, AccessWords(fault.access),
                  fault.dataAddress);
  return std::string(fault.name) + " (" + fault.meaning + ")" +
         InstructionPlace(fault, code, size) + reached +
         (NearAddressZero(fault) ? " (near address 0: a null pointer)" : "");
}

bool NearAddressZero(const platform::Fault& fault) {
  // The known flag is asked first, so a fault without an address is never called near zero. The
  // bound itself is excluded: 0xffff counts, 0x10000 does not.
  return fault.dataAddressKnown && fault.dataAddress < LowestMappedAddress;
}
