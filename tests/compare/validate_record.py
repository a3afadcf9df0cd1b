#!/usr/bin/env python3
"""Validates run records against doc/record.schema.json, plus what a schema cannot say: a cell's
name is its row and case, and its repetition index lies below its repetitions.

    validate_record.py [--schema FILE] RECORD.json...

prints one line per fault ("FILE: benchmarks/3/ticks: 'x' is not of type 'number'") and exits 1
when there is any. Needs Debian's python3-jsonschema.
"""
import argparse
import json
import os
import sys

import jsonschema

DEFAULT_SCHEMA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "doc",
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
