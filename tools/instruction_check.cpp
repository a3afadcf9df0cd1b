// Decodes every routine in the candidate section of the given objects (ELF or COFF, 32-bit or
// 64-bit x86) with the Zydis decoder and fails when an instruction belongs to an instruction-set
// extension its routine does not declare: the nine need nothing beyond SSE2, a routine of one's
// own what its needs= names (and what those bring with them: a processor with avx2 has sse4.2).
// Built for the machine that builds, whatever the target; run by every build.
// Usage: instruction_check [--needs LABEL=FEATURE[,FEATURE...]]... OBJECT...
#include <Zydis/Zydis.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace {

// --- What a routine may use --------------------------------------------------------------------

// The names of candidates/processor_features.def: the features a declaration names, then the
// extensions that come only with one of them (sse3 with ssse3, popcnt with sse4.2).
constexpr std::string_view KnownNames[] = {
#define FEATURE(name, bit, index, where, cpuidBit, state, marker, option, brings) name,
#define BROUGHT(name, with) name,
#include "candidates/processor_features.def"
#undef FEATURE
#undef BROUGHT
};
// The next word of a space-separated list, taken off it; empty at its end.
constexpr std::string_view TakeWord(std::string_view& list) {
  while (!list.empty() && list.front() == ' ')
    list.remove_prefix(1);
  // Without a further space find gives npos, which the minimum turns into the rest of the list. "a
  // b" yields "a" and leaves " b"; the next call skips that space and yields "b".
  const std::string_view word = list.substr(0, std::min(list.find(' '), list.size()));
  list.remove_prefix(word.size());
  return word;
}
constexpr bool Known(std::string_view name) {
  return std::find(std::begin(KnownNames), std::end(KnownNames), name) != std::end(KnownNames);
}
// What the definition says a feature brings, or an extension comes with, names only those.
constexpr bool BringsOnlyKnownNames() {
  constexpr std::string_view lists[] = {
#define FEATURE(name, bit, index, where, cpuidBit, state, marker, option, brings) brings,
#define BROUGHT(name, with) with,
#include "candidates/processor_features.def"
#undef FEATURE
#undef BROUGHT
  };
  // Each list is taken by value because TakeWord consumes the view it is given; the array itself
  // is constant.
  for (std::string_view list : lists)
    for (std::string_view word = TakeWord(list); !word.empty(); word = TakeWord(list))
      if (!Known(word)) return false;
  return true;
}
// Closure passes over a name it cannot find without a word, so a misspelt one has to stop the
// build here.
static_assert(BringsOnlyKnownNames(),
              "candidates/processor_features.def: a feature brings, or an extension comes with, "
              "a name it does not define");

// Each feature with the ones it brings; an extension no declaration names is declared through
// the feature it comes with.
struct Feature {
  // The views here point into the constant texts of the definition file, so a Feature owns no
  // characters and can be copied freely.
  std::string_view name;
  std::vector<std::string_view> brings;
  // Equal to name for a feature that a declaration names; for an extension that comes with a
  // feature, the name of that feature. Lacking prints this one, so the message shows a word that
  // belongs in a declaration.
  std::string_view declaredAs;
};
const std::vector<Feature> Features = [] {
  std::vector<Feature> features;
  const auto words = [](std::string_view list) {
    std::vector<std::string_view> all;
    for (std::string_view word = TakeWord(list); !word.empty(); word = TakeWord(list))
      all.push_back(word);
    return all;
  };
#define FEATURE(name, bit, index, where, cpuidBit, state, marker, option, brings) \
  features.push_back({name, words(brings), name});
// An extension brings nothing itself. Its declaredAs differs from its name, which is how the pass
// below recognises it.
#define BROUGHT(name, with) features.push_back({name, {}, with});
#include "candidates/processor_features.def"
#undef FEATURE
#undef BROUGHT
  // The definition links an extension to its feature, but Closure walks from feature to extension,
  // so the link is turned round here: popcnt comes with sse4.2, hence sse4.2 gains popcnt in its
  // brings. This needs the complete list, and it grows only the inner vectors, so the references
  // into features stay valid.
  for (Feature& extension : features)
    if (extension.declaredAs != extension.name)
      for (Feature& feature : features)
        if (feature.name == extension.declaredAs) feature.brings.push_back(extension.name);
  return features;
}();

