"""The comparison: records grouped into columns (sides), each cell's figure per side by the
program's own table's rule, and each side's ratio and U test against the baseline's."""
import math
import os

from .utest import mann_whitney

CASE_ORDER = ("Short", "Medium", "HighAnsi", "MisMatch_b", "MisMatch_x", "File")
# Runs of each column before a U test is reported: with three each, no outcome of the test reaches
# p < 0.05 (the lowest two-sided p is 0.1), so it could only ever say "n.s.".
MIN_REPLICATES = 4
UTEST_ALPHA = 0.05
RESOLUTION_SHARE = 0.03  # of the larger figure: below it a difference is not told apart
# A difference a little past the floor (one step, in nanoseconds) is at the floor: two records'
# counter rates differ by parts in a million, so one step of each, in nanoseconds, differs too.
FLOOR_SLACK = 1e-4
# Figures in core cycles are compared only where every record's ruler is sound and they agree:
# one ruler reading 0.51 ticks per cycle against 0.66 makes every figure 1.29 times too high.
RULER_SLOPE_TOLERANCE = 0.02  # of the slope: two rulers further apart disagree
RULER_RESIDUAL_TOLERANCE = 0.5  # cycles: a ruler whose line misses a rung by more is not sound
MIN_FITTED_RUNGS = 4  # a line through fewer rungs is not sound
OVERHEAD_ROW = "OVH"
SIMILAR = "~"  # in place of a ratio: within the resolution
UNSETTLED = "unsettled"  # in place of a ratio or a verdict


def median(values):
    ordered = sorted(values)
    middle = len(ordered) // 2
    return ordered[middle] if len(ordered) % 2 else (ordered[middle - 1] + ordered[middle]) / 2


STATISTICS = {"min": min, "median": median}


def choose_unit(records, rulers_agree):
    if rulers_agree and all(record["ticks_per_cycle"] is not None for record in records):
        return "cycles"
    if all(record["ticks_per_second"] is not None for record in records):
        return "ns"
    return "ticks"


def in_unit(record, unit, ticks):
    if unit == "cycles":
        return ticks / record["ticks_per_cycle"]
    if unit == "ns":
        return ticks / record["ticks_per_second"] * 1e9
    return ticks


def smallest_raw(cell):
    """As the program's table takes a cell over its repetitions: the smallest raw figure of those
    in which it settled, of all where it settled in none; and whether it settled."""
    settled = [raw for raw, flag in zip(cell["raw"], cell["settled"]) if flag]
    return min(settled or cell["raw"]), bool(settled)


def net_of(record, row, case):
    """The overhead cell that the table shows this cell net of: in a precise run the overhead
    row's on the same case, in a default run its Short cell; the overhead row's own cells are net
    of its Short cell, which is shown as it is. None where there is none to take off."""
    if row == OVERHEAD_ROW and case == "Short":
        return None
    same_case = record["method"] == "precise" and row != OVERHEAD_ROW
    cell = record["cells"].get(f"{OVERHEAD_ROW}/{case if same_case else 'Short'}")
    return cell if cell is not None and cell["stop"] is None and cell["raw"] else None


def record_figure(record, name):
    """One record's figure of a cell, in ticks, by the table's rule: min(raw) less min(raw) of
    the overhead cell it is net of; and whether both settled."""
    cell = record["cells"][name]
    raw, settled = smallest_raw(cell)
    overhead = net_of(record, cell["row"], cell["case"])
    if overhead is not None:
        overhead_raw, overhead_settled = smallest_raw(overhead)
        raw -= overhead_raw
        settled = settled and overhead_settled
    return raw, settled


def floor_ticks(record):
    """The least difference a record's figures can show: a default run's minimum moves by whole
    counter steps, so one step apart is the counter's grain; a precise figure, averaged over a
    batch, moves by less, and one tick is its floor. The step is an average of the counter's
    neighbouring advances (25.9 ticks of 25 and 26), so one step apart may read the larger one:
    the floor is the step rounded up to a whole tick."""
    if record["method"] == "minimum":
        return max(1.0, float(math.ceil(record["step_ticks"])))
    return 1.0


def record_spread(cell):
    """A cell's run-to-run spread in ticks: the spread of its confirming batches where the run
    recorded one (precise runs), else the range of its rounds."""
    if cell["spread"]:
        return max(cell["spread"])
    return max(cell["raw"]) - min(cell["raw"])


