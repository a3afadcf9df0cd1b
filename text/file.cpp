// The corpus loader: the whole file into a new zero-filled block 32 bytes longer than the file,
// so that its content is always followed by zero bytes and can be read as a text with a margin.
#include "platform/platform.h"
#include "text/text.h"

namespace {
constexpr char ShorterReason[] = "it changed while it was read (fewer bytes than its size)";
constexpr char LongerReason[] = "it changed while it was read (more bytes than its size)";
constexpr char ChangedReason[] = "it changed while it was read (its size or time of change moved)";
constexpr char NoMemoryReason[] = "there is not enough memory for it";
}  // namespace

extern "C" int32_t CALLEE_POPS LoadWholeFile(const char* path, char** buffer, uint32_t* count) {
  const char* why;
  return LoadWholeFileSaying(path, buffer, count, &why);
}

namespace {

// A file whose size reads 0 may still have content (/proc, /sys): read to its end in growing
// steps, up to one byte past the largest corpus, so that a longer one is refused.
char* ReadToEnd(platform::FileHandle file, uint64_t* size, bool* failed) {
  uint64_t room = 64 * 1024;
  uint64_t held = 0;
  char* block = nullptr;
  for (;;) {
    auto* larger = static_cast<char*>(platform::AllocateZeroedBlock(room + CorpusMarginBytes));
    if (larger == nullptr) break;
    if (block != nullptr) {
      for (uint64_t i = 0; i < held; ++i)
        larger[i] = block[i];
      platform::ReleaseBlock(block);
    }
    block = larger;
    uint64_t got = 0;
    if (!platform::ReadFileBytes(file, block + held, room - held, &got)) {
      *failed = true;
      break;
    }
    held += got;
    if (held < room || held > LargestCorpusBytes) {
      *size = held;
      return block;
    }
    room = room * 2 > LargestCorpusBytes + 1 ? LargestCorpusBytes + 1 : room * 2;
  }
  if (block != nullptr) platform::ReleaseBlock(block);
  return nullptr;
}

}  // namespace

int32_t LoadWholeFileSaying(const char* path, char** buffer, uint32_t* count, const char** why,
                            platform::FileIdentity* identity) {
  const platform::FileHandle file = platform::OpenFileForReading(path);
  if (file == platform::InvalidFile) {
    *why = platform::DescribeUnopenablePath(path);
    return 0;
  }

  // Anything but a readable regular file the reference search can measure counts as not
  // loadable: nothing is allocated, both places stay as they were, and the built-in text stands
  // in. Refused rather than widened: the reference, the candidates' positions and the 32-bit
  // target all count in 32 bits, and a corpus that size could not be allocated there anyway.
  platform::FileState before;
  if (!platform::QueryFileState(file, &before) || before.size > LargestCorpusBytes) {
    platform::CloseFile(file);
    *why = before.size > LargestCorpusBytes ? "it is longer than 2147483647 bytes"
                                            : "it is not a readable regular file";
    return 0;
  }
  if (identity != nullptr) *identity = before.identity;  // also of a file then refused
  const auto refuse = [&](char* block, const char* reason) {
    platform::CloseFile(file);
    if (block != nullptr) platform::ReleaseBlock(block);
    *why = reason;
    return 0;
  };
  uint64_t size = before.size;
  char* block = nullptr;
  bool failed = false;
  if (size == 0) {
    block = ReadToEnd(file, &size, &failed);
    if (block == nullptr) return refuse(nullptr, failed ? "reading it failed" : NoMemoryReason);
    if (size > LargestCorpusBytes) return refuse(block, "it is longer than 2147483647 bytes");
  } else {
    block = static_cast<char*>(platform::AllocateZeroedBlock(size + CorpusMarginBytes));
    if (block == nullptr) return refuse(nullptr, NoMemoryReason);
    uint64_t bytesRead = 0;
    if (!platform::ReadFileBytes(file, block, size, &bytesRead))
      return refuse(block, "reading it failed");
    // A corpus cut short, grown or rewritten while it was read is no one state of the file: the
    // figures of the File case would be of a text nobody chose.
    if (bytesRead != size) return refuse(block, ShorterReason);
    char beyond = 0;
    uint64_t more = 0;
    if (platform::ReadFileBytes(file, &beyond, 1, &more) && more != 0)
      return refuse(block, LongerReason);
  }
  platform::FileState after;
  if (!platform::QueryFileState(file, &after) ||
      (before.size != 0 && (after.size != before.size || after.modified != before.modified)) ||
      !(after.identity == before.identity))
    return refuse(block, ChangedReason);
  platform::CloseFile(file);
  *buffer = block;
  *count = static_cast<uint32_t>(size);
  return 1;
}
