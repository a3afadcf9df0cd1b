#!/usr/bin/env bash
# Writes the SHA-256 digest of each candidate's machine code, from its entry to the end of the
# routine, as a C++ header: CandidateDigestTable, one row per label in the order given. The bytes
# are those of the objects as assembled, relocation fields included as the object holds them, so
# two builds for one target that time the same code have the same digests.
# A routine ends where its symbol's size says (ELF), or, where the object keeps no size (COFF),
# after its last instruction that is not padding before the next routine.
# A label written LABEL+ROUTINE... digests the candidate's bytes followed by those of the named
# routines, which it calls from their own place (InstrVdx+ReferenceFind+FastTextLength: the
# reference candidate's time is mostly the reference search's); those are read from the objects'
# .text, the candidates from the candidate section.
# A label written LABEL:C++ or LABEL:C is a routine a compiler made from that language, whose bytes
# differ between compilers; every other candidate is hand-written assembler.
# Usage: tools/candidate-digests.sh OBJDUMP HEADER LABEL[+ROUTINE...][:LANGUAGE]... -- OBJECT...
set -euo pipefail
objdump=$1
header=$2
shift 2
labels=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
  labels+=("$1")
  shift
done
[ $# -gt 0 ] && shift
[ $# -gt 0 ] || { echo "candidate-digests.sh: no candidate objects" >&2; exit 1; }
if ! "$objdump" --version 2>/dev/null | grep -q '^GNU objdump'; then
  echo "the candidate digests need GNU objdump, not $objdump" >&2
  exit 1
fi

# One line per routine: its symbol (undecorated) and its bytes in hexadecimal.
routines=$(
  for object in "$@"; do
    if ! symbols=$("$objdump" -t "$object" 2>/dev/null); then
      echo "candidate-digests.sh: $object holds no machine code objdump can read" >&2
      exit 1
    fi
    sizes=$(awk '$0 ~ / F (candcode|\.text)/ { print $NF, $(NF - 1) }' <<<"$symbols")
    "$objdump" -d -w -j candcode -j 'candcode$m' -j .text "$object" 2>/dev/null |
      awk -v sizes="$sizes" '
        function hex(text,    value, i) {
          value = 0
          for (i = 1; i <= length(text); i++)
            value = value * 16 + index("0123456789abcdef", substr(text, i, 1)) - 1
          return value
        }
        function padding(mnemonic, operands) {
          return mnemonic ~ /^(nop[wl]?|int3|data16|cs|ds)$/ ||
                 (mnemonic == "xchg" && operands ~ /^%ax,%ax/) ||
                 (mnemonic == "lea" && operands ~ /^0x0\(%[er]si(,%[er]iz,1)?\),%[er]si/)
        }
        function flush() {
          if (routine == "" || routine == "CandidateTrailer") return
          if (routine in size) bytes = substr(all, 1, 2 * size[routine])
          else bytes = substr(all, 1, real)
          print name, bytes
        }
        BEGIN {
          n = split(sizes, line, "\n")
          for (i = 1; i <= n; i++) { split(line[i], f, " "); if (f[1] != "") size[f[1]] = hex(f[2]) }
        }
        # Local labels are no routines, even where an assembler keeps them as symbols (LLVM
        # does for 32-bit COFF).
        /^[0-9a-f]+ <\.L[^>]*>:$/ { next }
        /^[0-9a-f]+ <[^>]+>:$/ {
          flush()
          routine = $2; gsub(/[<>:]/, "", routine)
          name = routine
          if (name ~ /^_.*@[0-9]+$/) { sub(/^_/, "", name); sub(/@[0-9]+$/, "", name) }
          all = ""; real = 0
          next
        }
        routine != "" && /^[ \t]+[0-9a-f]+:\t/ {
          split($0, part, "\t")
          raw = part[2]; gsub(/ /, "", raw)
          text = part[3]; sub(/^[ \t]+/, "", text)
          mnemonic = text; sub(/[ \t].*$/, "", mnemonic)
          operands = text; sub(/^[^ \t]+[ \t]*/, "", operands)
          all = all raw
          if (!padding(mnemonic, operands)) real = length(all)
        }
        END { flush() }'
  done
)

rows=""
status=0
for wanted in "${labels[@]}"; do
  source=Assembler
  case "$wanted" in
    *:C++) source=Cxx ;;
    *:C) source=C ;;
    *:*)
      echo "candidate-digests.sh: $wanted: the language is C or C++" >&2
      exit 1
      ;;
  esac
  wanted=${wanted%%:*}
  label=${wanted%%+*}
  bytes=""
  IFS=+ read -r -a parts <<<"$wanted"
  for part in "${parts[@]}"; do
    code=$(awk -v name="$part" '$1 == name { print $2; exit }' <<<"$routines")
    if [ -z "$code" ]; then
      echo "candidate-digests.sh: no code for $part in the objects (candidate $label)" >&2
      status=1
    fi
    bytes+=$code
  done
  [ -n "$bytes" ] || continue
  digest=$(perl -e 'print pack("H*", $ARGV[0])' "$bytes" | sha256sum | cut -d' ' -f1)
  rows+="    {\"$label\", \"$digest\", CodeSource::$source},"$'\n'
done
[ "$status" -eq 0 ] || exit 1

content="// Written by the build: the SHA-256 digest of each candidate's code, entry to end of routine,
// and of the routines it calls from their own place (the reference candidate's: the reference
// search and its length routine).
#pragma once

// Where a candidate's bytes come from: hand-written assembler, the same from every compiler, or a
// compiler's code for a routine of one's own in C or C++, which differs between compilers.
enum class CodeSource : unsigned char { Assembler, C, Cxx };

struct CandidateDigest {
  const char* label;
  const char* sha256;  // lowercase hexadecimal, 64 characters
  CodeSource source;
};

// CandidateTable order.
inline constexpr CandidateDigest CandidateDigestTable[] = {
${rows}};
"
mkdir -p "$(dirname "$header")"
printf '%s' "$content" >"$header"