// The pointer leads into the constant Features list and stays good for the whole run; a name that
// is not defined gives nullptr.
const Feature* FindFeature(std::string_view name) {
  for (const Feature& f : Features)
    if (name == f.name) return &f;
  return nullptr;
}

// A declared list and everything it brings.
std::vector<std::string> Closure(const std::vector<std::string>& declared) {
  std::vector<std::string> all;
  std::vector<std::string> pending = declared;
  // A work list: each name taken off adds what it brings, so indirect gains are followed to any
  // depth. Names already collected are skipped, which removes duplicates and also ends the loop if
  // two features should bring each other.
  while (!pending.empty()) {
    // Copied rather than referenced, because pop_back destroys the element and the later
    // emplace_back may move the storage.
    const std::string name = pending.back();
    pending.pop_back();
    if (std::find(all.begin(), all.end(), name) != all.end()) continue;
    all.push_back(name);
    if (const Feature* f = FindFeature(name))
      for (std::string_view brought : f->brings)
        pending.emplace_back(brought);
  }
  return all;
}

// The extension of each instruction set, as Zydis names it, in the names of
// candidates/processor_features.def (one or two; the second empty for one); sets not listed here
// are the baseline (the 386 and its successors, x87, MMX, SSE, SSE2, CMOV, the multi-byte
// no-operations, PAUSE, long mode), and any other is one no declaration can name.
struct SetNeed {
  ZydisISASet set;
  std::string_view features[2];
};
constexpr SetNeed SetNeeds[] = {
    {ZYDIS_ISA_SET_SSE3, {"sse3"}},
    {ZYDIS_ISA_SET_SSE3X87, {"sse3"}},
    {ZYDIS_ISA_SET_SSSE3, {"ssse3"}},
    {ZYDIS_ISA_SET_SSSE3MMX, {"ssse3"}},
    {ZYDIS_ISA_SET_SSE4, {"sse4.1"}},
    {ZYDIS_ISA_SET_SSE42, {"sse4.2"}},
    {ZYDIS_ISA_SET_POPCNT, {"popcnt"}},
    {ZYDIS_ISA_SET_AVX, {"avx"}},
    {ZYDIS_ISA_SET_AVX2, {"avx2"}},
    {ZYDIS_ISA_SET_AVX2GATHER, {"avx2"}},
    {ZYDIS_ISA_SET_BMI1, {"bmi"}},
    {ZYDIS_ISA_SET_BMI2, {"bmi2"}},
    {ZYDIS_ISA_SET_AVX512F_512, {"avx512f"}},
    {ZYDIS_ISA_SET_AVX512F_SCALAR, {"avx512f"}},
    {ZYDIS_ISA_SET_AVX512F_KOP, {"avx512f"}},
    {ZYDIS_ISA_SET_AVX512F_128N, {"avx512f"}},
    {ZYDIS_ISA_SET_AVX512F_128, {"avx512f", "avx512vl"}},
    {ZYDIS_ISA_SET_AVX512F_256, {"avx512f", "avx512vl"}},
    {ZYDIS_ISA_SET_AVX512BW_512, {"avx512bw"}},
    {ZYDIS_ISA_SET_AVX512BW_KOP, {"avx512bw"}},
    {ZYDIS_ISA_SET_AVX512BW_128N, {"avx512bw"}},
    {ZYDIS_ISA_SET_AVX512BW_128, {"avx512bw", "avx512vl"}},
    {ZYDIS_ISA_SET_AVX512BW_256, {"avx512bw", "avx512vl"}},
    {ZYDIS_ISA_SET_AVX512_VBMI_512, {"avx512vbmi"}},
    {ZYDIS_ISA_SET_AVX512_VBMI_128, {"avx512vbmi", "avx512vl"}},
    {ZYDIS_ISA_SET_AVX512_VBMI_256, {"avx512vbmi", "avx512vl"}},
};
constexpr bool SetNeedsNameKnownFeatures() {
  for (const SetNeed& need : SetNeeds)
    for (const std::string_view& feature : need.features)
      if (!feature.empty() && !Known(feature)) return false;
  return true;
}
// Lacking dereferences the result of FindFeature without testing it. That holds because KnownNames
// and Features are built from the same definition file, and this assertion ties the table to those
// names.
static_assert(SetNeedsNameKnownFeatures(),
              "an instruction set needs a feature candidates/processor_features.def does not name");
