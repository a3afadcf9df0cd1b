#!/usr/bin/env python3
"""Remakes the rows of searchbench's table from its run record and compares them, byte for byte,
with the rows of the report it printed.

    scripts/remake-table.py RECORD.json REPORT.txt

The rules are the program's own (harness/run/driver.cpp, harness/measure/precise_run.cpp, harness/report/report.cpp):

- default table: a cell is min(raw) over the rounds less min(raw) of the overhead row's Short
  cell (which shows its own raw); a wrong answer in any round marks it `e`;
- precise table: a cell is its figure less the overhead row's figure on the same case (the
  overhead row's other cells less its Short cell), one decimal; of several repetitions each
  cell takes its smallest figure of those in which its own figure settled (of all, where none);
  `~` where it, or the overhead figure it is net of, did not settle;
- Overall adds the first five cells as shown, `e` where every cell of the row is wrong, and in
  the precise table `~` where one of the five did not settle;
- a row that stopped shows its marker (fault, hang, abi) from the case where it stopped, Overall
  included; a row whose routine needs a missing feature shows its marker in every cell.

Exit 0 when every row agrees, else 1 with the rows that differ. Of several precise repetitions,
where the overhead's figure did not settle, the record does not say whether a cell's own figure
did, so which repetition's figure the table took; such a cell must be one of those the record
allows, and the Overall is remade from the cells as printed.
"""
import itertools
import json
import math
import sys

CASES = ("Short", "Medium", "HighAnsi", "MisMatch_b", "MisMatch_x", "File")
OVERHEAD = "OVH"
LABEL_WIDTH = 8
CELL_WIDTH = 9
SUFFIXES = ("", "k", "M", "G", "T", "P", "E")
class Undecided(Exception):
    """The printed cell is none of those the record allows."""


def field(text, width, right=True):
    return text.rjust(width) if right else text.ljust(width)


def c_division(value, divisor):
    """Integer division cut toward zero, as C++ divides."""
    quotient = abs(value) // divisor
    return -quotient if value < 0 else quotient


def shape_count(value, mark):
    """report.cpp's ShapeCount: scaled by thousands until a space is left before it."""
    divisor = 1
    for suffix in SUFFIXES:
        text = f"{c_division(value, divisor)}{suffix}{mark}"
        if len(text) < CELL_WIDTH:
            break
        if divisor <= (2 ** 63 - 1) // 1000:
            divisor *= 1000
    return text


def shape_tenths(tenths, mark):
    whole = c_division(tenths, 10)
    digit = abs(tenths) - abs(whole) * 10
    text = ("-" if tenths < 0 and whole == 0 else "") + f"{whole}.{digit}{mark}"
    return text if len(text) < CELL_WIDTH else shape_count(whole, mark)


def wrap64(value):
    """A sum kept in 64 bits and printed as signed, as the report keeps it."""
    value &= 2 ** 64 - 1
    return value - 2 ** 64 if value >= 2 ** 63 else value


def llround(value):
    return int(math.copysign(math.floor(abs(value) + 0.5), value))


def rows_of(record):
    """Each printed row's label with its cells by case (a list per repetition), its stop and its
    missing-feature marker."""
    skipped = {entry["row"]: entry["reason"] for entry in record["context"]["skipped"]}
    rows = {}
    for candidate in record["context"]["candidates"]:
        rows[candidate["label"]] = {"cells": {}, "stops": [], "skipped": skipped.get(
            candidate["label"])}
    for entry in record["benchmarks"]:
        rows[entry["row"]]["cells"].setdefault(entry["case"], []).append(entry)
    for entry in record["stopped"]:
        rows[entry["row"]]["stops"].append(entry)
        if "raw_ticks" in entry:  # untimed, as a stop while calibrating leaves a cell, but shown
            rows[entry["row"]]["cells"].setdefault(entry["case"], []).append(entry)
    return [(label, row) for label, row in rows.items()
            if row["cells"] or row["stops"] or row["skipped"]]


