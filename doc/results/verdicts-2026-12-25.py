#!/usr/bin/env python3
"""Counts the verdicts of searchbench-compare on this machine's records: the tool of main (format
1, so each record is first written as format 1: real_time the net time, as it was) and the tool
of this branch, on the same records.

    verdicts-2026-12-25.py OLD_TOOL NEW_TOOL DIR

DIR holds the records of verdicts-2026-12-25.tar.xz (linux-01..20.json, wine-*.json,
wine15-*.json); OLD_TOOL is main's scripts/searchbench-compare of 2026-12-25 (git show).
"""
import csv
import glob
import io
import json
import os
import statistics
import subprocess
import sys
import tempfile


def as_format_one(path, out):
    record = json.load(open(path))
    record["context"]["searchbench_format"] = 1
    for entry in record["benchmarks"]:
        entry["real_time"] = entry["cpu_time"] = entry["net_ns"]
    record.pop("stopped", None)
    json.dump(record, open(out, "w"))
    return out


def csv_of(tool, *arguments):
    done = subprocess.run([sys.executable, tool, "--csv", *arguments], capture_output=True,
                          text=True, check=True)
    rows = list(csv.reader(io.StringIO(done.stdout)))
    return rows[0], rows[1:]


def is_number(text):
    try:
        float(text)
        return True
    except ValueError:
        return False


def old_calls(tool, first, second, work):
    header, rows = csv_of(tool, as_format_one(first, f"{work}/a.json"),
                          as_format_one(second, f"{work}/b.json"))
    ratio = next(i for i, h in enumerate(header) if h.endswith(" ratio"))
    return {row[0]: row[ratio] for row in rows}


def new_calls(tool, *arguments):
    header, rows = csv_of(tool, *arguments)
    ratio = next(i for i, h in enumerate(header) if h.endswith(" ratio"))
    mark = ratio + 1
    verdict = next((i for i, h in enumerate(header) if h.endswith(" U verdict")), None)
    return {row[0]: (row[ratio] or row[mark], row[verdict] if verdict else "") for row in rows}


def main(old, new, directory):
    work = tempfile.mkdtemp()
    linux = sorted(glob.glob(os.path.join(directory, "linux-*.json")))
    print("Ten pairs of same-build --precise records, cells called different:")
    print("| pair | cells | main: ratio shown | main: unsettled | this branch: ratio shown "
          "| this branch: unsettled |")
    print("|---|---|---|---|---|---|")
    totals = [0, 0, 0, 0, 0]
    for k in range(0, 20, 2):
        a, b = linux[k], linux[k + 1]
        before = old_calls(old, a, b, work)
        after = new_calls(new, "--separate", a, b)
        line = [len(before), sum(is_number(v) for v in before.values()),
                sum(v == "unsettled" for v in before.values()),
                sum(is_number(v) for v, _ in after.values()),
                sum(v == "unsettled" for v, _ in after.values())]
        totals = [t + v for t, v in zip(totals, line)]
        print(f"| {os.path.basename(a)}, {os.path.basename(b)} | " +
              " | ".join(map(str, line)) + " |")
    print("| all | " + " | ".join(map(str, totals)) + " |")
    for label, pattern in (("5 s", "wine-*.json"), ("15 s", "wine15-*.json")):
        wine = sorted(glob.glob(os.path.join(directory, pattern)))
        if not wine:
            continue
        # The per-run figures, as the comparison makes them, for the medians.
        machinery = __import__("importlib.machinery").machinery
        loader = machinery.SourceFileLoader("compare_tool", new)
        tool = loader.load_module()
        records = [tool.read_record(path) for path in linux + wine]
        unit = tool.choose_unit(records)
        far = []
        for name in records[0]["cells"]:
            sides = []
            for group in (records[:len(linux)], records[len(linux):]):
                values = [tool.in_unit(r, unit, tool.record_figure(r, name)[0]) for r in group
                          if name in r["cells"] and r["cells"][name]["stop"] is None]
                sides.append(statistics.median(values))
            if sides[0] > 0 and abs(sides[1] / sides[0] - 1) > 0.10:
                far.append(name)
        after = new_calls(new, "--statistic", "median", *linux, *wine)
        called = [n for n in far if after[n][1] == "differs"]
        similar = [n for n in far if after[n][0] == "~"]
        print(f"\nLinux ({len(linux)} runs) against Wine i686 ({len(wine)} runs, budget {label}): "
              f"{len(far)} cells whose medians differ by more than 10%; called different "
              f"{len(called)}, shown ~ {len(similar)}: {', '.join(similar)}; neither: "
              f"{', '.join(n + ' ' + str(after[n]) for n in far if n not in called and n not in similar)}")
        before = old_calls(old, linux[0], wine[0], work)
        print(f"  main's tool, {os.path.basename(linux[0])} against {os.path.basename(wine[0])}: "
              f"of those {len(far)}, a ratio shown for {sum(is_number(before[n]) for n in far)}, "
              f"unsettled {sum(before[n] == 'unsettled' for n in far)}, ~ "
              f"{sum(before[n] == '~' for n in far)}")


if __name__ == "__main__":
    main(*sys.argv[1:])