const ZydisISASet BaselineSets[] = {
    ZYDIS_ISA_SET_I86,           ZYDIS_ISA_SET_I186,         ZYDIS_ISA_SET_I286REAL,
    ZYDIS_ISA_SET_I286PROTECTED, ZYDIS_ISA_SET_I386,         ZYDIS_ISA_SET_I486REAL,
    ZYDIS_ISA_SET_I486,          ZYDIS_ISA_SET_PENTIUMREAL,  ZYDIS_ISA_SET_PENTIUMMMX,
    ZYDIS_ISA_SET_PPRO,          ZYDIS_ISA_SET_CMOV,         ZYDIS_ISA_SET_FCMOV,
    ZYDIS_ISA_SET_X87,           ZYDIS_ISA_SET_FAT_NOP,      ZYDIS_ISA_SET_PREFETCH_NOP,
    ZYDIS_ISA_SET_PAUSE,         ZYDIS_ISA_SET_LONGMODE,     ZYDIS_ISA_SET_SSE,
    ZYDIS_ISA_SET_SSEMXCSR,      ZYDIS_ISA_SET_SSE_PREFETCH, ZYDIS_ISA_SET_SSE2,
    ZYDIS_ISA_SET_SSE2MMX,       ZYDIS_ISA_SET_CLFSH,
};

// Also serves as a marker: CheckRoutine looks for this text in the answer of Lacking to decide
// whether to list the routine's declared needs. Both uses must keep sharing the one constant.
constexpr char NotDeclarable[] = ", which no declaration can name";

// Empty when the routine may use the set; else what it needs, in the declaration's words.
std::string Lacking(ZydisISASet set, const std::vector<std::string>& allowed) {
  if (std::find(std::begin(BaselineSets), std::end(BaselineSets), set) != std::end(BaselineSets))
    return "";
  for (const SetNeed& need : SetNeeds) {
    // The first entry for a set decides, so a set belongs in the table once, with both its
    // features in that entry.
    if (need.set != set) continue;
    // Only the missing features are named. For a 128-bit AVX512BW instruction in a routine that
    // has avx512bw but not avx512vl, the result mentions avx512vl alone; if nothing is missing it
    // stays empty, which means permitted.
    std::string lacking;
    for (std::string_view feature : need.features) {
      if (feature.empty() || std::find(allowed.begin(), allowed.end(), feature) != allowed.end())
        continue;
      // sse3 and popcnt are declared through the feature that brings them.
      lacking += (lacking.empty() ? "" : " and ") + std::string(FindFeature(feature)->declaredAs);
    }
    return lacking;
  }
  // A set in neither table is refused, so instruction sets that a newer decoder adds are reported
  // until someone places them in a table.
  return std::string(ZydisISASetGetString(set)) + NotDeclarable;
}

// --- Objects -------------------------------------------------------------------------------------

struct Routine {
  std::string name;
  // The range is half open: end is the first byte that no longer belongs to the routine.
  uint64_t start, end;  // offsets in the section's bytes
};
// What a reader returns has three forms: a problem text for an object that could not be read, no
// routines and no problem for one without candidate code, and otherwise the section's bytes with
// the routines in them. main counts the first as a fault and lets the second pass.
struct CandidateSection {
  bool wide = false;  // 64-bit code
  std::vector<unsigned char> bytes;
  std::vector<Routine> routines;
  std::string problem;  // why the object could not be read
};

template <typename T>
bool ReadAt(const std::vector<unsigned char>& file, uint64_t at, T* value) {
  // The position is compared first so that the subtraction cannot wrap. Writing it as at +
  // sizeof(T) > size could overflow for a huge offset taken from a damaged header.
  if (at > file.size() || file.size() - at < sizeof(T)) return false;
  std::memcpy(value, file.data() + at, sizeof(T));
  return true;
}

// Routines without a size (every COFF symbol, a hand-written ELF one) run to the next one, or to
// the section's end.
struct Sized {
  Routine routine;
  uint64_t size;
};
std::vector<Routine> CloseRoutines(std::vector<Sized> sized, uint64_t sectionEnd) {
  // A symbol table need not be in address order, and an end derived from the next start is right
  // only after sorting.
  std::sort(sized.begin(), sized.end(),
            [](const Sized& a, const Sized& b) { return a.routine.start < b.routine.start; });
  std::vector<Routine> routines;
  for (size_t i = 0; i < sized.size(); ++i) {
    Routine r = sized[i].routine;
    const uint64_t next = i + 1 < sized.size() ? sized[i + 1].routine.start : sectionEnd;
    // With the section ending at 0x90, unsized routines at 0 and 0x40 become 0 to 0x40 and 0x40 to
    // 0x90. If the first has size 0x30 it ends at 0x30, and the padding behind it is not decoded.
    // A size that reaches beyond the section is cut to its end.
    r.end = sized[i].size != 0 ? std::min(r.start + sized[i].size, sectionEnd) : next;
    routines.push_back(r);
  }
  return routines;
}