def first_stop(row):
    """Where the row stopped (len(CASES) where it never did) and its marker; of several
    repetitions, the earliest case, as the combined table takes it."""
    if not row["stops"]:
        return len(CASES), None
    stop = min(row["stops"], key=lambda entry: (CASES.index(entry["stop_case"]),
                                                entry["repetition_index"]))
    return CASES.index(stop["stop_case"]), stop["stopped_by"]


def missing_row(label, marker):
    return field(label, LABEL_WIDTH, right=False) + field(marker, CELL_WIDTH) * (len(CASES) + 1)


def stop_cells(shown, marker):
    return field(marker, CELL_WIDTH) * (len(CASES) + 1 - shown)


def default_rows(record):
    lines = []
    overhead = 0
    for label, row in rows_of(record):
        if row["skipped"]:
            lines.append(missing_row(label, row["skipped"]))
            continue
        stopped_at, marker = first_stop(row)
        line = field(label, LABEL_WIDTH, right=False)
        total = 0
        wrong_cells = 0
        for index in range(stopped_at):
            entries = row["cells"][CASES[index]]
            smallest = int(min(entry["raw_ticks"] for entry in entries))
            if label == OVERHEAD and index == 0:
                overhead = smallest  # the overhead row shows its own raw figure first
                net = smallest
            else:
                net = wrap64(smallest - overhead)
            if index < len(CASES) - 1:
                total = wrap64(total + net)
            wrong = any(entry["wrong"] for entry in entries)
            wrong_cells += wrong
            line += field(shape_count(net, "e" if wrong else ""), CELL_WIDTH)
        if marker is not None:
            line += stop_cells(stopped_at, marker)
        else:
            line += field(shape_count(total, "e" if wrong_cells == len(CASES) else ""),
                          CELL_WIDTH)
        lines.append(line)
    return lines


def own_settled(record):
    """Of each repetition of each cell, whether its own figure settled: the record's
    `figure_settled`; in a record without it, True, False or None where the record cannot say. The
    record's `settled` is the figure as the table shows it, which also needs the overhead figure it
    is net of; where that settled, the two agree."""
    by_key = {(entry["row"], entry["case"], entry["repetition_index"]): entry
              for entry in record["benchmarks"] + record["stopped"] if "settled" in entry}
    if all("figure_settled" in entry for entry in by_key.values()):
        return {key: entry["figure_settled"] for key, entry in by_key.items()}
    own = {}
    for (row, case, repetition), entry in by_key.items():
        if row == OVERHEAD and case == "Short":
            own[row, case, repetition] = entry["settled"]
    for (row, case, repetition), entry in by_key.items():
        if row == OVERHEAD and case != "Short":
            base = own.get((OVERHEAD, "Short", repetition))
            own[row, case, repetition] = entry["settled"] if base else None
    for (row, case, repetition), entry in by_key.items():
        if row == OVERHEAD:
            continue
        overhead = own.get((OVERHEAD, case, repetition), "none")
        if overhead == "none" or overhead is True:
            own[row, case, repetition] = entry["settled"]
        else:
            own[row, case, repetition] = None
    return own


def combined(entries, own, label, case):
    """Every outcome (figure, settled) that SmallestOf could have taken for the cell, given what
    the record leaves open."""
    flags = [own[label, case, entry["repetition_index"]] for entry in entries]
    open_flags = [k for k, flag in enumerate(flags) if flag is None]
    outcomes = set()
    for choice in itertools.product((False, True), repeat=len(open_flags)):
        settled = list(flags)
        for k, value in zip(open_flags, choice):
            settled[k] = value
        best = None
        for entry, flag in zip(entries, settled):
            figure = entry["raw_ticks"]
            if best is None or (flag == best[1] and figure < best[0]) or (flag and not best[1]):
                best = (figure, flag)
        outcomes.add(best)
    return outcomes


