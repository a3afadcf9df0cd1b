#!/usr/bin/env python3
"""Validates run records against doc/record.schema.json, plus what a schema cannot say: a cell's
name is its row and case, and its repetition index lies below its repetitions; in a precise run,
context.settling has one entry per repetition, with one probe reading, processor and mark per
round, and counts of set-aside rounds, cells and settled cells that agree with them.

    scripts/validate-record.py [--schema FILE] RECORD.json...

prints one line per fault ("FILE: benchmarks/3/ticks: 'x' is not of type 'number'") and exits 1
when there is any. Needs Debian's python3-jsonschema.
"""
import argparse
import json
import os
import sys

import jsonschema

DEFAULT_SCHEMA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "doc",
                              "record.schema.json")


def load_schema(path=DEFAULT_SCHEMA):
    with open(path, encoding="utf-8") as source:
        schema = json.load(source)
    jsonschema.Draft202012Validator.check_schema(schema)
    return schema


def record_faults(document, schema):
    """Every fault of one record, as "where: what" lines, in document order."""
    validator = jsonschema.Draft202012Validator(schema)
    faults = [f"{'/'.join(str(part) for part in error.absolute_path) or '(top)'}: "
              f"{error.message}"
              for error in sorted(validator.iter_errors(document),
                                  key=lambda error: list(map(str, error.absolute_path)))]
    if faults:
        return faults
    for index, entry in enumerate(document["benchmarks"]):
        if entry["name"] != f"{entry['row']}/{entry['case']}":
            faults.append(f"benchmarks/{index}/name: {entry['name']!r} is not row/case "
                          f"{entry['row']}/{entry['case']}")
        if entry["repetition_index"] >= entry["repetitions"]:
            faults.append(f"benchmarks/{index}/repetition_index: {entry['repetition_index']} "
                          f"is not below repetitions {entry['repetitions']}")
    if "settling" in document["context"]:
        faults += settling_faults(document)
    return faults


def settling_faults(document):
    """A precise run's settling summary against the rounds it lists and the cells it wrote."""
    settling = document["context"]["settling"]
    repetitions = document["context"]["measurement"]["repetitions"]
    if len(settling) != repetitions:
        return [f"context/settling: {len(settling)} entries, not one for each of the "
                f"{repetitions} repetitions"]
    faults = []
    for index, summary in enumerate(settling):
        where = f"context/settling/{index}"
        probe = summary["probe"]
        for key in ("round_ticks", "round_processors", "round_set_aside"):
            if len(probe[key]) != summary["rounds"]:
                faults.append(f"{where}/probe/{key}: {len(probe[key])} items, not one for each "
                              f"of the {summary['rounds']} rounds")
        marked = sum(probe["round_set_aside"])
        if summary["rounds_set_aside"] != marked:
            faults.append(f"{where}/rounds_set_aside: {summary['rounds_set_aside']}, but "
                          f"{marked} rounds are marked set aside")
        # A cell that a stop left untimed but the table showed counts as the table counts it.
        cells = [entry for entry in document["benchmarks"] + document.get("stopped", [])
                 if entry["repetition_index"] == index and "settled" in entry]
        settled = sum(entry["settled"] for entry in cells)
        if (summary["cells"], summary["cells_settled"]) != (len(cells), settled):
            faults.append(f"{where}: {summary['cells_settled']} of {summary['cells']} cells "
                          f"settled, but this repetition's entries have {settled} of "
                          f"{len(cells)}")
    return faults


def main(argv):
    parser = argparse.ArgumentParser(description="Validates searchbench run records.")
    parser.add_argument("--schema", default=DEFAULT_SCHEMA)
    parser.add_argument("records", nargs="+")
    args = parser.parse_args(argv)
    schema = load_schema(args.schema)
    failed = False
    for path in args.records:
        try:
            with open(path, encoding="utf-8") as source:
                document = json.load(source)
        except (OSError, ValueError) as error:
            print(f"{path}: {error}")
            failed = True
            continue
        for fault in record_faults(document, schema):
            print(f"{path}: {fault}")
            failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
