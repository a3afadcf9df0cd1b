// SHA-256 of a block of bytes, as lowercase hexadecimal: the corpus's digest in the run's record.
#pragma once

#include <cstddef>
#include <string>

std::string Sha256Hex(const void* bytes, size_t count);