def side_key(record, index, separate, by_folder):
    """Records of one machine (by its hashed identity), build and corpus are replicates of one
    side, and by_folder, of one folder too; a record that says nothing of its machine is a side
    of its own."""
    if separate or record["machine_id"] is None:
        return ("record", index)
    key = (record["machine_id"], record["target"], record["under_wine"], record["method"],
           record["commit"], record["corpus_digest"],
           tuple(sorted(record["digests"].items(), key=lambda item: item[0])))
    # One folder however its files were named (a/x.json, ./a/y.json).
    return key + (os.path.realpath(folder_of(record)),) if by_folder else key


def folder_of(record):
    return os.path.dirname(record["path"]) or "."


def group_sides(records, separate, by_folder):
    sides = {}
    for index, record in enumerate(records):
        sides.setdefault(side_key(record, index, separate, by_folder), []).append(index)
    return list(sides.values())


def cell_order(records):
    rows = {}
    names = {}
    for record in records:
        for name, cell in record["cells"].items():
            rows.setdefault(cell["row"], len(rows))
            names.setdefault(name, (cell["row"], cell["case"]))
    # A row skipped in every record (its processor feature missing) has no cells, yet keeps its
    # place with its reason: one cell per case the records hold, after the row before it in the
    # record's candidate order.
    cases = list(dict.fromkeys(case for _, case in names.values()))
    for record in records:
        previous = None
        for row in record["digests"]:
            if row not in rows and row in record["skipped"]:
                rows[row] = rows[previous] + 0.5 if previous in rows else -0.5
                for case in cases:
                    names.setdefault(f"{row}/{case}", (row, case))
            previous = row
    case_rank = {case: index for index, case in enumerate(CASE_ORDER)}
    return sorted(names, key=lambda name: (rows[names[name][0]],
                                           case_rank.get(names[name][1], len(case_rank)),
                                           names[name][1])), names


def different_code(sides, rows):
    """For each row whose digest differs between sides: the columns whose digest differs from
    the first known one."""
    marks = {}
    for row in rows:
        known = [(column, side[0]["digests"].get(row)) for column, side in enumerate(sides)
                 if side[0]["digests"].get(row) is not None]
        if len({digest for _, digest in known}) > 1:
            reference = known[0][1]
            marks[row] = (known[0][0], [column for column, digest in known
                                        if digest != reference])
    return marks


def side_entry(side, name, row, unit, statistic):
    """One side's entry for a cell: its figure (the statistic over its records' figures), its
    replicates, and what marks it."""
    present = [record for record in side if name in record["cells"]]
    if not present:
        reasons = [record["skipped"][row] for record in side if row in record["skipped"]]
        return {"missing": reasons[0] if reasons else "-"}
    stops = [record["cells"][name]["stop"] for record in present
             if record["cells"][name]["stop"] is not None]
    if stops:  # a routine that stopped in any replicate has no time to compare
        return {"stop": stops[0]}
    figures = [(in_unit(record, unit, ticks), settled)
               for record in present for ticks, settled in [record_figure(record, name)]]
    settled_figures = [figure for figure, settled in figures if settled]
    values = settled_figures or [figure for figure, _ in figures]
    return {"figure": STATISTICS[statistic](values), "replicates": [f for f, _ in figures],
            "settled": bool(settled_figures),
            "wrong": any(record["cells"][name]["wrong"] for record in present),
            "placements_disagree": any(record["cells"][name]["placements_disagree"]
                                       for record in present),
            "floor": max(in_unit(record, unit, floor_ticks(record)) for record in present),
            "spread": max(in_unit(record, unit, record_spread(record["cells"][name]))
                          for record in present)}


