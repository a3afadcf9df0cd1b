#!/usr/bin/env bash
# Writes a deterministic stand-in for the corpus: assembler include lines (constants, structures,
# prototypes, comments) much like a Windows API include file, without the pattern the File test
# case searches for, so that case scans the whole text.
# Usage: scripts/make-corpus.sh OUTPUT [MEBIBYTES]   (default 1.5 MiB)
set -euo pipefail
output=${1:?usage: make-corpus.sh OUTPUT [MEBIBYTES]}
mebibytes=${2:-1.5}
mkdir -p "$(dirname "$output")"
awk -v limit="$mebibytes" 'BEGIN {
  srand(1789)
  split("WM_ SW_ MB_ VK_ WS_ ES_ CS_ SM_ GWL_ IDC_ IDI_ HWND_ FILE_ GENERIC_ PAGE_ MEM_", prefix, " ")
  split("PAINT CLOSE CREATE DESTROY SIZE MOVE KEYDOWN KEYUP CHAR TIMER COMMAND NOTIFY SHOW HIDE READ WRITE EXECUTE ALL OK CANCEL", word, " ")
  split("kernel32 user32 gdi32 comctl32 shell32 advapi32 ole32 winmm", lib, " ")
  split("DWORD HANDLE LPSTR LPVOID BOOL UINT WPARAM LPARAM", type, " ")
  bytes = limit * 1048576; written = 0; n = 0
  while (written < bytes) {
    r = int(rand() * 10); n++
    if (r < 6) line = sprintf("%s%s%s equ %Xh", prefix[1 + int(rand() * 16)], word[1 + int(rand() * 20)], (rand() < 0.5 ? "" : "_" n), int(rand() * 65536))
    else if (r < 7) line = sprintf("; ---- %s section %d ----", word[1 + int(rand() * 20)], n)
    else if (r < 8) line = sprintf("%s%d PROTO :%s,:%s", word[1 + int(rand() * 20)], n, type[1 + int(rand() * 8)], type[1 + int(rand() * 8)])
    else if (r < 9) line = sprintf("  %s%d %s ?", tolower(word[1 + int(rand() * 20)]), n % 97, type[1 + int(rand() * 8)])
    else line = sprintf("includelib \\vardex\\lib\\%s.lib", lib[1 + int(rand() * 8)])
    printf "%s\r\n", line
    written += length(line) + 2
  }
}' >"$output"
echo "wrote $(wc -c <"$output") bytes to $output"
