#!/usr/bin/env bash
# Fails when candidate object code could not run from the code slot: a reference relative to the
# code's position that leaves its routine, a direct call, or a routine longer than the slot.
# Usage: check_candidate_objects.sh OBJDUMP SLOT_SIZE OBJECT...
set -euo pipefail
objdump=$1
slot_size=$2
shift 2

status=0
[ $# -gt 0 ] || { echo "no candidate objects to check" >&2; exit 1; }
for object in "$@"; do
  if [ ! -r "$object" ]; then
    echo "cannot read candidate object $object" >&2
    status=1
    continue
  fi
  # -w keeps each relocation on the line of the instruction it patches. An object without a
  # candidate section (the trailer's filler aside) lists nothing. PE objects hold the code in the
  # group candcode$m.
  listing=$("$objdump" -d -r -w --no-show-raw-insn -j candcode -j 'candcode$m' "$object" \
    2>/dev/null) || listing=""
  symbols=$(mktemp)
  trap 'rm -f "$symbols"' EXIT
  "$objdump" -t "$object" >"$symbols"
  if ! awk -v object="$(basename "$object")" -v slot="$slot_size" -v symbols="$symbols" '
    function fail(message) { printf "%s: %s: %s\n", object, routine, message; bad = 1 }
    function hex(text,    value, i) {
      value = 0
      for (i = 1; i <= length(text); i++)
        value = value * 16 + index("0123456789abcdef", substr(text, i, 1)) - 1
      return value
    }
    # COFF symbol tables keep no sizes: a function spans from its entry to the end of its last
    # instruction other than the padding before the next routine.
    function end_routine(    end) {
      end = open_end ? last_real + 1 : real_end
      if ((routine in coff_function) && end - start > slot)
        fail("is " (open_end ? "over " : "") end - start " bytes, longer than the " slot "-byte slot")
    }
    function padding(mnemonic, operands) {
      return mnemonic ~ /^(nop[wl]?|int3|data16|cs|ds)$/ ||
             (mnemonic == "xchg" && operands ~ /^%ax,%ax/) ||
             (mnemonic == "lea" && operands ~ /^0x0\(%[er]si(,%[er]iz,1)?\),%[er]si/)
    }
    BEGIN {
      # ELF symbol tables give each routine its size: it must fit the slot.
      while ((getline entry < symbols) > 0) {
        if (entry ~ / F candcode/) {
          m = split(entry, field, /[ \t]+/)
          size[field[m]] = hex(field[m - 1])
        } else if (entry ~ /^\[ *[0-9]+\]\(sec +[0-9]+\).*\(ty +20\)/) {
          m = split(entry, field, /[ \t]+/)
          coff_function[field[m]] = 1
        }
      }
    }
    /^[0-9a-f]+ <[^>]+>:$/ {
      if (open_end) { real_end = hex($1); open_end = 0 }
      end_routine()
      routine = $2; gsub(/[<>:]/, "", routine)
      start = last_real = real_end = hex($1); open_end = 0
      if ((routine in size) && size[routine] > slot)
        fail("is " size[routine] " bytes, longer than the " slot "-byte slot")
      next
    }
    routine == "" { next }
    /^[ \t]+[0-9a-f]+:\t/ {
      address = $1; sub(/:$/, "", address); address = hex(address)
      if (open_end) { real_end = address; open_end = 0 }
      # A relocation relative to the position of the code (shown on the line it patches).
      if (match($0, /(R_[A-Z0-9_]+|IMAGE_REL_[A-Z0-9_]+|DISP32)/)) {
        type = substr($0, RSTART, RLENGTH)
        if (type ~ /PC|PLT|GOT|REL32|DISP/) fail("position-relative reference: " $0)
      }
      sub(/^[ \t]+[0-9a-f]+:\t/, "")
      mnemonic = $1; operands = substr($0, length($1) + 2)
      if (!padding(mnemonic, operands)) { last_real = address; open_end = 1 }
      if (operands ~ /%rip/) fail("address relative to the code: " $0)
      if (mnemonic ~ /^call/ && operands !~ /^[ \t]*\*/) fail("direct call: " $0)
      if (mnemonic ~ /^(j|loop)/ && match(operands, /<[^>]+>/)) {
        target = substr(operands, RSTART + 1, RLENGTH - 2); sub(/\+0x[0-9a-f]+$/, "", target)
        if (target != routine) fail("jump out of the routine: " $0)
      }
    }
    END { end_routine(); exit bad }
  ' <<<"$listing"; then
    status=1
  fi
done
if [ "$status" -ne 0 ]; then
  echo "candidate object code would not run from the code slot (see above)" >&2
fi
exit "$status"
