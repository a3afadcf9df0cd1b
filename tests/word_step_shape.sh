#!/usr/bin/env bash
# The word step of a word-at-a-time scan (finstr2, finstr6, finstr3) as its object code holds it.
# The pass is found by its shape: the code from the target of the jump back that follows the
# pass's `add $0x40` to the scan position, up to that add; each of its 16 word steps ends at the
# step's second conditional branch (the terminator test's and the first-byte test's). Fails unless
# every step is INSTRUCTIONS instructions long and reads its text word (the 4 bytes at 4*n from the
# scan position, in step n) READS times.
# Usage: tests/word_step_shape.sh OBJDUMP LABEL INSTRUCTIONS READS OBJECT...
set -euo pipefail
objdump=$1 label=$2 instructions=$3 reads=$4
shift 4

for object in "$@"; do
  "$objdump" -d -w --no-show-raw-insn -j candcode -j 'candcode$m' "$object" 2>/dev/null || true
done | awk -v label="$label" -v want_length="$instructions" -v want_reads="$reads" '
  function hex(text,    value, i) {
    value = 0
    text = tolower(text)
    for (i = 1; i <= length(text); i++)
      value = value * 16 + index("0123456789abcdef", substr(text, i, 1)) - 1
    return value
  }
  /^[0-9a-f]+ <[^>]+>:$/ {
    name = $2; gsub(/[<>:]/, "", name)
    # 32-bit Windows decorates the symbol: _label@8.
    inside = name == label || name == "_" label "@8"
    if (inside) { found = 1; count = 0 }
    next
  }
  inside && /^[ \t]+[0-9a-f]+:\t/ {
    address = $1; sub(/:$/, "", address)
    sub(/^[ \t]+[0-9a-f]+:\t/, "")
    count++
    at[count] = hex(address); mnemonic[count] = $1; operands[count] = substr($0, length($1) + 2)
    gsub(/^[ \t]+/, "", operands[count])
  }
  END {
    if (!found) { print label ": no routine of that name in the objects"; exit 1 }
    for (end = 1; end < count; end++) {
      if (mnemonic[end] !~ /^add/ || operands[end] !~ /^\$0x40,%/ || mnemonic[end + 1] != "jmp")
        continue
      split(operands[end + 1], target, / /)
      for (start = 1; start < end && at[start] != hex(target[1]); start++) {}
      if (start < end) break
    }
    if (end >= count) { print label ": no pass ending in add $0x40 and a jump back"; exit 1 }
    position = operands[end]; sub(/^\$0x40,/, "", position)

    steps = 0; length_now = 0; reads_now = 0; branches = 0; bad = 0
    for (i = start; i < end; i++) {
      length_now++
      # A read of the step'"'"'s word: an operand disp(POSITION) with disp = 4 * step.
      place = index(operands[i], "(" position ")")
      if (place > 0) {
        before = substr(operands[i], 1, place - 1); sub(/.*,/, "", before)
        if (hex(before == "" ? "0" : substr(before, 3)) == 4 * steps) reads_now++
      }
      if (mnemonic[i] ~ /^j/ && mnemonic[i] != "jmp" && ++branches == 2) {
        if (length_now != want_length || reads_now != want_reads) {
          printf "%s: word step %d is %d instructions with %d reads of its word, expected %d with %d\n",
                 label, steps, length_now, reads_now, want_length, want_reads
          bad = 1
        }
        steps++; length_now = 0; reads_now = 0; branches = 0
      }
    }
    if (steps != 16 || length_now != 0) {
      printf "%s: the pass holds %d whole word steps and %d instructions more, expected 16 steps\n",
             label, steps, length_now
      bad = 1
    }
    if (!bad)
      printf "%s: 16 word steps of %d instructions with %d reads of its word each\n",
             label, want_length, want_reads
    exit bad
  }'
