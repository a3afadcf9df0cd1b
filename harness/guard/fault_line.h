// A candidate's fault in words, for every place that runs candidates and names a fault: its name
// and meaning, where it struck in the routine and the address it could not reach.
#pragma once

#include <cstddef>
#include <string>

#include "platform/faults.h"

// "SIGSEGV (invalid memory reference) at offset 0x18 of the routine, a read of 0x10 (near address
// 0: a null pointer)", as the report's fault line says it: the offset counts from `code`, where
// the routine's `size` bytes lie (its copy in a slot, or its own place).
std::string CandidateFaultText(const platform::Fault& fault, const void* code, size_t size);
// Its middle part alone: " at offset 0x18 of the routine", " at 0x... (outside the routine)", or
// "" where the instruction is not known.
std::string InstructionPlace(const platform::Fault& fault, const void* code, size_t size);

// A memory fault whose address lies in the first 64 KiB, which no system maps: a read through a
// null pointer or a small number taken for an address, not a read past a text.
bool NearAddressZero(const platform::Fault& fault);