// One body serves both ELF classes: the three types differ in field widths and order, but the
// fields are used by name only. The caller must pass types and wide that agree.
template <typename Header, typename SectionHeader, typename Symbol>
CandidateSection ReadElf(const std::vector<unsigned char>& file, bool wide) {
  CandidateSection found;
  found.wide = wide;
  Header header;
  if (!ReadAt(file, 0, &header)) return {wide, {}, {}, "truncated ELF header"};
  std::vector<SectionHeader> sections(header.e_shnum);
  // The step between entries comes from the header's e_shentsize, not from the size of the
  // structure.
  for (size_t i = 0; i < sections.size(); ++i)
    if (!ReadAt(file, header.e_shoff + i * header.e_shentsize, &sections[i]))
      return {wide, {}, {}, "truncated section table"};
  if (header.e_shstrndx >= sections.size()) return {wide, {}, {}, "no section names"};
  const SectionHeader& names = sections[header.e_shstrndx];
  // An offset outside the file gives an empty name, which does not match the section searched for.
  const auto nameOf = [&](uint64_t offset) {
    const uint64_t at = names.sh_offset + offset;
    return at < file.size() ? std::string(reinterpret_cast<const char*>(file.data() + at))
                            : std::string();
  };
  // Index 0 can stand for "not found" because ELF reserves section 0 as an empty entry.
  size_t code = 0;
  for (size_t i = 0; i < sections.size(); ++i)
    if (nameOf(sections[i].sh_name) == "candcode") code = i;
  if (code == 0) return found;  // no candidate code here
  const SectionHeader& section = sections[code];
  if (section.sh_offset + section.sh_size > file.size()) return {wide, {}, {}, "truncated code"};
  found.bytes.assign(file.begin() + section.sh_offset,
                     file.begin() + section.sh_offset + section.sh_size);
  std::vector<Sized> sized;
  for (const SectionHeader& table : sections) {
    // In a symbol table's header, sh_link is the index of the string table that holds its names,
    // so it is checked before it is used as an index.
    if (table.sh_type != 2 /* SHT_SYMTAB */ || table.sh_link >= sections.size()) continue;
    const SectionHeader& strings = sections[table.sh_link];
    for (uint64_t at = 0; at + sizeof(Symbol) <= table.sh_size; at += sizeof(Symbol)) {
      Symbol symbol;
      if (!ReadAt(file, table.sh_offset + at, &symbol)) break;
      // The upper four bits of st_info are the binding and the lower four the type: 0x12, a global
      // function, gives 1. Local labels give 0 and are left out, so a jump target inside a routine
      // does not split it.
      const unsigned binding = symbol.st_info >> 4;
      if (symbol.st_shndx != code || binding != 1 /* STB_GLOBAL */) continue;
      const uint64_t name = strings.sh_offset + symbol.st_name;
      if (name >= file.size()) continue;
      // In an object file st_value is already an offset within the section. The end is only a
      // placeholder until CloseRoutines sets it.
      sized.push_back({{reinterpret_cast<const char*>(file.data() + name), symbol.st_value, 0},
                       symbol.st_size});
    }
  }
  found.routines = CloseRoutines(sized, found.bytes.size());
  return found;
}

