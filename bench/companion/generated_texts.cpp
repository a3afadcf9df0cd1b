#include "bench/companion/generated_texts.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <random>
#include <vector>

namespace companion {

namespace {

constexpr uint32_t GeneratedTextSeed = 1789;
constexpr uint32_t RandomTextSeed = 4711;

// std::mt19937's output is fixed by the standard; the distributions are not, so draws are plain
// remainders of it.
uint32_t Draw(std::mt19937& numbers, uint32_t bound) {
  return static_cast<uint32_t>(numbers() % bound);
}

// Names in lower case, as such headers are written; with the prototypes' DWORD the text holds
// capital D, but never "Du".
const char* const ProgramNames[] = {"hello",  "dialog", "listview", "tray",    "mdiwin", "toolbar",
                                    "splash", "editor", "hexview",  "sockets", "clock",  "tabs"};
const char* const Libraries[] = {"user32",   "kernel32", "gdi32",  "comctl32", "comdlg32",
                                 "shell32",  "advapi32", "ole32",  "oleaut32", "winmm",
                                 "wsock32",  "urlmon",   "msvcrt", "shlwapi",  "version",
                                 "winspool", "imagehlp", "psapi",  "ntdll",    "riched20"};
const char* const Prototypes[] = {
    "WinMain PROTO :DWORD,:DWORD,:DWORD,:DWORD", "WndProc PROTO :DWORD,:DWORD,:DWORD,:DWORD",
    "TopXY PROTO :DWORD,:DWORD", "Paint_Proc PROTO :DWORD,:DWORD", "ErrorOut PROTO :DWORD"};

// One source header: a banner, the model lines, include lines for some libraries, the matching
// includelib lines, some prototypes and the data sections.
void AppendSourceHeader(std::string& text, std::mt19937& numbers) {
  const std::string name = ProgramNames[Draw(numbers, std::size(ProgramNames))];
  const std::string rule = "; " + std::string(64, '-') + "\r\n";
  text += rule;
  text += ";   " + name + ".asm: window class, messages and data of " + name + "\r\n";
  text += rule + "\r\n";
  text += "      .486\r\n      .model flat, stdcall\r\n      option casemap :none\r\n\r\n";
  text += "      include \\vardex\\include\\windows.inc\r\n";
  std::vector<const char*> chosen;
  for (const char* library : Libraries)
    if (Draw(numbers, 3) == 0) chosen.push_back(library);
  for (const char* library : chosen)
    text += std::string("      include \\vardex\\include\\") + library + ".inc\r\n";
  if (Draw(numbers, 2) == 0) text += "      include \\vardex\\macros\\macros.asm\r\n";
  text += "\r\n";
  for (const char* library : chosen)
    text += std::string("      includelib \\vardex\\lib\\") + library + ".lib\r\n";
  text += "\r\n";
  for (const char* prototype : Prototypes)
    if (Draw(numbers, 2) == 0) text += std::string("      ") + prototype + "\r\n";
  text += "\r\n    .data\r\n      szClassName db \"" + name + "_class\",0\r\n";
  text += "      szDisplayName db \"" + name + " window\",0\r\n\r\n";
  text += "    .data?\r\n      hInstance dd ?\r\n      hWnd dd ?\r\n\r\n";
}

}  // namespace

std::string GeneratedText(size_t length) {
  std::mt19937 numbers(GeneratedTextSeed);
  std::string text;
  while (text.size() < length)
    AppendSourceHeader(text, numbers);
  text.resize(length);
  return text;
}

// Bytes 1 to 255, except that "u" never follows "D": the needle's first byte still turns up once
// in 255 bytes, but no sweep pattern of two bytes or more ever occurs.
std::string RandomText(size_t length) {
  std::mt19937 numbers(RandomTextSeed);
  std::string text(length, '\0');
  char previous = 0;
  for (char& byte : text) {
    do {
      byte = static_cast<char>(1 + Draw(numbers, 255));
    } while (previous == SweepNeedle[0] && byte == SweepNeedle[1]);
    previous = byte;
  }
  return text;
}

// The file's bytes up to its first zero byte, as every routine sees it. Ends the program when the
// file cannot be read, since the user asked for it.
std::string ReadCorpus(const char* path) {
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) {
    std::fprintf(stderr, "cannot open the corpus file %s\n", path);
    std::exit(1);
  }
  std::string content;
  char block[1 << 16];
  size_t got;
  while ((got = std::fread(block, 1, sizeof block, file)) > 0)
    content.append(block, got);
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) {
    std::fprintf(stderr, "cannot read the corpus file %s\n", path);
    std::exit(1);
  }
  return content.substr(0, content.find('\0'));
}

}  // namespace companion
