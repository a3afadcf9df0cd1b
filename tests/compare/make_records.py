#!/usr/bin/env python3
"""Synthetic run records for the tests and the merge benchmark of searchbench-compare.

Each record has the layout `searchbench --json` writes (Google Benchmark's `context` and
`benchmarks`, with our keys beside them): nine rows by six cases, every repetition of a cell an
entry of its own. The figures are made up but shaped like real ones: ticks in whole counter steps
(default runs) or averaged over batches with one decimal (precise runs, which also carry cycles
and how each figure settled: every cell settles unless a test says otherwise with set_settled).
Everything follows from the seed, so a test can name the figures it expects.

    make_records.py OUTPUT_DIR [--count N] [--repetitions N] [--precise] [--seed S]
                    [--differing-digests K]

writes record-0000.json ... into OUTPUT_DIR; records cycle through the machines and targets
below, one day apart.
"""
import argparse
import datetime
import hashlib
import json
import os
import random
import sys

ROWS = ("OVH", "InstrVdx", "finstr2", "finstr3", "finstr6", "InStrQ", "InstrVq", "InstrVqw",
        "BMRoxDB")

# case: main text bytes (None: the corpus), pattern bytes, the reference's answer
CASES = (
    ("Short", 100, 4, 9),
    ("Medium", 100, 9, 17),
    ("HighAnsi", 100, 9, 91),
    ("MisMatch_b", 100, 5, 1),
    ("MisMatch_x", 100, 5, 0),
    ("File", None, 13, 4105),
)

# Ticks of a typical cell on a 2.4 GHz counter; machines scale them.
BASE_TICKS = {
    "OVH": (78, 0, 0, 0, 0, 0),
    "InstrVdx": (78, 104, 234, 52, 182, 950000),
    "finstr2": (26, 26, 78, 0, 78, 420000),
    "finstr3": (26, 26, 78, 0, 52, 410000),
    "finstr6": (26, 26, 78, 0, 78, 420000),
    "InStrQ": (26, 26, 156, 0, 78, 610000),
    "InstrVq": (26, 26, 52, 26, 26, 160000),
    "InstrVqw": (26, 26, 26, 26, 26, 150000),
    "BMRoxDB": (0, 78, 156, 0, 0, 260000),
}

# BMRoxDB answers "position 1" at once for patterns shorter than 9 bytes.
BMROXDB_SHORT_ANSWER = 1
BMROXDB_MIN_PATTERN = 9

MACHINES = (
    {"vendor": "AuthenticAMD", "brand": "AMD EPYC 7763 64-Core Processor", "family": 25,
     "model": 1, "stepping": 1, "hypervisor": True, "microcode": "0xa0011d1",
     "ticks_per_second": 2445000000, "step_ticks": 25, "speed": 1.0, "ticks_per_cycle": 0.787,
     "num_cpus": 15, "host": "vm-1234"},
    {"vendor": "GenuineIntel", "brand": "Intel(R) Core(TM) i7-8700 CPU @ 3.20GHz", "family": 6,
     "model": 158, "stepping": 10, "hypervisor": False, "microcode": "0xf4",
     "ticks_per_second": 3192000000, "step_ticks": 1, "speed": 1.3, "ticks_per_cycle": 1.0,
     "num_cpus": 12, "host": "desk-8700"},
    {"vendor": "GenuineIntel", "brand": "Intel(R) Xeon(R) Gold 6248 CPU @ 2.50GHz",
     "family": 6, "model": 85, "stepping": 7, "hypervisor": True, "microcode": None,
     "ticks_per_second": 2500000000, "step_ticks": 1, "speed": 0.9, "ticks_per_cycle": 1.0,
     "num_cpus": 40, "host": "rack-17"},
)

