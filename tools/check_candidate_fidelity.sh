#!/usr/bin/env bash
# Fails when a candidate's machine code has lost a step that tells it apart from the others: the
# instructions its description names, counted in its quiet loop or followed along the way that
# picks a candidate byte. Every backward jump closes a loop; its cycle is the shortest way from
# the jump's target back to it that stays between the two, the way on which every test that
# would leave the loop falls through. A candidate's quiet loop is the loop whose cycle holds its
# kind of test (the flag mask 0x80808080 of the word scans, a mask collection of the vector
# scans); BMRoxDB's window loops are those whose cycle holds a table lookup.
#
#   finstr2, finstr6  16 reads, one per word; on each, the terminator test and its branch before
#                     the first-byte test of the same value; on the way with every flag clear,
#                     the flags of bytes 0 and 1 tested, then a shift by 8 and the one-byte test
#                     again, no test of 0x800000
#   finstr3           32 reads, two of each word; the terminator test on the first, the first-byte
#                     test on the second; on the way with every flag clear, the candidate offset
#                     stepped by one after each flag test, byte 2 tested as 0x800000, no shift
#   InStrQ            per word one read, one XOR, two subtractions of 0x01010101 and one OR, one
#                     AND, no complement, one branch; 13 steps of the running difference D (add a
#                     pattern byte to one byte register, branch, subtract a text byte, branch),
#                     4 of them on a loop
#   InstrVq           per block one aligned 16-byte read, two compares, two mask collections
#   InstrVqw          two-byte path: two 16-byte reads (the even one aligned), two lane compares,
#                     one zero compare, three mask collections per block; one-byte path: one read,
#                     two compares, two mask collections per block
#   BMRoxDB           16 aligned 16-byte stores and no unaligned one; in each window loop one
#                     table lookup, then a four-byte compare before any other test; no
#                     single-byte compare in the routine but the tests for the terminator
#
# A routine of one's own is held only to the properties its declaration names (properties=, passed
# here as --routine LABEL=PROPERTY[,PROPERTY...]); one that names none is not checked here:
#   vector-scan:16,   in the quiet loop, the shortest loop with a mask collection of 16 (xmm) or
#   vector-scan:32    32 bytes (ymm), per block: one vector read, of that width, two byte compares
#                     and two mask collections of that width; a read folded into a compare counts
#                     as a read, as everywhere here
#
# Usage: check_candidate_fidelity.sh [--all] [--loops FILE] [--routine LABEL=PROPERTIES]...
#                                    OBJDUMP OBJECT...
#        check_candidate_fidelity.sh --known PROPERTY...
#   --all      every candidate above must be found among the objects
#   --loops    writes each candidate's quiet loop (BMRoxDB: its window loop) to FILE
#   --routine  the routine LABEL, which must be found among the objects, has those properties
#   --known    only says whether each PROPERTY is one a routine may declare
set -euo pipefail
known_properties=(vector-scan:16 vector-scan:32)
usage="usage: check_candidate_fidelity.sh [--all] [--loops FILE] [--routine LABEL=PROPERTIES]... OBJDUMP OBJECT...
       check_candidate_fidelity.sh --known PROPERTY..."

# Fails with a line naming PROPERTY when it is not one of known_properties.
require_known_property() {
  local known
  for known in "${known_properties[@]}"; do [ "$1" = "$known" ] && return 0; done
  known=$(printf '%s, ' "${known_properties[@]}")
  echo "unknown property \"$1\" (known: ${known%, })" >&2
  exit 1
}

if [ "${1:-}" = "--known" ]; then
  shift
  [ $# -ge 1 ] || { echo "$usage" >&2; exit 1; }
  for property in "$@"; do require_known_property "$property"; done
  exit 0
fi

require_all=0
loops_file=""
declared=""
while [ $# -gt 0 ]; do
  case "$1" in
    --all) require_all=1 ;;
    --loops) [ $# -ge 2 ] || { echo "$usage" >&2; exit 1; }; loops_file=$2; shift ;;
    --routine)
      [ $# -ge 2 ] || { echo "$usage" >&2; exit 1; }
      if [[ ! $2 =~ ^[A-Za-z_][A-Za-z0-9_]*=[^,]+(,[^,]+)*$ ]]; then
        echo "--routine $2: expected LABEL=PROPERTY[,PROPERTY...]" >&2
        exit 1
      fi
      IFS=, read -r -a properties <<<"${2#*=}"
      for property in "${properties[@]}"; do require_known_property "$property"; done
      declared+="$2 "
      shift ;;
    *) break ;;
  esac
  shift