// The ELF structures are copied straight from the file, so field order and widths must match the
// format, and the building machine must be little-endian as the x86 objects are. Their fields fall
// on natural boundaries, so no packing is needed: this one is 52 bytes, the 64-bit one 64.
struct ElfHeader32 {
  unsigned char e_ident[16];
  uint16_t e_type, e_machine;
  uint32_t e_version, e_entry, e_phoff, e_shoff, e_flags;
  uint16_t e_ehsize, e_phentsize, e_phnum, e_shentsize, e_shnum, e_shstrndx;
};
struct ElfHeader64 {
  unsigned char e_ident[16];
  uint16_t e_type, e_machine;
  uint32_t e_version;
  uint64_t e_entry, e_phoff, e_shoff;
  uint32_t e_flags;
  uint16_t e_ehsize, e_phentsize, e_phnum, e_shentsize, e_shnum, e_shstrndx;
};
struct ElfSection32 {
  uint32_t sh_name, sh_type, sh_flags, sh_addr, sh_offset, sh_size, sh_link, sh_info, sh_addralign,
      sh_entsize;
};
struct ElfSection64 {
  uint32_t sh_name, sh_type;
  uint64_t sh_flags, sh_addr, sh_offset, sh_size;
  uint32_t sh_link, sh_info;
  uint64_t sh_addralign, sh_entsize;
};
struct ElfSymbol32 {
  uint32_t st_name, st_value, st_size;
  unsigned char st_info, st_other;
  uint16_t st_shndx;
};
// The 64-bit layout is not the 32-bit one with wider fields: st_info, st_other and st_shndx come
// before the value and size, which keeps the 8-byte fields aligned.
struct ElfSymbol64 {
  uint32_t st_name;
  unsigned char st_info, st_other;
  uint16_t st_shndx;
  uint64_t st_value, st_size;
};

#pragma pack(push, 1)
struct CoffHeader {
  uint16_t machine, sections;
  uint32_t time, symbols, symbolCount;
  uint16_t optionalHeaderSize, characteristics;
};
struct CoffSection {
  char name[8];
  uint32_t virtualSize, virtualAddress, rawSize, rawData, relocations, lineNumbers;
  uint16_t relocationCount, lineNumberCount;
  uint32_t characteristics;
};
// A symbol record takes 18 bytes in the file. Without the packing the compiler would round this to
// 20, and both the step through the table and the start of the string table computed from it would
// be wrong.
struct CoffSymbol {
  char name[8];
  uint32_t value;
  int16_t section;
  uint16_t type;
  uint8_t storageClass, auxCount;
};
#pragma pack(pop)

CandidateSection ReadCoff(const std::vector<unsigned char>& file) {
  CandidateSection found;
  CoffHeader header;
  if (!ReadAt(file, 0, &header)) return {false, {}, {}, "truncated COFF header"};
  found.wide = header.machine == 0x8664;
  // The string table follows the last symbol record directly, and offsets to long names count from
  // its start. The product is formed in 64 bits so that a large symbol count cannot wrap.
  const uint64_t strings = header.symbols + uint64_t{header.symbolCount} * sizeof(CoffSymbol);
  const auto longName = [&](const char* name8) {
    uint32_t zero, offset;
    std::memcpy(&zero, name8, 4);
    std::memcpy(&offset, name8 + 4, 4);
    // A name of up to 8 characters is stored in place, without a terminator when it fills the
    // field, hence strnlen. Four leading zero bytes mean that the other four hold an offset into
    // the string table.
    if (zero != 0) return std::string(name8, strnlen(name8, 8));
    return strings + offset < file.size()
               ? std::string(reinterpret_cast<const char*>(file.data() + strings + offset))
               : std::string();
  };
  int code = 0;
  CoffSection section{};
  for (uint16_t i = 0; i < header.sections; ++i) {
    CoffSection s;
    if (!ReadAt(file, sizeof header + header.optionalHeaderSize + i * sizeof s, &s))
      return {found.wide, {}, {}, "truncated section table"};
    // A name longer than 8 characters is "/" and its offset in the string table.
    std::string name(s.name, strnlen(s.name, 8));
    if (!name.empty() && name[0] == '/') {
      // A field of "/123" gives offset 123 in the string table.
      const uint64_t at = strings + std::strtoull(name.c_str() + 1, nullptr, 10);
      name = at < file.size() ? std::string(reinterpret_cast<const char*>(file.data() + at)) : "";
    }
    if (name == "candcode$m") {
      // COFF symbols number sections from 1, so the index is stored that way to compare directly
      // with symbol.section; 0 remains free for "not found".
      code = i + 1;
      section = s;
    }
  }
  if (code == 0) return found;
  // The sum is widened because two 32-bit values from the file could wrap and pass the test.
  if (uint64_t{section.rawData} + section.rawSize > file.size())
    return {found.wide, {}, {}, "truncated code"};
  found.bytes.assign(file.begin() + section.rawData,
                     file.begin() + section.rawData + section.rawSize);
  std::vector<Sized> sized;
  for (uint32_t i = 0; i < header.symbolCount; ++i) {
    CoffSymbol symbol;
    if (!ReadAt(file, header.symbols + uint64_t{i} * sizeof symbol, &symbol)) break;
    constexpr uint8_t External = 2;
    if (symbol.section == code && symbol.storageClass == External) {
      std::string name = longName(symbol.name);
      // 32-bit Windows decorates: "_finstr2@8".
      if (!found.wide && !name.empty() && name[0] == '_') name.erase(0, 1);
      // With the underscore gone, "_finstr2@8" is now "finstr2@8" and becomes "finstr2". The
      // result must equal the label given with --needs, since main looks declarations up by this
      // name.
      if (const size_t at = name.find('@'); at != std::string::npos) name.erase(at);
      sized.push_back({{name, symbol.value, 0}, 0});
    }
    // Auxiliary records occupy slots of the same table and are not symbols. With one of them after
    // symbol 4, i becomes 5 here and 6 by the loop's own step.
    i += symbol.auxCount;
  }
  found.routines = CloseRoutines(sized, found.bytes.size());
  return found;
}