TARGETS = ("linux-x86_64", "windows-i686", "windows-x64")
FEATURES = ["sse", "sse2", "sse3", "ssse3", "sse4.1", "sse4.2", "avx", "avx2", "bmi2"]
START_DATE = datetime.datetime(2026, 12, 1, 8, 30, 0, tzinfo=datetime.timezone.utc)
DEFAULT_RUNS = 10000
CORPUS_RUNS = 50
BATCHES = 30
CORPUS_BYTES = 1572864
BUILTIN_CORPUS_BYTES = 100
BUDGET_SECONDS = 5
PLACEMENTS = 2  # of each precise cell: its code and its texts where they lie, and elsewhere
SETTLE_RULE = {"tolerance_ticks": 0.2, "tolerance_share": 0.005, "stretches": 3, "processors": 2,
               "separation_seconds": 0.3, "rounds_per_processor": 4,
               "contended_probe_share": 0.05}


def digest(*parts):
    return "sha256:" + hashlib.sha256("/".join(parts).encode()).hexdigest()


def candidate_digests(target, variant_rows=()):
    """One machine code per target (each is compiled its own way); a row of variant_rows gets a
    changed routine."""
    return [{"label": row,
             "digest": digest(row, target, "changed" if row in variant_rows else ""),
             "code": "hand-written"}
            for row in ROWS]


def context(machine, target, date, repetitions, precise, variant_rows, builtin_corpus):
    windows = target.startswith("windows")
    step_ns = round(machine["step_ticks"] / machine["ticks_per_second"] * 1e9, 3)
    if precise:
        measurement = {"method": "precise", "repetitions": repetitions, "batches": BATCHES,
                       "min_batch_steps": 1000, "budget_seconds": BUDGET_SECONDS,
                       "settle_rule": dict(SETTLE_RULE)}
        cycles = {"source": "ruler", "ticks_per_cycle": machine["ticks_per_cycle"]}
    else:
        measurement = {"method": "minimum", "repetitions": repetitions, "runs": DEFAULT_RUNS,
                       "corpus_runs": CORPUS_RUNS, "warm_up_runs": 9}
        cycles = None
    if builtin_corpus:
        corpus = {"path": "/vardex/include/windows.inc", "bytes": BUILTIN_CORPUS_BYTES,
                  "digest": None, "builtin": True}
    else:
        corpus = {"path": "\\vardex\\include\\windows.inc" if windows
                  else "/vardex/include/windows.inc",
                  "bytes": CORPUS_BYTES, "digest": digest("corpus"), "builtin": False}
    suffix = ".exe" if windows else ""
    return {
        "date": date.isoformat(),
        "host_name": machine["host"],
        "executable": f"build/{target}/harness/searchbench{suffix}",
        "num_cpus": machine["num_cpus"],
        "mhz_per_cpu": machine["ticks_per_second"] // 1000000,
        "caches": [{"type": "Data", "level": 1, "size": 32768, "num_sharing": 1},
                   {"type": "Unified", "level": 2, "size": 524288, "num_sharing": 1}],
        "library_build_type": "release",
        "searchbench_format": 2,
        "searchbench_version": "0.18.0",
        "searchbench_commit": "703c759",
        "target": target,
        "processor": {"vendor": machine["vendor"], "brand": machine["brand"],
                      "family": machine["family"], "model": machine["model"],
                      "stepping": machine["stepping"], "features": list(FEATURES),
                      "hypervisor": machine["hypervisor"],
                      "hypervisor_vendor": "KVMKVMKVM" if machine["hypervisor"] else None,
                      "microcode": machine["microcode"]},
        "os": ({"name": "Windows", "kernel": "6.1.7601 (Wine 8.0)"} if windows
               else {"name": "Linux", "kernel": "6.1.0-28-amd64"}),
        "under_wine": windows,
        # Each generated record a guest of its own, unless a test gives two records one id.
        "machine_id": digest("machine", machine["host"], date.isoformat()),
        "machine_id_source": "registry" if windows else "machine-id",
        "load_average": None if windows else [0.5, 0.4, 0.3],
        "compiler": "GNU 12.2.0" if target == "linux-x86_64" else "GNU 12.2.0 (MinGW-w64)",
        "candidate_flags": "-O2 -mcmodel=large -fno-jump-tables",
        "counter": {"step_ticks": machine["step_ticks"],
                    "ticks_per_second": machine["ticks_per_second"], "step_ns": step_ns},
        "cycles": cycles,
        "measurement": measurement,
        "corpus": corpus,
        "candidates": candidate_digests(target, variant_rows),
        "skipped": [],
    }


