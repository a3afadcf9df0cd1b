#!/usr/bin/env bash
# Fails when candidate object code could not run from the code slot: a reference relative to the
# code's position that leaves its routine, a direct call, a reference to code outside the routine
# or to data other than its own and the two cells it shares with the driver (an absolute call
# or jump to another routine, as the large code model makes them), or a routine longer than the
# slot. It also fails on an instruction that does nothing: an addition or subtraction of
# immediate zero, a jump to the very next instruction, an or, xor, shift or rotate by zero, an and
# with all ones, a lea, move or exchange of a register to itself (where it clears no upper half);
# the digests time such bytes as part of the routine, so each is a slip to be removed.
# Usage: tools/check-candidate-objects.sh OBJDUMP SLOT_SIZE OBJECT...
set -euo pipefail
objdump=$1
slot_size=$2
shift 2

status=0
[ $# -gt 0 ] || { echo "no candidate objects to check" >&2; exit 1; }
# The listing is read in GNU objdump's layout; another disassembler's would pass unread.
if ! "$objdump" --version 2>/dev/null | grep -q '^GNU objdump'; then
  echo "the candidate object check needs GNU objdump, not $objdump" >&2
  exit 1
fi
for object in "$@"; do
  if [ ! -r "$object" ]; then
    echo "cannot read candidate object $object" >&2
    status=1
    continue
  fi
  # Intermediate code for link-time optimisation would list no instruction and pass unread.
  if ! headers=$("$objdump" -h "$object" 2>/dev/null) || grep -q '\.gnu\.lto_' <<<"$headers"; then
    echo "$(basename "$object"): holds no machine code (intermediate code for link-time optimisation?)" >&2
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
  "$objdump" -h -t "$object" >"$symbols"
  if ! awk -v object="$(basename "$object")" -v slot="$slot_size" -v symbols="$symbols" '
    function fail(message) { printf "%s: %s: %s\n", object, routine, message; bad = 1 }
    function hex(text,    value, i) {
      value = 0
      for (i = 1; i <= length(text); i++)
        value = value * 16 + index("0123456789abcdef", substr(text, i, 1)) - 1
      return value
    }
    # COFF symbol tables keep no sizes, and a hand-written ELF routine may lack one: such a
    # function spans from its entry to the end of its last instruction other than the padding
    # before the next routine.
    function end_routine(    end) {
      end = open_end ? last_real + 1 : real_end
      if (((routine in coff_function) || (elf && !(routine in size))) && end - start > slot)
        fail("is " (open_end ? "over " : "") end - start " bytes, longer than the " slot "-byte slot")
    }
    function padding(mnemonic, operands) {
      sub(/^[ \t]+/, "", operands)  # the listing aligns the operands after the mnemonic
      return mnemonic ~ /^(nop[wl]?|int3|data16|cs|ds)$/ ||
             (mnemonic == "xchg" && operands ~ /^%ax,%ax/) ||
             (mnemonic == "lea" && operands ~ /^0x0\(%[er]si(,%[er]iz,1)?\),%[er]si/)
    }
    # An instruction that leaves every register and every byte of memory as it was, "" where the
    # instruction does something. Flags aside: a slip that only sets flags would still be read.
    function does_nothing(mnemonic, args,    pair, same) {
      if (mnemonic ~ /^(or|xor)[bwlq]?$/ && args ~ /^\$0x0,/) return 1
      if (mnemonic ~ /^and[bwlq]?$/ && args ~ /^\$0xf+,/) return 1
      if (mnemonic ~ /^(shl|shr|sal|sar|rol|ror|rcl|rcr)[bwlq]?$/ && args ~ /^\$0x0,/) return 1
      # Register to itself: a 32-bit write on x86-64 clears the upper half, so only the full
      # width does nothing there.
      if (split(args, pair, ",") == 2 && pair[1] == pair[2] && pair[1] ~ /^%[a-z0-9]+$/) {
        same = pair[1]
        if (mnemonic ~ /^(movdq[au]|movap[sd]|movup[sd])$/ && same ~ /^%xmm/) return 1
        if (mnemonic ~ /^(mov|xchg)[lq]?$/ &&
            (wide ? same ~ /^%r([a-d]x|[sd]i|[sb]p|[0-9]+)$/ : same ~ /^%e([a-d]x|[sd]i|[sb]p)$/))
          return 1
      }
      # lea of a register plus nothing into itself (the assembler padding forms apart, see padding).
      if (mnemonic ~ /^lea[lq]?$/ && match(args, /^(0x0)?\(%[a-z0-9]+\),%[a-z0-9]+$/)) {
        split(args, pair, /[()]/)
        if ("%" substr(pair[2], 2) == substr(pair[3], 2)) return 1
      }
      return 0
    }
    # What a relocation may name: data of the object itself (any section but code) or, left to
    # the linker, one of the cells shared with the driver.
    function check_target(line,    target, name, section) {
      if (!match(line, /(R_[A-Z0-9_]+|IMAGE_REL_[A-Z0-9_]+|DISP32|dir32)[ \t]+[^ \t]+/)) return
      split(substr(line, RSTART, RLENGTH), part, /[ \t]+/)
      target = part[2]; sub(/[-+]0x[0-9a-f]+$/, "", target)
      if (!(target in symbol_section)) return  # a section named by itself, as below
      section = symbol_section[target]
      if (section == "*UND*") {
        name = target; sub(/^\.refptr\./, "", name); sub(/^_/, "", name)
        if (name != "ReferencePointerCell" && name != "PatternLengthCell")
          fail("refers to " target ", outside its own data and the shared cells: " line)
      } else if (section ~ /^(candcode|\.text)/) {
        fail("refers to code outside the routine (" target "): " line)
      }
    }
    BEGIN {
      while ((getline entry < symbols) > 0) {
        if (entry ~ /file format elf/) elf = 1
        if (entry ~ /file format (elf64-x86-64|pe-x86-64|pe-bigobj-x86-64)/) wide = 1
        if (entry ~ /^ +[0-9]+ [^ ]+ +[0-9a-f]+ /) {  # a section header: index and name
          split(entry, field, / +/)
          section_name[field[2] + 1] = field[3]
          symbol_section[field[3]] = field[3]
        } else if (entry ~ /^[0-9a-f]+ .*\t/) {  # an ELF symbol: its section comes before the tab
          split(entry, half, "\t")
          n = split(half[1], field, / +/)
          m = split(half[2], name_field, / +/)
          symbol_section[name_field[m]] = field[n]
          # ELF symbol tables give each routine its size: it must fit the slot.
          if (entry ~ / F candcode/ && hex(name_field[m - 1]) > 0)
            size[name_field[m]] = hex(name_field[m - 1])
        } else if (entry ~ /^\[ *[0-9]+\]\(sec +-?[0-9]+\)/) {  # a COFF symbol
          m = split(entry, field, /[ \t]+/)
          match(entry, /\(sec +-?[0-9]+\)/)
          number = substr(entry, RSTART + 4, RLENGTH - 5) + 0
          symbol_section[field[m]] = number == 0 ? "*UND*" : (number in section_name ? section_name[number] : "")
          if (entry ~ /\(ty +20\)/) coff_function[field[m]] = 1
        }
      }
    }
    /^[0-9a-f]+ <[^>]+>:$/ {
      if (open_end) { real_end = hex($1); open_end = 0 }
      end_routine()
      routine = $2; gsub(/[<>:]/, "", routine)
      start = last_real = real_end = hex($1); open_end = 0; jump_pending = 0
      if ((routine in size) && size[routine] > slot)
        fail("is " size[routine] " bytes, longer than the " slot "-byte slot")
      next
    }
    routine == "" { next }
    /^[ \t]+[0-9a-f]+:\t/ {
      address = $1; sub(/:$/, "", address); address = hex(address)
      if (open_end) { real_end = address; open_end = 0 }
      if (jump_pending && address == jump_target) fail("jumps to the very next instruction: " jump)
      jump_pending = 0
      # A relocation relative to the position of the code (shown on the line it patches).
      relocated = match($0, /(R_[A-Z0-9_]+|IMAGE_REL_[A-Z0-9_]+|DISP32|dir32)/)
      if (relocated) {
        type = substr($0, RSTART, RLENGTH)
        if (type ~ /PC|PLT|GOT|REL32|DISP/) fail("position-relative reference: " $0)
        check_target($0)
      }
      sub(/^[ \t]+[0-9a-f]+:\t/, "")
      mnemonic = $1; operands = substr($0, length($1) + 2)
      args = operands; sub(/^[ \t]+/, "", args)
      if (mnemonic ~ /^(add|sub)[bwlq]?$/ && args ~ /^\$0x0,/) fail("adds or subtracts zero: " $0)
      else if (!padding(mnemonic, operands) && does_nothing(mnemonic, args))
        fail("does nothing: " $0)
      # A jump whose target the listing resolved (one left to a relocation shows no target).
      if (mnemonic ~ /^j/ && !relocated && match(args, /^[0-9a-f]+ </)) {
        jump_pending = 1; jump_target = hex(substr(args, 1, RLENGTH - 2)); jump = $0
      }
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
  echo "candidate object code would not run from the code slot, or holds instructions that do nothing (see above)" >&2
fi
exit "$status"