CandidateSection ReadObject(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {false, {}, {}, "cannot be read"};
  const std::vector<unsigned char> file((std::istreambuf_iterator<char>(in)),
                                        std::istreambuf_iterator<char>());
  constexpr unsigned char ElfMagic[] = {0x7f, 'E', 'L', 'F'};
  // The length test covers the fifth byte too, which holds the ELF class read below: 2 means
  // 64-bit.
  if (file.size() >= 5 && std::memcmp(file.data(), ElfMagic, sizeof ElfMagic) == 0) {
    if (file[4] == 2) return ReadElf<ElfHeader64, ElfSection64, ElfSymbol64>(file, true);
    return ReadElf<ElfHeader32, ElfSection32, ElfSymbol32>(file, false);
  }
  uint16_t machine = 0;
  // A COFF object has no signature; it begins with its machine number, 0x14c for 32-bit x86 and
  // 0x8664 for 64-bit, and that is what identifies it.
  if (ReadAt(file, 0, &machine) && (machine == 0x14c || machine == 0x8664)) return ReadCoff(file);
  return {false, {}, {}, "neither an ELF nor a COFF object for x86"};
}

// --- The check -----------------------------------------------------------------------------------

std::string Basename(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// One line per instruction the routine may not use; returns their count.
int CheckRoutine(const std::string& object, const CandidateSection& code, const Routine& routine,
                 const std::vector<std::string>& declared) {
  ZydisDecoder decoder;
  // The mode has to match the object, because the same bytes mean different things: 0x40 to 0x4f
  // are INC and DEC in 32-bit code but REX prefixes in 64-bit code.
  ZydisDecoderInit(&decoder, code.wide ? ZYDIS_MACHINE_MODE_LONG_64 : ZYDIS_MACHINE_MODE_LEGACY_32,
                   code.wide ? ZYDIS_STACK_WIDTH_64 : ZYDIS_STACK_WIDTH_32);
  ZydisFormatter formatter;
  ZydisFormatterInit(&formatter, ZYDIS_FORMATTER_STYLE_ATT);
  // The check uses the expanded list, while messages show the declaration as it was given.
  const std::vector<std::string> allowed = Closure(declared);
  std::string needsShown;
  for (const std::string& d : declared)
    needsShown += (needsShown.empty() ? "" : ",") + d;
  if (needsShown.empty()) needsShown = "none";
  int faults = 0;
  // A straight sweep from the start: each instruction's length tells where the next begins. Jumps
  // are not followed, so data placed inside a routine would be decoded as instructions too.
  for (uint64_t at = routine.start; at < routine.end;) {
    ZydisDecodedInstruction instruction;
    ZydisDecodedOperand operands[ZYDIS_MAX_OPERAND_COUNT];
    // The length passed ends at the routine's end, so an instruction that runs over it fails to
    // decode instead of borrowing bytes from the next routine.
    if (!ZYAN_SUCCESS(ZydisDecoderDecodeFull(&decoder, code.bytes.data() + at, routine.end - at,
                                             &instruction, operands))) {
      std::printf("%s: %s: bytes that are no instruction at offset 0x%llx\n", object.c_str(),
                  routine.name.c_str(), static_cast<unsigned long long>(at - routine.start));
      // Without a length the next boundary is unknown, so the rest of the routine is given up;
      // faults found before this point still count.
      return faults + 1;
    }
    // TZCNT is how compilers write BSF for a value known not to be zero ("rep bsf"): where BMI is
    // missing the processor runs it as BSF, with the same result.
    const bool bsfAsWritten = instruction.mnemonic == ZYDIS_MNEMONIC_TZCNT;
    const std::string lacking = bsfAsWritten ? "" : Lacking(instruction.meta.isa_set, allowed);
    if (!lacking.empty()) {
      char text[256];
      ZydisFormatterFormatInstruction(&formatter, &instruction, operands,
                                      instruction.operand_count_visible, text, sizeof text, 0,
                                      nullptr);
      // A line for a declarable feature ends like "needs ssse3, not among its needs (none)". For
      // one that no declaration can name, the list of needs would not help and is left off.
      const bool declarable = lacking.find(NotDeclarable) == std::string::npos;
      std::printf("%s: %s: %s at offset 0x%llx needs %s%s%s%s\n", object.c_str(),
                  routine.name.c_str(), text, static_cast<unsigned long long>(at - routine.start),
                  lacking.c_str(), declarable ? ", not among its needs (" : "",
                  declarable ? needsShown.c_str() : "", declarable ? ")" : "");
      ++faults;
    }
    at += instruction.length;
  }
  return faults;
}

}  // namespace