def cell_entries(rng, machine, target, row, case_index, repetitions, precise, text_bytes):
    name, _, pattern_bytes, reference = CASES[case_index]
    if text_bytes is None:
        text_bytes = BUILTIN_CORPUS_BYTES
    base = BASE_TICKS[row][case_index] * machine["speed"]
    if target == "windows-i686" and row != "OVH":
        base *= 1.1  # fewer registers: a little slower
    step = machine["step_ticks"]
    overhead = BASE_TICKS["OVH"][0] * machine["speed"]
    runs = CORPUS_RUNS if name == "File" else DEFAULT_RUNS
    calls_per_batch = max(1, runs // BATCHES)
    wrong = row == "BMRoxDB" and pattern_bytes < BMROXDB_MIN_PATTERN and reference != 1
    result = BMROXDB_SHORT_ANSWER if wrong else (0 if row == "OVH" else reference)
    entries = []
    for index in range(repetitions):
        jitter = rng.random() * 0.08 * max(base, 10 * step)
        if precise:
            ticks = round(base + jitter, 1)
        else:
            ticks = round((base + jitter) / step) * step
            if row == "OVH" and case_index == 0:
                ticks = round(overhead / step) * step
        raw = ticks + (0 if row == "OVH" and case_index == 0 else round(overhead / step) * step)
        nanoseconds = raw / machine["ticks_per_second"] * 1e9
        entry = {
            "name": f"{row}/{name}",
            "run_name": f"{row}/{name}",
            "run_type": "iteration",
            "repetitions": repetitions,
            "repetition_index": index,
            "threads": 1,
            "iterations": calls_per_batch * BATCHES if precise else runs,
            "real_time": nanoseconds,
            "cpu_time": nanoseconds,
            "time_unit": "ns",
            "row": row,
            "case": name,
            "ticks": float(ticks),
            "raw_ticks": float(raw),
            "net_ns": ticks / machine["ticks_per_second"] * 1e9,
            "cycles": round(ticks / machine["ticks_per_cycle"], 1) if precise else None,
            "calls_per_batch": calls_per_batch if precise else 1,
            "batches": BATCHES if precise else runs,
            "result": result,
            "reference": reference,
            "wrong": wrong,
            "text_bytes": text_bytes,
            "pattern_bytes": pattern_bytes,
        }
        if precise:
            # A settled figure: batches from a stretch on each of several processors agree.
            entry.update({"settled": True, "settled_rounds": SETTLE_RULE["stretches"] + index,
                          "settling_spread_ticks": round(0.2 * jitter / max(base, 1), 4)})
            # Its placements agree: the code and texts at other addresses a tenth of a tick
            # slower at most.
            entry.update({"placement_ticks": [float(raw), round(raw + 0.1, 1)],
                          "placements": PLACEMENTS, "placements_disagree": False})
        entries.append(entry)
    return entries


def settling_summary(rng, machine):
    """context.settling's entry for one repetition of a precise record: its rounds over the
    processors in turn, some of them set aside by the contention probe."""
    rounds = 40 + rng.randrange(20)
    share = SETTLE_RULE["contended_probe_share"]
    best = 420.0
    probes = [round(best * (1 + rng.random() * 2 * share), 2) for _ in range(rounds)]
    processors = [(number // SETTLE_RULE["rounds_per_processor"]) % machine["num_cpus"]
                  for number in range(rounds)]
    set_aside = [probe > best * (1 + share) for probe in probes]
    # count_settled fills in the counts of cells once the record has them.
    return {"rounds": rounds, "rounds_set_aside": sum(set_aside), "cells_settled": 0,
            "cells": 0, "budget_seconds": BUDGET_SECONDS,
            "seconds": round(BUDGET_SECONDS * (0.5 + rng.random() / 2), 3),
            "probe": {"best_ticks": best, "limit_ticks": round(best * (1 + share), 6),
                      "round_ticks": probes, "round_processors": processors,
                      "round_set_aside": set_aside},
            # The line through the rungs of 16 to 128 adds: four rungs, its slope settled.
            "ruler": {"valid": True, "ticks_per_cycle": machine["ticks_per_cycle"],
                      "intercept_ticks": 120.0, "largest_residual_cycles": 0.05,
                      "dead_zone_cycles": 8, "first_fitted_adds": 16, "last_fitted_adds": 128,
                      "fitted_rungs": 4, "slope_settled": True},
            "rungs": [{"adds": adds, "ticks": round(120.0 + adds * machine["ticks_per_cycle"], 3)}
                      for adds in (0, 1, 2, 4, 8, 16, 32, 64, 128)]}


def count_settled(record):
    """Each repetition's count of cells and of settled cells in context.settling, from its
    entries (a routine that faulted has no figure to settle, so its cells are not counted)."""
    for repetition, summary in enumerate(record["context"]["settling"]):
        cells = [entry for entry in record["benchmarks"]
                 if entry["repetition_index"] == repetition and "settled" in entry]
        summary["cells"] = len(cells)
        summary["cells_settled"] = sum(entry["settled"] for entry in cells)


def make_record(index, seed=1, repetitions=1, precise=False, variant_rows=(), machine=None,
                target=None, builtin_corpus=False):
    """Record number index of a series: machine and target cycle through the tables unless
    given, the date moves one day per record."""
    rng = random.Random(f"{seed}/{index}")
    machine = MACHINES[(index // len(TARGETS)) % len(MACHINES)] if machine is None else machine
    target = TARGETS[index % len(TARGETS)] if target is None else target
    date = START_DATE + datetime.timedelta(days=index, minutes=index % 60)
    record = {"context": context(machine, target, date, repetitions, precise, variant_rows,
                                 builtin_corpus),
              "benchmarks": [], "stopped": []}
    corpus_bytes = record["context"]["corpus"]["bytes"]
    # Rounds interleave the rows: round 1 measures every row, then round 2.
    cells = {}
    for row in ROWS:
        for case_index, case in enumerate(CASES):
            text_bytes = case[1] if case[1] is not None else corpus_bytes
            cells[row, case_index] = cell_entries(rng, machine, target, row, case_index,
                                                  repetitions, precise, text_bytes)
    for round_index in range(repetitions):
        for row in ROWS:
            for case_index in range(len(CASES)):
                record["benchmarks"].append(cells[row, case_index][round_index])
    if precise:
        # A generator of its own, so that the figures stay those of a record without settling.
        settling_rng = random.Random(f"{seed}/{index}/settling")
        record["context"]["settling"] = [settling_summary(settling_rng, machine)
                                         for _ in range(repetitions)]
        count_settled(record)
    return record


def one_machine(seed=1, repetitions=1, precise=False):
    """This machine's three records: the Linux build and both Windows builds under Wine."""
    return [make_record(0, seed, repetitions, precise, target=target, machine=MACHINES[0])
            for target in TARGETS]


def set_cell(record, name, values, spread=None):
    """Gives the repetitions of one cell the raw figures values (ticks per call, the overhead
    included), and where given its settling spread (ticks)."""
    entries = [entry for entry in record["benchmarks"] if entry["name"] == name]
    if len(entries) != len(values):
        raise ValueError(f"{name} has {len(entries)} repetitions, {len(values)} values given")
    rate = record["context"]["counter"]["ticks_per_second"] or 1e9
    for entry, value in zip(entries, values):
        entry["raw_ticks"] = float(value)
        entry["real_time"] = entry["cpu_time"] = float(value) / rate * 1e9
        if "placement_ticks" in entry:
            entry["placement_ticks"] = [float(value)] * len(entry["placement_ticks"])
        if spread is not None:
            entry["settling_spread_ticks"] = float(spread)


def in_ticks(record):
    """The record as one that knows neither its counter's rate nor core cycles: compared in
    ticks, its figures read as they are set."""
    record["context"]["counter"]["ticks_per_second"] = None
    record["context"]["counter"]["step_ns"] = None
    record["context"]["cycles"] = None
    return record


def set_ruler(record, ticks_per_cycle=None, residual=None, fitted_rungs=None,
              slope_settled=None):
    """Gives a precise record's ruler the values given: the run's slope and largest residual
    (context.cycles), and of every repetition's own fit the rungs it fitted and whether its slope
    settled; "absent" removes a repetition's key, as a record written before it has none."""
    cycles = record["context"]["cycles"]
    if ticks_per_cycle is not None:
        cycles["ticks_per_cycle"] = ticks_per_cycle
    if residual is not None:
        cycles["largest_residual_cycles"] = residual
    for summary in record["context"]["settling"]:
        for key, value in (("fitted_rungs", fitted_rungs), ("slope_settled", slope_settled)):
            if value == "absent":
                summary["ruler"].pop(key, None)
            elif value is not None:
                summary["ruler"][key] = value
    return record


def set_placements(record, name, flags):
    """Says of each repetition of one cell of a precise record whether its placements disagree
    (flags: one bool per repetition): where they do, its second placement is half as slow again
    as its first, as a routine whose loop straddles a line of the instruction cache."""
    entries = [entry for entry in record["benchmarks"] if entry["name"] == name]
    if len(entries) != len(flags):
        raise ValueError(f"{name} has {len(entries)} repetitions, {len(flags)} flags given")
    for entry, flag in zip(entries, flags):
        entry["placements_disagree"] = flag
        raw = entry["raw_ticks"]
        entry["placement_ticks"] = [raw, round(raw * 1.5 if flag else raw + 0.1, 1)]
    return record


def set_settled(record, name, flags):
    """Says of each repetition of one cell of a precise record whether its figure settled
    (flags: one bool per repetition), with the repetitions' counts of settled cells to match."""
    entries = [entry for entry in record["benchmarks"] if entry["name"] == name]
    if len(entries) != len(flags):
        raise ValueError(f"{name} has {len(entries)} repetitions, {len(flags)} flags given")
    for entry, flag in zip(entries, flags):
        entry["settled"] = flag
        if not flag:
            entry["settled_rounds"] = min(entry["settled_rounds"], SETTLE_RULE["stretches"] - 1)
    count_settled(record)


def stop_cell(record, index, stopped_by, reason="SIGILL (illegal instruction)"):
    """Moves benchmarks[index] to the stopped cells, as a row's stop leaves it: no figure."""
    entry = record["benchmarks"].pop(index)
    record["stopped"].append({"name": entry["name"], "row": entry["row"], "case": entry["case"],
                              "repetition_index": entry["repetition_index"], "fault": True,
                              "stopped_by": stopped_by, "stop_case": entry["case"],
                              "stop_reason": reason})
    if "settling" in record["context"]:
        count_settled(record)
    return entry


def write_records(directory, count, seed=1, repetitions=1, precise=False, differing=0):
    """Writes count records; the first `differing` of them each change one routine (InstrVdx,
    finstr2, ... in turn), so those rows time other code than later records of the same
    target."""
    os.makedirs(directory, exist_ok=True)
    paths = []
    for index in range(count):
        variant_rows = (ROWS[1 + index % (len(ROWS) - 1)],) if index < differing else ()
        record = make_record(index, seed, repetitions, precise, variant_rows)
        path = os.path.join(directory, f"record-{index:04d}.json")
        with open(path, "w", encoding="utf-8") as out:
            json.dump(record, out, indent=1)
            out.write("\n")
        paths.append(path)
    return paths


def main(argv):
    parser = argparse.ArgumentParser(description="Writes synthetic searchbench run records.")
    parser.add_argument("directory")
    parser.add_argument("--count", type=int, default=3)
    parser.add_argument("--repetitions", type=int, default=1)
    parser.add_argument("--precise", action="store_true", help="precise runs, with cycles")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--differing-digests", type=int, default=0, metavar="K",
                        help="the first K records each time one changed routine")
    args = parser.parse_args(argv)
    if args.count < 1 or args.repetitions < 1:
        parser.error("--count and --repetitions must be at least 1")
    write_records(args.directory, args.count, args.seed, args.repetitions, args.precise,
                  args.differing_digests)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