done
[ $# -ge 2 ] || { echo "$usage" >&2; exit 1; }
if [ -n "$loops_file" ]; then : >"$loops_file"; fi
objdump=$1
shift
# The listing is read in GNU objdump's layout; another disassembler's would pass unread.
if ! "$objdump" --version 2>/dev/null | grep -q '^GNU objdump'; then
  echo "the candidate fidelity check needs GNU objdump, not $objdump" >&2
  exit 1
fi

listing=""
for object in "$@"; do
  if [ ! -r "$object" ]; then
    echo "cannot read candidate object $object" >&2
    exit 1
  fi
  # -w keeps each relocation on the line of the instruction it patches. PE objects hold the code
  # in the group candcode$m.
  listing+="object $(basename "$object")"$'\n'
  listing+=$("$objdump" -d -r -w --no-show-raw-insn -j candcode -j 'candcode$m' "$object" \
    2>/dev/null || true)
  listing+=$'\n'
done

awk -v require_all="$require_all" -v loops_file="$loops_file" -v declared="$declared" '
function hex(text,    value, i) {
  value = 0
  for (i = 1; i <= length(text); i++)
    value = value * 16 + index("0123456789abcdef", substr(text, i, 1)) - 1
  return value
}
function fail(message) {
  if ((current, message) in failed) return
  failed[current, message] = 1
  printf "%s: %s: %s\n", object_of[current], candidate_of[current], message
  bad = 1
}

# --- Instructions ----------------------------------------------------------------------------
# For instruction i: addr[i], the mnemonic mn[i] (prefixes dropped), the operands op[i] (a jump:
# its target address), their number nop[i] and each one opd[i, k] (the last is the destination),
# and target[i], what a relocation on it names.
function add_instruction(line,    field, n, text, word, k, depth, c, operand) {
  n = split(line, field, "\t")
  count++
  sub(/^[ ]+/, "", field[1]); sub(/:$/, "", field[1])
  addr[count] = hex(field[1])
  at_address[addr[count]] = count
  text = field[2]
  target[count] = (n >= 4) ? field[4] : ""
  sub(/[ ]+$/, "", text)
  sub(/ <[^>]*>$/, "", text)
  word = text; sub(/ .*/, "", word)
  while (word ~ /^(rep|repz|repnz|repe|repne|cs|ds|data16|lock|notrack|bnd)$/) {
    text = substr(text, length(word) + 1); sub(/^[ ]+/, "", text)
    word = text; sub(/ .*/, "", word)
  }
  mn[count] = word
  text = substr(text, length(word) + 1); sub(/^[ ]+/, "", text)
  op[count] = text
  # Operands are separated by commas outside parentheses.
  nop[count] = 0; depth = 0; operand = ""
  for (k = 1; k <= length(text); k++) {
    c = substr(text, k, 1)
    if (c == "(") depth++
    if (c == ")") depth--
    if (c == "," && depth == 0) { opd[count, ++nop[count]] = operand; operand = "" }
    else operand = operand c
  }
  if (operand != "") opd[count, ++nop[count]] = operand
}
function is_memory(operand) {
  return operand ~ /\(/ || operand ~ /^-?0x[0-9a-f]+$/ || operand ~ /^[0-9]+$/
}
function is_jump(i) { return mn[i] ~ /^j/ }
function is_conditional_jump(i) { return mn[i] ~ /^j/ && mn[i] !~ /^jmp/ }
# The instruction number at the target of a jump, 0 outside the routine.
function jump_target(i, r,    t) {
  t = hex(op[i])
  if (!(t in at_address)) return 0
  t = at_address[t]
  return (t >= first[r] && t <= last[r]) ? t : 0
}
function is_pure_store(i) {
  return mn[i] ~ /^(mov[a-z]*|set[a-z]+|stos[a-z]*)$/ && mn[i] !~ /^movs[bwlq]?$/
}
# The instruction reads memory: a memory source, or a destination it also reads.
function reads_memory(i,    k) {
  if (is_jump(i) || mn[i] ~ /^(lea|nop|call)/) return 0
  for (k = 1; k < nop[i]; k++) if (is_memory(opd[i, k])) return 1
  if (nop[i] >= 1 && is_memory(opd[i, nop[i]]) && !is_pure_store(i)) return 1
  return 0
}
function writes_memory(i) {
  if (is_jump(i) || mn[i] ~ /^(lea|nop|cmp|test|bt|call)/) return 0
  return nop[i] >= 1 && is_memory(opd[i, nop[i]])
}
function byte_register(operand) {
  return operand ~ /^%([abcd]l|[sd]il|[sb]pl|r[0-9]+b|[abcd]h)$/
}
function dword_register(operand) {
  return operand ~ /^%(e[a-z]+|r[0-9]+d)$/
}
function vector_read(i,    k) {
  if (!reads_memory(i)) return 0
  for (k = 1; k <= nop[i]; k++) if (opd[i, k] ~ /^%xmm/) return 1
  return 0
}
# A vector register of any width, and one of block_width bytes (16: xmm, 32: ymm).
function vector_register(operand) { return operand ~ /^%[xyz]mm[0-9]+$/ }
function block_register(operand) {
  return operand ~ ("^%" (block_width == 32 ? "y" : "x") "mm[0-9]+$")
}
function has_operand(i, kind,    k) {
  for (k = 1; k <= nop[i]; k++)
    if (kind == "vector" ? vector_register(opd[i, k]) : block_register(opd[i, k])) return 1
  return 0
}
# Legacy SSE operations with a memory operand fault on an unaligned address.
function aligned_vector_read(i) {
  return vector_read(i) && mn[i] !~ /^(movdqu|movups|movupd|lddqu|movq|movd|movhps|movlps)$/
}

# Kinds of instruction that identify a loop or are counted in it.
function is_kind(kind, i) {
  if (kind == "read") return reads_memory(i)
  if (kind == "vector read") return vector_read(i)
  if (kind == "aligned vector read") return aligned_vector_read(i)
  # Vector work on blocks of block_width bytes, in either encoding.
  if (kind == "any vector read") return reads_memory(i) && has_operand(i, "vector")
  if (kind == "block read") return reads_memory(i) && has_operand(i, "block")
  if (kind == "block byte compare") return mn[i] ~ /^v?pcmpeqb$/ && has_operand(i, "block")
  if (kind == "block mask collection") return mn[i] ~ /^v?pmovmskb$/ && block_register(opd[i, 1])
  if (kind == "xor") return mn[i] ~ /^xor/
  if (kind == "or") return mn[i] ~ /^or[lq]?$/
  if (kind == "and") return mn[i] ~ /^(and|test)[lq]?$/ && !(nop[i] == 2 && opd[i, 1] == opd[i, 2])
  if (kind == "not") return mn[i] ~ /^(not|andn)/
  if (kind == "branch") return is_conditional_jump(i)
  if (kind == "flag mask") return mn[i] ~ /^(and|test)/ && op[i] ~ /^\$0x80808080,/
  if (kind == "low-bits subtraction")
    return (mn[i] ~ /^sub/ && op[i] ~ /^\$0x1010101,/) || (mn[i] ~ /^add/ && op[i] ~ /^\$0xfefefeff,/) ||
           (mn[i] ~ /^lea/ && op[i] ~ /^-0x1010101\(/)
  if (kind == "table lookup") return table_lookup(i)
  # A byte tested for zero: the terminator.
  if (kind == "zero test")
    return (mn[i] == "cmpb" && opd[i, 1] == "$0x0") ||
           (mn[i] ~ /^test/ && nop[i] == 2 && opd[i, 1] == opd[i, 2] && byte_register(opd[i, 1]))
  return mn[i] == kind
}

# --- Loops -----------------------------------------------------------------------------------
# Every backward jump of routine r closes a loop, from its target to itself. The cycle of the loop is
# the shortest way from the target back to it that stays within that stretch: the way that falls
# through every test that would leave the loop, so the way of a block (or word, or window) that
# shows nothing of interest. cycle_of[l, 1 .. cycle_size[l]] holds it in the order it runs.
function find_loops(r,    i, t) {
  loops = 0
  for (i = first[r]; i <= last[r]; i++) {
    if (!is_jump(i)) continue
    t = jump_target(i, r)
    if (!t || t > i) continue
    loops++; loop_first[loops] = t; loop_last[loops] = i
    trace_cycle(loops, r)
  }
}
function trace_cycle(l, r,    head, queue_start, queue_end, u, v, n, k, found, path_size) {
  head = loop_first[l]
  split("", came_from)
  queue_start = 1; queue_end = 0
  queue[++queue_end] = head
  found = 0
  while (queue_start <= queue_end && !found) {
    u = queue[queue_start++]
    n = 0
    if (mn[u] !~ /^(jmp|ret)/) next_of[++n] = u + 1
    if (is_jump(u)) next_of[++n] = jump_target(u, r)
    for (k = 1; k <= n; k++) {
      v = next_of[k]
      if (v == head) { found = u; break }
      if (v < loop_first[l] || v > loop_last[l] || (v in came_from)) continue
      came_from[v] = u; queue[++queue_end] = v
    }
  }
  cycle_size[l] = 0
  if (!found) return
  path_size = 0
  for (u = found; u != head; u = came_from[u]) reversed[++path_size] = u
  cycle_of[l, ++cycle_size[l]] = head
  for (k = path_size; k >= 1; k--) cycle_of[l, ++cycle_size[l]] = reversed[k]
}
function loop_count(l, kind,    k, n) {
  n = 0
  for (k = 1; k <= cycle_size[l]; k++) if (is_kind(kind, cycle_of[l, k])) n++
  return n
}
# Chooses the quiet loop, quiet[1 .. quiet_size]: the shortest loop that holds `kind` and `also`
# (when given) and no `refuse` (when given), or with richest set, the one with the most of
# `kind`. Returns 0 when there is none.
function choose_loop(kind, also, refuse, richest,    l, n, best, best_n, best_size, k) {
  best = 0; best_n = 0
  for (l = 1; l <= loops; l++) {
    n = loop_count(l, kind)
    if (n == 0 || (also != "" && loop_count(l, also) == 0)) continue
    if (refuse != "" && loop_count(l, refuse) > 0) continue
    if (best && richest && n < best_n) continue
    if (best && (!richest || n == best_n) && cycle_size[l] >= best_size) continue
    best = l; best_n = n; best_size = cycle_size[l]
  }
  quiet_size = 0
  if (best) for (k = 1; k <= cycle_size[best]; k++) quiet[++quiet_size] = cycle_of[best, k]
  return best
}
function quiet_count(kind,    k, n) {
  n = 0
  for (k = 1; k <= quiet_size; k++) if (is_kind(kind, quiet[k])) n++
  return n
}
function show_quiet(title,    k, i) {
  if (loops_file == "") return
  printf "%s: %s %s, %d instructions:\n", object_of[current], candidate_of[current], title, \
    quiet_size > loops_file
  for (k = 1; k <= quiet_size; k++) {
    i = quiet[k]
    printf "  %5x: %-9s %s\n", addr[i], mn[i], op[i] > loops_file
  }
}

# --- Word scans ------------------------------------------------------------------------------
# One letter per step of a word test in the quiet loop, in the order they run: L a read of the
# text, Z a test of the terminator flags (the flag mask on a value of the word alone), F a test
# of the first-byte flags (on a value that went through an XOR, with the broadcast first byte),
# B a conditional branch. For the letter at k: read_at[k] the address a read reads (registers
# named after those they were copied from), from_read[k] the number of the read whose value a
# flag test tests.
function word_steps(    k, i, s, m, d, reads) {
  s = ""; reads = 0
  split("", copy_of); split("", through_xor); split("", read_of)
  for (k = 1; k <= quiet_size; k++) {
    i = quiet[k]
    d = (nop[i] >= 1 && opd[i, nop[i]] ~ /^%/) ? base_register(opd[i, nop[i]]) : ""
    if (reads_memory(i)) {
      s = s "L"; reads++
      for (m = 1; m <= nop[i]; m++) if (is_memory(opd[i, m])) read_at[length(s)] = original_address(opd[i, m])
      if (d != "") { read_of[d] = reads; through_xor[d] = is_kind("xor", i) }
    } else if (is_kind("flag mask", i)) {
      d = base_register(opd[i, 2])
      s = s (through_xor[d] ? "F" : "Z"); from_read[length(s)] = read_of[d]
    } else if (is_kind("branch", i)) {
      s = s "B"
    } else if (d != "") {
      # The value in d now derives from its own and from every register the instruction names.
      if (mn[i] ~ /^(mov[lq]?|lea[lq]?)$/) { through_xor[d] = 0; read_of[d] = 0 }
      if (is_kind("xor", i) && opd[i, 1] != opd[i, 2]) through_xor[d] = 1
      for (m = 1; m < nop[i]; m++) derive_from(d, opd[i, m])
    }
    if (d != "" && mn[i] ~ /^mov[lq]?$/ && opd[i, 1] ~ /^%/) copy_of[opd[i, 2]] = original(opd[i, 1])
    else if (d != "") delete copy_of[opd[i, nop[i]]]
  }
  return s
}
function base_register(reg) {
  sub(/^%/, "", reg)
  if (reg ~ /^r[0-9]+[dwb]?$/) { sub(/[dwb]$/, "", reg); return reg }
  sub(/^[re]/, "", reg); sub(/[lhx]$/, "", reg)
  return reg
}
function derive_from(d, operand,    reg) {
  while (match(operand, /%[a-z0-9]+/)) {
    reg = base_register(substr(operand, RSTART, RLENGTH))
    if (through_xor[reg]) through_xor[d] = 1
    if (read_of[reg] > read_of[d]) read_of[d] = read_of[reg]
    operand = substr(operand, RSTART + RLENGTH)
  }
}
function original(reg) { return (reg in copy_of) ? copy_of[reg] : reg }
function original_address(operand,    out, reg) {
  out = ""
  while (match(operand, /%[a-z0-9]+/)) {
    reg = substr(operand, RSTART, RLENGTH)
    out = out substr(operand, 1, RSTART - 1) original(reg)
    operand = substr(operand, RSTART + RLENGTH)
  }
  return out operand
}
function repeated(unit, times,    s) {
  s = ""
  while (times-- > 0) s = s unit
  return s
}
# The loop is a circle: its steps must be `unit` 16 times over, from some point on.
function sixteen_steps(s, unit) {
  return length(s) == 16 * length(unit) && index(s s, repeated(unit, 16)) > 0
}
# Each first-byte test tests the read of its own step: finstr2 the one read, on which the
# terminator test ran too; finstr3 the second, which reads what the first one read.
function tests_own_reads(s, reads_per_word,    k, j, n, z, f, reads) {
  n = length(s); reads = 0; z = 0
  for (k = 1; k <= n; k++) if (substr(s, k, 1) == "L") reads++
  # The loop is a circle: go round twice, from the first terminator test on.
  for (k = 1; k <= 2 * n; k++) {
    j = (k - 1) % n + 1
    if (substr(s, j, 1) == "Z") z = from_read[j]
    if (substr(s, j, 1) != "F" || !z) continue
    f = from_read[j]
    if (reads_per_word == 1 && f != z) return 0
    if (reads_per_word == 2 && (f != z % reads + 1 || read_at[letter_of_read(s, f)] != read_at[letter_of_read(s, z)])) return 0
  }
  return 1
}
# The position in s of the n-th read.
function letter_of_read(s, n,    k, reads) {
  reads = 0
  for (k = 1; k <= length(s); k++) if (substr(s, k, 1) == "L" && ++reads == n) return k
  return 0
}
function check_word_loop(reads_per_word, unit, what_reads, what_order,    s) {
  # Of the loops holding the flag mask, the one with the most of it is the word scan.
  if (!choose_loop("flag mask", "", "", 1)) { fail("no quiet loop with the flag mask 0x80808080"); return }
  show_quiet("quiet loop")
  s = word_steps()
  if (quiet_count("read") != 16 * reads_per_word)
    fail(what_reads " (" quiet_count("read") " reads in the quiet loop)")
  else if (!sixteen_steps(s, unit) || !tests_own_reads(s, reads_per_word))
    fail(what_order " (quiet loop: " s ")")
}

# The candidate byte, followed from each test of the flag of byte 0 along the way on which every
# flag is clear (the candidate is byte 3), up to the first read of memory: F0, F1 and F2 the
# flag tests of bytes 0, 1 and 2 (F1 also the one-byte test of flags moved down by 8), S a shift
# down by 8, I<register> a step of one.
function flag_test(i) {
  if (mn[i] ~ /^(test|and)/ && op[i] ~ /^\$0x80,%([abcd]l|e[a-z]+|r[0-9]+d)$/) return "F0"
  if (mn[i] ~ /^(test|and)/ && op[i] ~ /^\$0x8000,|^\$0x80,%[abcd]h$/) return "F1"
  if (mn[i] ~ /^(test|and)/ && op[i] ~ /^\$0x800000,/) return "F2"
  if (mn[i] ~ /^bt/ && op[i] ~ /^\$0x17,/) return "F2"
  return ""
}
function one_step(i,    reg) {
  if (mn[i] ~ /^inc/) return op[i]
  if (mn[i] ~ /^add/ && op[i] ~ /^\$0x1,%/) { reg = op[i]; sub(/^\$0x1,/, "", reg); return reg }
  if (mn[i] ~ /^lea/ && op[i] ~ /^0x1\(%[a-z0-9]+\),%/) {
    reg = op[i]; sub(/^0x1\(/, "", reg); sub(/\).*/, "", reg)
    if (op[i] == "0x1(" reg ")," reg) return reg
  }
  return ""
}
function clear_way(i, r,    s, steps, kind, reg) {
  s = ""
  for (steps = 0; steps < 40 && i; steps++) {
    if (reads_memory(i) || mn[i] ~ /^ret/) break
    kind = flag_test(i)
    # The sign of a byte register is the flag of its byte.
    if (kind == "" && mn[i] ~ /^test/ && nop[i] == 2 && opd[i, 1] == opd[i, 2] && byte_register(opd[i, 1]))
      kind = (opd[i, 1] ~ /h$/) ? "F1" : "F0"
    if (kind != "") s = s " " kind
    if (mn[i] ~ /^shr/ && op[i] ~ /^\$0x8,/) s = s " S"
    reg = one_step(i)
    if (reg != "") s = s " I" reg
    if (mn[i] ~ /^jmp/) { i = jump_target(i, r); continue }
    # A clear flag leaves zero (je and jz jump) and a clear sign (jns jumps).
    if (mn[i] ~ /^(je|jz|jns)$/) { i = jump_target(i, r); continue }
    i = (i < last[r]) ? i + 1 : 0
  }
  return s
}
# The way of finstr2: F0 F1 S F1, no test of 0x800000; of finstr3: F0 I F1 I F2 I on one register, no
# shift.
function right_way(way, expected,    part, n) {
  if (expected == "shifted") return way ~ /^ F0 F1 S F1( |$)/ && way !~ /F2/
  n = split(way, part, " ")
  if (n < 6 || part[1] != "F0" || part[3] != "F1" || part[5] != "F2") return 0
  if (part[2] !~ /^I/ || part[4] != part[2] || part[6] != part[2]) return 0
  return way !~ / S( |$)/
}
function check_candidate_byte(r, expected, what,    i, found, way, wrong) {
  found = 0; wrong = ""
  for (i = first[r]; i <= last[r]; i++) {
    if (flag_test(i) != "F0") continue
    found = 1
    way = clear_way(i, r)
    if (!right_way(way, expected)) wrong = way
  }
  if (!found) fail(what " (no test of the flag of byte 0)")
  else if (wrong != "") fail(what " (way with every flag clear:" wrong ")")
}

# --- InStrQ ----------------------------------------------------------------------------------
function check_instrq(r,    i, k, steps, reg, looped, l) {
  if (!choose_loop("flag mask", "", "", 0)) { fail("no quiet loop with the flag mask 0x80808080"); return }
  show_quiet("quiet loop")
  # The weak test has no complement and a single AND (with the flag mask), where the exact test
  # of Z has a complement and two.
  if (quiet_count("read") != 1 || quiet_count("xor") != 1 || quiet_count("and") != 1 ||
      quiet_count("not") != 0 || quiet_count("branch") != 1 || quiet_count("low-bits subtraction") != 2 ||
      quiet_count("or") != 1)
    fail("quiet loop: one read, one XOR, one AND and one branch per word, the terminator caught by an OR before the branch (" \
         quiet_count("read") " reads, " quiet_count("xor") " XORs, " quiet_count("and") " ANDs, " \
         quiet_count("not") " complements, " quiet_count("branch") " branches, " \
         quiet_count("low-bits subtraction") " subtractions, " quiet_count("or") " ORs)")
  # Steps of D: an addition of a pattern byte to a byte register, a branch, a subtraction of a
  # text byte from the same register, a branch; those of the loop of 4 lie on its cycle.
  split("", on_cycle)
  for (l = 1; l <= loops; l++) for (k = 1; k <= cycle_size[l]; k++) on_cycle[cycle_of[l, k]] = 1
  steps = 0; looped = 0; reg = ""
  for (i = first[r]; i + 3 <= last[r]; i++) {
    if (!(mn[i] ~ /^add/ && nop[i] == 2 && is_memory(opd[i, 1]) && byte_register(opd[i, 2]))) continue
    if (!is_conditional_jump(i + 1) || !is_conditional_jump(i + 3)) continue
    if (!(mn[i + 2] ~ /^sub/ && nop[i + 2] == 2 && is_memory(opd[i + 2, 1]) && opd[i + 2, 2] == opd[i, 2])) continue
    if (reg != "" && opd[i, 2] != reg) continue
    reg = opd[i, 2]; steps++
    if (i in on_cycle) looped++
  }
  if (steps != 13 || looped != 4)
    fail("verification: running difference D added to and subtracted from in one byte register, 9 straight steps and a loop of 4 (" \
         steps " steps, " looped " of them in a loop)")
}

# --- Vector scans ----------------------------------------------------------------------------
# `reads` 16-byte reads per block (the first `aligned` of them aligned), `compares` compares of
# `compare`, `zero_compares` byte compares beside lane compares, `masks` mask collections.
function check_vector_loop(title, reads, aligned, compare, compares, zero_compares, masks) {
  show_quiet(title)
  if (quiet_count("vector read") != reads || quiet_count("aligned vector read") < aligned)
    fail(title ": " (reads == 1 ? "one 16-byte read" : "two 16-byte reads") " per block" \
         (aligned ? (reads > 1 ? ", the even one aligned" : ", aligned") : "") \
         " (" quiet_count("vector read") " reads, " quiet_count("aligned vector read") " aligned)")
  if (quiet_count(compare) != compares)
    fail(title ": two compares " compare " (" quiet_count(compare) " found)")
  if (zero_compares && quiet_count("pcmpeqb") != zero_compares)
    fail(title ": one zero compare pcmpeqb (" quiet_count("pcmpeqb") " found)")
  if (quiet_count("pmovmskb") != masks)
    fail(title ": " (masks == 2 ? "two" : "three") " mask collections (" quiet_count("pmovmskb") " found)")
}

# --- Declared properties ---------------------------------------------------------------------
# vector-scan:WIDTH: the quiet block of InstrVq at that width.
function check_vector_scan(property, width,    title, reads, wide) {
  block_width = width
  if (!choose_loop("block mask collection", "", "", 0)) {
    fail(property ": no quiet loop with a " width "-byte mask collection")
    return
  }
  title = property ": quiet loop"
  show_quiet(title)
  reads = quiet_count("any vector read"); wide = quiet_count("block read")
  if (reads != 1 || wide != 1)
    fail(title ": one " width "-byte read per block (" reads " reads, " wide " of " width " bytes)")
  if (quiet_count("block byte compare") != 2)
    fail(title ": two byte compares per block (" quiet_count("block byte compare") " found)")
  if (quiet_count("block mask collection") != 2)
    fail(title ": two mask collections per block (" quiet_count("block mask collection") " found)")
}
function check_property(property) {
  if (property == "vector-scan:16") check_vector_scan(property, 16)
  else if (property == "vector-scan:32") check_vector_scan(property, 32)
}

# --- BMRoxDB ---------------------------------------------------------------------------------
# The table is named by a relocation: on the reading line itself (PE objects name the section of
# their own data), or on the line that loaded the register the read goes through.
function table_name(name) { return name ~ /^_?SkipTable$/ || name == ".bss" }
function note_table_registers(r,    i) {
  split("", table_register)
  for (i = first[r]; i <= last[r]; i++)
    if (table_name(target[i]) && nop[i] == 2 && opd[i, 2] ~ /^%/ && (opd[i, 1] ~ /^\$/ || mn[i] ~ /^lea/))
      table_register[opd[i, 2]] = 1
}
function uses_table(i,    k, reg) {
  if (table_name(target[i])) return 1
  for (k = 1; k <= nop[i]; k++)
    if (is_memory(opd[i, k]))
      for (reg in table_register) if (index(opd[i, k], reg) > 0) return 1
  return 0
}
function table_lookup(i) {
  return reads_memory(i) && uses_table(i) && (mn[i] ~ /^movz/ || (mn[i] ~ /^mov/ && byte_register(opd[i, nop[i]])))
}
function check_bmroxdb(r,    i, k, l, aligned, unaligned, windows, shown) {
  aligned = 0; unaligned = 0
  for (i = first[r]; i <= last[r]; i++) {
    if (!writes_memory(i) || nop[i] != 2 || opd[i, 1] !~ /^%xmm/) continue
    if (mn[i] ~ /^(movaps|movdqa|movapd|movntdq|movntps)$/) aligned++
    else unaligned++
  }
  if (aligned != 16 || unaligned != 0)
    fail("table fill: 16 aligned 16-byte stores (" aligned " aligned, " unaligned " unaligned)")
  note_table_registers(r)
  # Every loop through a table lookup is a window loop: the one that also proves the text ahead,
  # and the one for the windows after the terminator is met.
  windows = 0
  for (l = 1; l <= loops; l++) {
    if (loop_count(l, "table lookup") == 0) continue
    windows++
    quiet_size = 0
    for (k = 1; k <= cycle_size[l]; k++) quiet[++quiet_size] = cycle_of[l, k]
    if (loop_count(l, "zero test") > 0 && !shown++) show_quiet("window loop")
    check_window_loop(r)
  }
  if (!windows) fail("no window loop with a table lookup")
  check_no_byte_compares(r)
}
function check_window_loop(r,    i, k, lookups, lookup, first_test, steps, loaded) {
  lookups = 0
  for (k = 1; k <= quiet_size; k++) if (table_lookup(quiet[k])) { lookups++; lookup = quiet[k] }
  if (lookups != 1) { fail("window loop: one table lookup (" lookups " found)"); return }
  # From the lookup on, along the loop, the first test compares four bytes of the text: a 32-bit
  # compare with memory, or with a register a 32-bit read loaded on the way.
  first_test = 0
  split("", loaded)
  for (k = 1; k <= quiet_size && quiet[k] != lookup; k++) ;
  for (steps = 1; steps < quiet_size; steps++) {
    i = quiet[(k + steps - 1) % quiet_size + 1]
    if (mn[i] ~ /^(cmp|test)/) { first_test = i; break }
    if (mn[i] ~ /^mov[l]?$/ && nop[i] == 2 && is_memory(opd[i, 1]) && dword_register(opd[i, 2]))
      loaded[opd[i, 2]] = 1
  }
  if (!first_test || mn[first_test] !~ /^cmp/ || nop[first_test] != 2 ||
      !four_byte_compare(first_test, loaded))
    fail("window loop: one table lookup, then the four-byte compare of the first word before any other test (" \
         (first_test ? mn[first_test] " " op[first_test] : "none") ")")
}
function four_byte_compare(i, loaded) {
  if (dword_register(opd[i, 1]) && (is_memory(opd[i, 2]) || (opd[i, 1] in loaded))) return 1
  if (dword_register(opd[i, 2]) && (is_memory(opd[i, 1]) || (opd[i, 2] in loaded))) return 1
  return 0
}
# Words are compared four bytes at once: the only single bytes tested are tested for zero.
function check_no_byte_compares(r,    i) {
  for (i = first[r]; i <= last[r]; i++) {
    if (mn[i] !~ /^(cmp|test)/ || nop[i] != 2 || is_kind("zero test", i)) continue
    if (mn[i] ~ /b$/ || byte_register(opd[i, 1]) || byte_register(opd[i, 2])) {
      fail("compares: four bytes at a time, no single-byte compare but the tests for zero (" mn[i] " " op[i] ")")
      return
    }
  }
}

# --- The listing -----------------------------------------------------------------------------
BEGIN {
  n = split(declared, routine_property, " ")
  for (k = 1; k <= n; k++) {
    name = routine_property[k]; sub(/=.*/, "", name)
    properties_of[name] = substr(routine_property[k], length(name) + 2)
  }
}
/^object / { current_object = $2; next }
/^[0-9a-f]+ <[^>]+>:$/ {
  name = $2; gsub(/[<>:]/, "", name)
  # 32-bit Windows decorates a stdcall routine: _name@8.
  if (name ~ /^_[A-Za-z0-9]+@[0-9]+$/) { name = substr(name, 2); sub(/@[0-9]+$/, "", name) }
  routines++; candidate_of[routines] = name; object_of[routines] = current_object
  first[routines] = count + 1; last[routines] = count
  split("", at_address)
  next
}
/^[ \t]+[0-9a-f]+:\t/ { if (routines) { add_instruction($0); last[routines] = count }; next }
END {
  for (r = 1; r <= routines; r++) {
    current = r; name = candidate_of[r]
    if (first[r] > last[r]) continue
    # Addresses restart with every object: map them to the instructions of this routine.
    split("", at_address)
    for (i = first[r]; i <= last[r]; i++) at_address[addr[i]] = i
    find_loops(r)
    seen[name] = 1
    if (name == "finstr2" || name == "finstr6") {
      check_word_loop(1, "LZBFB", "quiet loop: one read per word, 16 words to a pass",
                      "quiet loop: the terminator test before the first-byte test, on the one read")
      check_candidate_byte(r, "shifted",
                           "candidate byte: three flag tests, the flag of byte 2 after a shift by 8, the offset added once")
    } else if (name == "finstr3") {
      check_word_loop(2, "LZBLFB", "quiet loop: two reads per word, 16 words to a pass",
                      "quiet loop: the terminator test on the first read, the first-byte test on a second read of the word")
      check_candidate_byte(r, "stepped",
                           "candidate byte: the offset stepped by one after each clear flag, byte 2 tested as 0x800000")
    } else if (name == "InStrQ") {
      check_instrq(r)
    } else if (name == "InstrVq") {
      if (!choose_loop("pmovmskb", "", "", 0)) fail("no quiet loop with a mask collection")
      else check_vector_loop("quiet loop", 1, 1, "pcmpeqb", 2, 0, 2)
    } else if (name == "InstrVqw") {
      if (!choose_loop("pcmpeqw", "", "", 0)) fail("two-byte path: no quiet loop with a lane compare")
      else check_vector_loop("two-byte path", 2, 1, "pcmpeqw", 2, 1, 3)
      if (!choose_loop("pmovmskb", "", "pcmpeqw", 0)) fail("one-byte path: no quiet loop with a mask collection")
      else check_vector_loop("one-byte path", 1, 0, "pcmpeqb", 2, 0, 2)
    } else if (name == "BMRoxDB") {
      check_bmroxdb(r)
    }
    if (name in properties_of) {
      n = split(properties_of[name], declared_property, ",")
      for (k = 1; k <= n; k++) check_property(declared_property[k])
    }
  }
  for (name in properties_of)
    if (!(name in seen)) {
      printf "routine %s declares properties=%s but is not found in the objects\n", name, properties_of[name]
      bad = 1
    }
  if (require_all == 1) {
    split("finstr2 finstr6 finstr3 InStrQ InstrVq InstrVqw BMRoxDB", expected, " ")
    for (k = 1; k <= 7; k++)
      if (!(expected[k] in seen)) { printf "candidate %s not found in the objects\n", expected[k]; bad = 1 }
  }
  exit bad
}
' <<<"$listing" || {
  echo "candidate machine code has lost a step of its description or of its declared properties (see above)" >&2
  exit 1
}
