#!/usr/bin/env python3
"""Spread of each cell's shown figure over separate runs' records: how far the figures of one
build move from process to process. Prints each cell's minimum, median and maximum over the
records, marks those spread beyond max(LIMIT, 3%), and counts them and the unsettled cells.

Usage: bench/record_spread.py [--cycles] [--limit TICKS] [--settled-only] RECORD.json...
"""
import json
import statistics
import sys


def main(argv):
    unit, limit, files, settled_only = "ticks", 1.0, [], False
    args = iter(argv)
    for a in args:
        if a == "--cycles":
            unit, limit = "cycles", 0.5
        elif a == "--settled-only":
            settled_only = True
        elif a == "--limit":
            limit = float(next(args))
        else:
            files.append(a)
    if not files:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    cells, unsettled, runs_all_settled = {}, 0, 0
    for f in files:
        with open(f) as fh:
            record = json.load(fh)
        every = True
        for b in record["benchmarks"]:
            value = b.get(unit)
            if value is None:
                continue
            if b.get("settled") is False:
                unsettled += 1
                every = False
                if settled_only:
                    continue
            cells.setdefault(b["name"], []).append(value)
        runs_all_settled += every
    beyond = 0
    print(f"{len(files)} records; {unit}: min / median / max; * beyond max({limit}, 3%)")
    for name, values in cells.items():
        if len(values) < 2:
            continue
        low, mid, high = min(values), statistics.median(values), max(values)
        spread = high - low > max(limit, 0.03 * abs(mid))
        beyond += spread
        print(f"{name:22} {low:12.1f} {mid:12.1f} {high:12.1f}{' *' if spread else ''}")
    print(f"beyond the limit: {beyond} of {len(cells)} cells; unsettled cells: {unsettled}; "
          f"runs with every cell settled: {runs_all_settled} of {len(files)}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
