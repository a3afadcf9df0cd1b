#!/usr/bin/env bash
# Checks a report that the benchmark printed, as captured byte for byte from its standard output:
# the processor line, the header rows, one row of 71 characters and "\r\n" per candidate with
# its label, numeric cells (scaled with a suffix where too wide) and the row sum of the first five
# (rows of extra routines after the nine, whose cells may all be the marker of a missing processor
# feature), the wrong-answer mark "e" exactly where the candidates' documented answers disagree
# with the reference search, and the footer with the closing prompt. With a second argument, the
# program's exit code must be 0.
# Usage: .ci/check-report.sh REPORT_FILE [EXIT_CODE]
set -euo pipefail
report=$1
status=0
if [ $# -ge 2 ] && [ "$2" != 0 ]; then
  echo "report check: the program ended with exit code $2, not 0" >&2
  status=1
fi
[ -r "$report" ] || { echo "report check: cannot read $report" >&2; exit 1; }

# Records end in "\r\n"; a line end of any other kind stays inside a record and shows.
awk -v RS='\r\n' '
  function fail(message) { printf "report check: %s\n", message > "/dev/stderr"; bad = 1 }
  # A figure too wide for its cell is shown scaled: cut toward zero to thousands (k), millions
  # (M), ... Sets cell_value (the figure as shown, times its unit) and cell_unit; 0 for a cell
  # that is no figure.
  function parse_cell(cell,    k, suffix) {
    if (cell !~ /^ *-?[0-9]+[kMGTPE]?e?$/) return 0
    sub(/^ +/, "", cell)
    sub(/e$/, "", cell)
    cell_unit = 1
    suffix = substr(cell, length(cell), 1)
    if (suffix ~ /[kMGTPE]/) {
      for (k = 1; k <= index("kMGTPE", suffix); k++) cell_unit *= 1000
      cell = substr(cell, 1, length(cell) - 1)
    }
    cell_value = (cell + 0) * cell_unit
    return 1
  }
  # The seven figures of a row: numeric cells, and an Overall that adds the first five, exactly
  # or, where cells are scaled, within what the scaling cut off. Sets marks_of[column].
  function check_figures(line, what,    column, cell, sum, slack) {
    sum = 0
    slack = 0
    for (column = 1; column <= 7; column++) {
      cell = substr(line, 9 + 9 * (column - 1), 9)
      if (!parse_cell(cell)) { fail(what " column " column ": \"" cell "\""); return }
      marks_of[column] = cell ~ /e$/
      if (column <= 5) { sum += cell_value; slack += cell_unit - 1 }
    }
    slack += cell_unit - 1
    if (cell_value < sum - slack || cell_value > sum + slack)
      fail(sprintf("%s: Overall %.0f, the first five cells add to %.0f", what, cell_value, sum))
  }
  function expect(got, want, what) {
    if (got != want) fail(what ": \"" got "\", expected \"" want "\"")
  }
  BEGIN {
    header[1] = "Type        Short   Medium HighAnsi MisMatch MisMatch     File  Overall"
    header[2] = "Source    Mainstr  Mainstr  Mainstr mismatch mismatch  fbuffer  sum of "
    header[3] = "Pattern   Substr1  Substr2  Substr4  mmStr_b  mmStr_x  WindInc  cycles*"
    header[4] = "======== ======== ======== ======== ======== ======== ======== ========"
    split("OVH InstrVdx finstr2 finstr3 finstr6 InStrQ InstrVq InstrVqw BMRoxDB", label, " ")
    # Marks in the five columns of the built-in texts: the skip search answers the main text
    # address for patterns of up to 8 bytes, which is right only where the match is at position
    # 1 (mmStr_b); the others answer the first occurrence, as the reference does.
    for (row = 1; row <= 9; row++) for (column = 1; column <= 5; column++) mark[row, column] = 0
    mark[9, 1] = 1
    mark[9, 5] = 1
    split("Mainstr    \t100|Substr1    \t4|Substr2    \t9|Substr4    \t9|" \
          "\nmismatch    \t100|mmStr_b    \t5|mmStr_x    \t5|\nFile    \t", sizes, "|")
  }
  { record[++count] = $0 }
  END {
    first = 1
    # A processor without the counted extensions prints no line end: the header follows on the
    # same line.
    at = index(record[1], header[1])
    if (at > 1) {
      record[1] = header[1]
      first = 0
    } else if (record[1] !~ / \(SSE[1-4]\)$/) {
      fail("processor line \"" record[1] "\" does not end with its extension count")
    }
    for (i = 1; i <= 4; i++) expect(record[first + i], header[i], "header row " i)

    for (row = 1; row <= 9; row++) {
      line = record[first + 4 + row]
      if (length(line) != 71) { fail("row " row " is " length(line) " characters, not 71"); continue }
      expect(substr(line, 1, 8), substr(label[row] "        ", 1, 8), "label of row " row)
      split("", marks_of)
      check_figures(line, label[row])
      for (column = 1; column <= 6; column++)
        if (column in marks_of) marks[row, column] = marks_of[column]
    }

    # Rows of routines of candidates/extra/ follow the nine, up to the empty line.
    footer = first + 14
    while (footer <= count && record[footer] != "") {
      line = record[footer]
      if (length(line) != 71) fail("extra row \"" line "\" is " length(line) " characters, not 71")
      else if (substr(line, 9, 9) ~ /^ *no [A-Z0-9]+$/) {
        for (column = 2; column <= 7; column++)
          expect(substr(line, 9 + 9 * (column - 1), 9), substr(line, 9, 9),
                 "marker cell " column " of \"" substr(line, 1, 8) "\"")
      } else {
        check_figures(line, "extra row " substr(line, 1, 8))
      }
      footer++
    }
    expect(record[footer], "", "line after the table")
    expect(record[footer + 1], "* not including file test", "footnote")
    expect(record[footer + 2], "", "line after the footnote")
    expect(record[footer + 3], "Sizes:", "sizes heading")
    for (i = 1; i <= 7; i++) expect(record[footer + 3 + i], sizes[i], "size line " i)
    fileLine = record[footer + 11]
    if (index(fileLine, sizes[8]) != 1 || substr(fileLine, length(sizes[8]) + 1) !~ /^[0-9]+$/) {
      fail("File size line \"" fileLine "\"")
      fileLength = -1
    } else {
      fileLength = substr(fileLine, length(sizes[8]) + 1) + 0
    }
    expect(record[footer + 12], "WindInc    \t13 = Duplicate inc", "pattern size line")
    expect(record[footer + 13], "", "line before the prompt")
    expect(record[footer + 14], "Press any key to exit...", "closing prompt")
    if (count != footer + 14) fail("the prompt is not the last thing printed")

    # The File column: the reference answers -1 when the corpus is no longer than the 13-byte
    # pattern, and only the reference candidate answers that.
    for (row = 1; row <= 9; row++) mark[row, 6] = row >= 3 && fileLength >= 0 && fileLength <= 13
    for (row = 1; row <= 9; row++)
      for (column = 1; column <= 6; column++)
        if (((row, column) in marks) && marks[row, column] != mark[row, column])
          fail(label[row] " column " column (mark[row, column] ? " lacks" : " has") " the mark")
    exit bad
  }
' "$report" || status=1

# The prompt ends the output, with no line end of its own.
if [ "$(tail -c 3 "$report")" != "..." ]; then
  echo "report check: the output does not end with the prompt" >&2
  status=1
fi

if [ "$status" -eq 0 ]; then
  echo "report check passed: $report"
fi
exit "$status"
