"""The notes under the table: the unit and the rules of the figures, what each mark in the table
means where one shows, and the records of every column."""
from .columns import DIFFERENT_CODE_MARK, NO_RATIO, PLACEMENT_MARK, UNITS, UNSETTLED_MARK, \
    WRONG_MARK, label
from .comparison import MIN_REPLICATES, RESOLUTION_SHARE, SIMILAR, UNSETTLED, UTEST_ALPHA


def notes(comparison):
    unit = comparison["unit"]
    sides = comparison["sides"]
    base = comparison["base"] + 1
    statistic = {"min": "the smallest", "median": "the median"}[comparison["statistic"]]
    lines = [f"Each figure as the program's table makes it (the smallest raw figure of a run's "
             f"repetitions less the smallest of the overhead cell it is net of), in {UNITS[unit]}; "
             f"of several runs, {statistic}. Beside each column but [{base}], the ratio to "
             f"[{base}] ({SIMILAR}: the difference is within the resolution, the larger of "
             f"the counter's step in a default run (1 tick in a precise one), either cell's "
             f"run-to-run spread and {RESOLUTION_SHARE:.0%} of the larger figure)."]
    if unit == "ticks":
        lines.append("Time-stamp ticks, since a record does not know its counter's rate.")
    elif unit == "ns":
        lines.append("Nanoseconds from each counter's rate (core cycles only where every record "
                     "has them and their rulers agree).")
    if any(comparison["utest"]):
        lines.append(f"U test: Mann-Whitney U of the runs' figures against [{base}]'s, two-sided, "
                     f"where both columns hold at least {MIN_REPLICATES} runs and the difference "
                     f"exceeds the resolution; \"differs\" where p < {UTEST_ALPHA}, else n.s. "
                     f"(no significant difference).")
    if any(folder is not None for folder in comparison["folders"]):
        lines.append("Runs of one machine, build, corpus and folder are one column, headed by "
                     "its folder (--by-folder): each run is a separate process, so the runs, not "
                     "the repetitions of one, are what a U test compares.")
    elif any(len(side) > 1 for side in sides):
        lines.append("Runs of one machine, build and corpus are one column: each run is a "
                     "separate process, so the runs, not the repetitions of one, are what a U "
                     "test compares.")
    if any(entry.get("wrong") for cell in comparison["cells"] for entry in cell["entries"]):
        lines.append(f"{WRONG_MARK}: a wrong answer (the routine's result is not the "
                     f"reference's).")
    if any(entry.get("settled") is False for cell in comparison["cells"]
           for entry in cell["entries"]):
        lines.append(f"{UNSETTLED_MARK} after a figure: it did not settle (the precise run's "
                     f"budget was spent before enough of its rounds confirmed it), so it may yet "
                     f"move; where either figure of a pair did not settle, \"{UNSETTLED}\" "
                     f"stands in place of the ratio: no difference is claimed. Of a cell's "
                     f"repetitions, the minimum is taken over those in which it settled, as the "
                     f"program's table takes it.")
    if any(entry.get("placements_disagree") for cell in comparison["cells"]
           for entry in cell["entries"]):
        lines.append(f"{PLACEMENT_MARK} after a figure: the cell's placements disagree in at "
                     f"least one of the column's runs. Timed with its code and its texts at "
                     f"other addresses, its figures, net of the overhead, spread beyond the "
                     f"larger of 1 tick and 3%: the routine has two speeds or more by where it "
                     f"and its texts lie, so a difference from another column may be one of "
                     f"placement, not of the routine.")
    if any("stop" in entry for cell in comparison["cells"] for entry in cell["entries"]):
        lines.append("fault, hang, abi: the routine faulted, hung or broke a calling rule here "
                     "or earlier in its row, so the cell has no figure.")
    if comparison["other_corpus"]:
        listed = ", ".join(f"[{column + 1}]" for column in comparison["other_corpus"])
        lines.append(f"File: {listed} ran on another corpus than [{base}] (another digest, or "
                     f"the built-in text), so the File cells are not compared ({NO_RATIO}).")
    if comparison["rulers"]:
        lines.append(f"Ruler: not in core cycles, since {'; '.join(comparison['rulers'])}. A "
                     f"figure in cycles is only as good as the ruler it was divided by, so the "
                     f"figures are compared in {UNITS[unit]}.")
    # Rows whose code differs in the same columns share one note.
    groups = {}
    for row, (first, columns) in comparison["marks"].items():
        groups.setdefault((first, tuple(columns)), []).append(row)
    for (first, columns), rows in groups.items():
        listed = ", ".join(f"[{column + 1}]" for column in columns)
        lines.append(f"{DIFFERENT_CODE_MARK} different code: the machine code of "
                     f"{', '.join(rows)} in {listed} differs from [{first + 1}]'s, so those "
                     f"figures time different code.")
    lines.append("Records:")
    for column, side in enumerate(sides):
        for record in side:
            repetitions = max(len(cell["raw"]) for cell in record["cells"].values())
            lines.append(f"  [{column + 1}] {label(record)}: {record['path']} "
                         f"({record['method']}, {repetitions} repetition"
                         f"{'' if repetitions == 1 else 's'})")
    return lines
