#!/usr/bin/env python3
"""Which statistic over a cell's placement figures repeats best from process to process: for each
statistic, each cell's figure net of the overhead row's (Short for the overhead row itself, as the
table shows it) in every record, then how many cells spread beyond max(1 tick, 3%) over the
records. Reads precise records that hold `placement_ticks`.

Usage: bench/placement_statistics.py RECORD.json...
"""
import json
import statistics
import sys


def lower_median(values):
    return sorted(values)[(len(values) - 1) // 2]


def trimmed_mean(values):
    """The mean with the highest and the lowest quarter left out."""
    ordered = sorted(values)
    cut = len(ordered) // 4
    return statistics.fmean(ordered[cut:len(ordered) - cut] or ordered)


STATISTICS = {
    "smallest": min,
    "second smallest": lambda v: sorted(v)[min(1, len(v) - 1)],
    "lower median": lower_median,
    "trimmed mean": trimmed_mean,
    "mean": statistics.fmean,
}


def main(files):
    if not files:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    records = [json.load(open(f)) for f in files]
    print(f"{len(files)} records; cells beyond max(1 tick, 3%) over them, by the statistic over "
          "placements")
    for name, statistic in STATISTICS.items():
        figures = {}
        for record in records:
            cells = {b["name"]: b for b in record["benchmarks"] if b.get("placement_ticks")}
            for cell_name, b in cells.items():
                row, case = cell_name.split("/")
                of = cells.get("OVH/" + ("Short" if row == "OVH" else case))
                value = statistic(b["placement_ticks"])
                if of is not None and not (row == "OVH" and case == "Short"):
                    value -= statistic(of["placement_ticks"])
                figures.setdefault(cell_name, []).append(value)
        beyond = sum(
            max(v) - min(v) > max(1.0, 0.03 * abs(statistics.median(v))) for v in figures.values())
        print(f"  {name:16} {beyond:3} of {len(figures)}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