def precise_rows(record, printed):
    """The rows remade, and how many cells the record left open (each checked against the
    printed cell instead: it must be one of the figures the record allows)."""
    printed_by_label = {line[:LABEL_WIDTH].rstrip(): line for line in printed}
    open_cells = 0
    repetitions = record["context"]["measurement"]["repetitions"]
    own = own_settled(record) if repetitions > 1 else None
    rows = dict(rows_of(record))
    overhead_row = rows.get(OVERHEAD)
    overhead_stop = first_stop(overhead_row)[0] if overhead_row else 0

    def outcomes(label, case):
        entries = rows[label]["cells"][case]
        if own is None:
            return {(entries[0]["raw_ticks"], entries[0]["settled"])}
        return combined(entries, own, label, case)

    lines = []
    for label, row in rows.items():
        if row["skipped"]:
            lines.append(missing_row(label, row["skipped"]))
            continue
        stopped_at, marker = first_stop(row)
        line = field(label, LABEL_WIDTH, right=False)
        total = 0
        total_settled = True
        wrong_cells = 0
        for index in range(stopped_at):
            case = CASES[index]
            net_of = None
            if overhead_row is not None and not (label == OVERHEAD and index == 0):
                net_case = 0 if label == OVERHEAD else index
                if net_case < overhead_stop:
                    net_of = CASES[net_case]
            shown = set()
            for figure, settled in outcomes(label, case):
                for overhead_figure, overhead_settled in (
                        outcomes(OVERHEAD, net_of) if net_of else {(0.0, True)}):
                    # A single repetition's record says how the figure was shown.
                    if own is None:
                        overhead_settled = True
                    shown.add((llround((figure - overhead_figure) * 10),
                               settled and overhead_settled))
            wrong = any(entry["wrong"] for entry in row["cells"][case])

            def text(outcome):
                return field(shape_tenths(outcome[0], ("e" if wrong else "") +
                                          ("" if outcome[1] else "~")), CELL_WIDTH)
            if len(shown) > 1:
                open_cells += 1
                start = LABEL_WIDTH + CELL_WIDTH * index
                seen = printed_by_label.get(label, "")[start:start + CELL_WIDTH]
                matching = [outcome for outcome in shown if text(outcome) == seen]
                if not matching:
                    raise Undecided(f"{label}/{case}: printed {seen!r}, but the record allows "
                                    f"only {sorted(text(outcome) for outcome in shown)}")
                shown = {matching[0]}
            tenths, settled = shown.pop()
            wrong_cells += wrong
            if index < len(CASES) - 1:
                total += tenths
                total_settled = total_settled and settled
            line += text((tenths, settled))
        if marker is not None:
            line += stop_cells(stopped_at, marker)
        else:
            line += field(shape_tenths(total, ("e" if wrong_cells == len(CASES) else "") +
                                       ("" if total_settled else "~")), CELL_WIDTH)
        lines.append(line)
    return lines, open_cells


def printed_rows(report):
    """The table's rows as printed: from the line under the header to the blank line."""
    lines = report.split(b"\r\n")
    start = next(index for index, line in enumerate(lines) if line.startswith(b"========")) + 1
    end = lines.index(b"", start)
    return [line.decode("ascii") for line in lines[start:end]]


def main(argv):
    with open(argv[1], encoding="utf-8") as source:
        record = json.load(source)
    with open(argv[2], "rb") as source:
        printed = printed_rows(source.read())
    precise = record["context"]["measurement"]["method"] == "precise"
    try:
        remade, open_cells = precise_rows(record, printed) if precise else \
            (default_rows(record), 0)
    except Undecided as undecided:
        print(f"the record does not allow the printed table: {undecided}", file=sys.stderr)
        return 1
    if remade == printed:
        print(f"{len(remade)} rows remade from the record, as printed" +
              (f"; {open_cells} cells the record left open (whether their own figure settled, "
               f"where the overhead's did not) are among the figures it allows" if open_cells
               else ""))
        return 0
    print("the rows remade from the record differ from the report's:", file=sys.stderr)
    for index in range(max(len(remade), len(printed))):
        mine = remade[index] if index < len(remade) else "(none)"
        theirs = printed[index] if index < len(printed) else "(none)"
        if mine != theirs:
            print(f"  printed: {theirs!r}\n  remade:  {mine!r}", file=sys.stderr)
    return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