def compare(records, statistic="min", baseline=0, separate=False, by_folder=False):
    """The whole table as data: the unit, the sides (columns) and one entry per cell; by_folder,
    a record's folder is part of its side, and each side's folder is in its label."""
    groups = group_sides(records, separate, by_folder)
    base_column = next(column for column, group in enumerate(groups) if baseline in group)
    sides = [[records[index] for index in group] for group in groups]
    # Where a ruler is missing, cycles are out of the question whatever the others say.
    faults = ruler_faults(sides) if all(record["ticks_per_cycle"] is not None
                                        for record in records) else []
    unit = choose_unit(records, not faults)
    names, row_case = cell_order(records)
    rows = list(dict.fromkeys(row for row, _ in row_case.values()))
    marks = different_code(sides, rows)
    other_corpus = [column for column, side in enumerate(sides)
                    if side[0]["corpus_digest"] != sides[base_column][0]["corpus_digest"]]
    table = []
    any_utest = [False] * len(sides)
    for name in names:
        row, case = row_case[name]
        entries = [side_entry(side, name, row, unit, statistic) for side in sides]
        base = entries[base_column]
        for column, entry in enumerate(entries):
            if column == base_column or "figure" not in entry or "figure" not in base:
                continue
            if case == "File" and column in other_corpus:
                entry["ratio"] = None  # another text: nothing to compare
                continue
            # Replicates are separate processes; the rounds of one run are not.
            replicated = min(len(entry["replicates"]), len(base["replicates"])) >= MIN_REPLICATES
            if not replicated and not (base["settled"] and entry["settled"]):
                # A single run's figure that did not settle may yet move: no difference is
                # claimed. Of several runs, their own spread is what the U test weighs.
                entry["ratio"] = UNSETTLED
                continue
            if add_ratio(entry, base) and replicated:
                entry["u"], entry["p"] = mann_whitney(base["replicates"], entry["replicates"])
                any_utest[column] = True
        table.append({"name": name, "row": row, "different": row in marks, "entries": entries})
    return {"unit": unit, "records": records, "sides": sides, "base": base_column,
            "cells": table, "marks": marks, "utest": any_utest, "statistic": statistic,
            "other_corpus": other_corpus, "rulers": faults,
            "folders": [folder_of(side[0]) if by_folder else None for side in sides]}


def add_ratio(entry, base):
    """The ratio to the baseline, or SIMILAR where the difference lies within the resolution:
    the larger of either side's floor (a default run's counter step, a precise run's tick),
    either cell's run-to-run spread and RESOLUTION_SHARE of the larger figure. True where a
    difference is shown."""
    resolution = max(entry["floor"], base["floor"], entry["spread"], base["spread"],
                     RESOLUTION_SHARE * max(abs(entry["figure"]), abs(base["figure"])))
    entry["resolution"] = resolution
    if abs(entry["figure"] - base["figure"]) <= resolution * (1 + FLOOR_SLACK):
        entry["ratio"] = SIMILAR
        return False
    if base["figure"] > 0 and entry["figure"] >= 0:
        entry["ratio"] = entry["figure"] / base["figure"]
    else:
        entry["ratio"] = None  # no ratio to a figure at or below zero (the overhead row)
    return True


def slope_span(side):
    slopes = [record["ticks_per_cycle"] for record in side]
    low, high = min(slopes), max(slopes)
    return f"{low:.4f}" if low == high else f"{low:.4f} to {high:.4f}"


# What makes one record's ruler unsound: whether a record has it, and its words for a column's
# records that have it.
UNSOUND_RULERS = (
    (lambda record: (record["largest_residual_cycles"] or 0) > RULER_RESIDUAL_TOLERANCE,
     lambda found: f"line misses a rung by "
                   f"{max(record['largest_residual_cycles'] for record in found):.2f} cycles, "
                   f"more than {RULER_RESIDUAL_TOLERANCE}"),
    (lambda record: record["slope_unsettled"], lambda found: "slope did not settle"),
    (lambda record: record["fewest_fitted_rungs"] is not None and
     record["fewest_fitted_rungs"] < MIN_FITTED_RUNGS,
     lambda found: f"line fits {min(record['fewest_fitted_rungs'] for record in found):g} "
                   f"rungs, fewer than {MIN_FITTED_RUNGS}"),
)


def ruler_faults(sides):
    """Why the records' figures in core cycles cannot be set side by side, one phrase per fault
    naming the columns: slopes further apart than the tolerance, and each column whose ruler is
    not sound in any of its runs. Empty where every ruler is sound and they agree."""
    slopes = [record["ticks_per_cycle"] for side in sides for record in side]
    faults = []
    if max(slopes) / min(slopes) - 1 > RULER_SLOPE_TOLERANCE:
        listed = ", ".join(f"[{column + 1}] {slope_span(side)}"
                           for column, side in enumerate(sides))
        faults.append(f"the slopes lie more than {RULER_SLOPE_TOLERANCE:.0%} apart ({listed} "
                      f"ticks per core cycle)")
    for column, side in enumerate(sides):
        for unsound, words in UNSOUND_RULERS:
            found = [record for record in side if unsound(record)]
            if found:
                runs = "" if len(side) == 1 else f" (in {len(found)} of its {len(side)} runs)"
                faults.append(f"[{column + 1}]'s {words(found)}{runs}")
    return faults

