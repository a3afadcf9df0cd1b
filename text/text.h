// Routines over zero-terminated byte texts, the console, the corpus file and the processor line.
// Output buffers belong to the caller and are never measured here; each routine says how much
// room it needs. Texts handed to FastTextLength must stay readable 3 bytes past their terminator.
#pragma once

#include <cstdint>

#include "platform/calling_convention.h"
#include "platform/platform.h"

extern "C" {

// Length by single bytes, four per pass; reads nothing past the terminator.
uint32_t CALLEE_POPS TextLength(const char* text);
// Length by four-byte words, four words per pass; reads up to 3 bytes past the terminator.
uint32_t CALLEE_POPS FastTextLength(const char* text);
// Copies the source's first min(n, length) bytes and a terminator; may work in place.
// Room: n + 1 bytes. Returns destination.
char* CALLEE_POPS CopyCount(const char* source, char* destination, uint32_t n);
// A field of exactly width characters: mode 0 left-aligned and cut, mode 1 right-aligned (cut
// when too long); any other mode leaves out untouched. Room: width + 1 bytes.
void CALLEE_POPS FormatField(const char* text, char* out, uint32_t width, int32_t mode);
// Copies text to out without any occurrence of pattern (left to right, no overlap); may work in
// place. The pattern must not be empty. Returns out.
char* CALLEE_POPS RemoveAll(const char* text, char* out, const char* pattern);
// Signed decimal text of value. Room: 12 bytes.
void CALLEE_POPS FormatDecimal(int32_t value, char* out);
// The same for 64-bit values, such as tick counts. Room: 21 bytes.
void CALLEE_POPS FormatWideDecimal(int64_t value, char* out);
// Writes the text to standard output unchanged; returns the number of bytes written.
uint32_t CALLEE_POPS ConsoleWrite(const char* text);
// Reads a whole regular file of at most LargestCorpusBytes into a new zero-filled block 32 bytes
// longer than the file. 1 with the block and the byte count stored; 0 with both places untouched
// and nothing allocated. Anything but a regular file is refused at once, without being opened.
int32_t CALLEE_POPS LoadWholeFile(const char* path, char** buffer, uint32_t* count);
// Waits for one key where someone can see the prompt: standard input and output are both
// terminals and the output has taken everything written to it. There it discards pending input,
// reads one key and returns its last code. Otherwise it never waits: a standard input that is not
// a terminal gives at most a byte it already holds, and a terminal nobody sees gives -1.
int32_t CALLEE_POPS WaitForKey();
// Prints the processor's brand text and its count of SSE extensions when flag is 1; returns the
// count (0 to 4) for any flag.
uint32_t CALLEE_POPS PrintProcessor(int32_t flag);

}  // extern "C"

// LoadWholeFile, and on failure a few words saying why, for a file the user named; with the
// identity of the file loaded where `identity` is given. A file is loaded only as one state of
// it: one that changed while it was read (a size or a modification time before and after that
// differ, fewer or more bytes than its size) is refused. A file whose size reads 0 is read to
// its end (/proc and /sys files have content all the same).
int32_t LoadWholeFileSaying(const char* path, char** buffer, uint32_t* count, const char** why,
                            platform::FileIdentity* identity = nullptr);

inline constexpr uint32_t CorpusMarginBytes = 32;  // zero bytes after a loaded file's content
inline constexpr uint32_t DecimalRoom = 12;        // room FormatDecimal needs
inline constexpr uint32_t WideDecimalRoom = 21;    // room FormatWideDecimal needs
inline constexpr int32_t NoKey = -1;               // WaitForKey without a key
// The largest corpus loaded: the reference search measures its texts in signed 32 bits, so a
// longer text would give it a negative length (and false marks), and the footer a negative size.
inline constexpr uint64_t LargestCorpusBytes = 0x7FFFFFFF;
inline constexpr uint32_t BrandBytes = 48;  // brand text of leaves 0x80000002..4

// PrintProcessor with the processor's answers supplied: the brand text's twelve 32-bit values in
// leaf order and the third and fourth values of leaf 1. PrintProcessor reads them and calls this.
uint32_t PrintProcessorFrom(int32_t flag, const uint32_t brandValues[12], uint32_t leaf1Third,
                            uint32_t leaf1Fourth);

// A fixed text stored with 3 readable bytes after its terminator, so FastTextLength and
// ConsoleWrite may read it whole words at a time.
template <uint32_t N>
struct PaddedText {
  char bytes[N + 3] = {};
  consteval PaddedText(const char (&text)[N]) {
    for (uint32_t i = 0; i < N; ++i)
      bytes[i] = text[i];
  }
};