int main(int argc, char** argv) {
  std::map<std::string, std::vector<std::string>> needs;
  std::vector<std::string> objects;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--needs" && i + 1 < argc) {
      const std::string routine = argv[++i];
      const size_t equals = routine.find('=');
      if (equals == std::string::npos) {
        std::fprintf(stderr, "instruction check: --needs %s: not LABEL=FEATURE,...\n",
                     routine.c_str());
        return 2;
      }
      // Indexing creates the list on first use, so repeated options for one label add to each
      // other.
      std::vector<std::string>& list = needs[routine.substr(0, equals)];
      // "f=ssse3,avx2" starts at 2, finds the comma at 7 and takes "ssse3". From 8 there is no
      // further comma, so the minimum gives the length 12 and "avx2" is taken; at becomes 13 and
      // the loop ends.
      for (size_t at = equals + 1; at < routine.size();) {
        const size_t comma = std::min(routine.find(',', at), routine.size());
        const std::string feature = routine.substr(at, comma - at);
        // "none" is accepted and adds nothing. An unknown name must stop the run here, because
        // Closure would carry it along unnoticed.
        if (feature != "none" && FindFeature(feature) == nullptr) {
          std::fprintf(stderr, "instruction check: --needs %s: unknown feature \"%s\"\n",
                       routine.c_str(), feature.c_str());
          return 2;
        }
        if (feature != "none") list.push_back(feature);
        at = comma + 1;
      }
    } else {
      objects.push_back(argument);
    }
  }
  // Exit status 2 stands for a wrong command line, 1 for a failed check and 0 for a passed one.
  if (objects.empty()) {
    std::fprintf(stderr, "usage: instruction_check [--needs LABEL=FEATURE,...]... OBJECT...\n");
    return 2;
  }
  int faults = 0;
  size_t routines = 0;
  for (const std::string& path : objects) {
    const CandidateSection code = ReadObject(path);
    if (!code.problem.empty()) {
      std::printf("%s: %s\n", Basename(path).c_str(), code.problem.c_str());
      // An unreadable object fails the run, but the remaining objects are still checked so that
      // one run reports all it can.
      ++faults;
      continue;
    }
    // Counted over all objects together: one without candidate routines is acceptable as long as
    // another has some.
    routines += code.routines.size();
    for (const Routine& routine : code.routines) {
      const auto declared = needs.find(routine.name);
      // A routine with no --needs entry gets an empty list and is thus held to the baseline sets.
      faults +=
          CheckRoutine(Basename(path), code, routine,
                       declared != needs.end() ? declared->second : std::vector<std::string>{});
    }
  }
  // Objects whose candidate code the check cannot find would pass unread.
  if (routines == 0) {
    std::printf("no candidate routine in %s%s\n", Basename(objects[0]).c_str(),
                objects.size() > 1 ? " and the other objects" : "");
    return 1;
  }
  return faults == 0 ? 0 : 1;
}
