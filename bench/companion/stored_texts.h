// Texts as every routine is handed them: each on a cache line of its own, followed by its
// terminator and the margin of zero bytes every text handed to a candidate has.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

namespace companion {

struct StoredText {
  std::unique_ptr<char[]> storage;
  const char* bytes;
  size_t length;
};

// A copy of the content that never moves once stored, kept to the end of the program.
const StoredText& Store(std::string_view content);

}  // namespace companion
