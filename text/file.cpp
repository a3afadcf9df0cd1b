// The corpus loader: the whole file into a new zero-filled block 32 bytes longer than the file,
// so that its content is always followed by zero bytes and can be read as a text with a margin.
#include "platform/platform.h"
#include "text/text.h"

extern "C" int32_t CALLEE_POPS LoadWholeFile(const char* path, char** buffer, uint32_t* count) {
  const char* why;
  return LoadWholeFileSaying(path, buffer, count, &why);
}

int32_t LoadWholeFileSaying(const char* path, char** buffer, uint32_t* count, const char** why) {
  const platform::FileHandle file = platform::OpenFileForReading(path);
  if (file == platform::InvalidFile) {
    *why = platform::DescribeUnopenablePath(path);
    return 0;
  }

  // Anything but a readable regular file the reference search can measure counts as not
  // loadable: nothing is allocated, both places stay as they were, and the built-in text stands
  // in. Refused rather than widened: the reference, the candidates' positions and the 32-bit
  // target all count in 32 bits, and a corpus that size could not be allocated there anyway.
  uint64_t size = 0;
  if (!platform::QueryFileSize(file, &size) || size > LargestCorpusBytes) {
    platform::CloseFile(file);
    *why = size > LargestCorpusBytes ? "it is longer than 2147483647 bytes"
                                     : "it is not a readable regular file";
    return 0;
  }
  auto* block = static_cast<char*>(platform::AllocateZeroedBlock(size + CorpusMarginBytes));
  if (block == nullptr) {
    platform::CloseFile(file);
    *why = "there is not enough memory for it";
    return 0;
  }
  uint64_t bytesRead = 0;
  const bool read = platform::ReadFileBytes(file, block, size, &bytesRead);
  platform::CloseFile(file);
  if (!read) {
    platform::ReleaseBlock(block);
    *why = "reading it failed";
    return 0;
  }
  *buffer = block;
  *count = static_cast<uint32_t>(bytesRead);
  return 1;
}
