"""The record schema (doc/record.schema.json) against generated records, good and broken, and
the generator's determinism; searchbench-compare's checks of a record against the schema."""
import contextlib
import copy
import io
import importlib.util
import json
import os
import shutil
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import make_records  # noqa: E402

# The validator is a user's tool, a script of scripts/ rather than a module.
_spec = importlib.util.spec_from_file_location(
    "validate_record", os.path.join(HERE, "..", "..", "scripts", "validate-record.py"))
validate_record = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(validate_record)

sys.path.insert(0, os.path.join(HERE, "..", "..", "scripts"))
from searchbench_compare import records as reading  # noqa: E402


def without(path):
    def change(record):
        *parents, last = path
        for key in parents:
            record = record[key]
        del record[last]
    return change


def setting(path, value):
    def change(record):
        *parents, last = path
        for key in parents:
            record = record[key]
        record[last] = value
    return change


class Schema(unittest.TestCase):
    schema = validate_record.load_schema()

    def faults(self, record):
        return validate_record.record_faults(record, self.schema)

    def assert_one_fault(self, cases, make):
        """Each change of a record from make() gives one fault, which starts as expected."""
        for change, expected in cases:
            with self.subTest(expected):
                record = make()
                change(record)
                faults = self.faults(record)
                self.assertEqual(len(faults), 1, faults)
                self.assertTrue(faults[0].startswith(expected), faults[0])

    def test_generated_records_validate(self):
        kinds = {
            "default": {},
            "precise, 9 repetitions": {"precise": True, "repetitions": 9},
            "built-in corpus": {"builtin_corpus": True},
            "changed routine": {"variant_rows": ("InstrVq",)},
        }
        for target in make_records.TARGETS:
            for machine in make_records.MACHINES:
                for kind, options in kinds.items():
                    with self.subTest(target=target, machine=machine["brand"], kind=kind):
                        record = make_records.make_record(0, target=target, machine=machine,
                                                          **options)
                        self.assertEqual(self.faults(record), [])
        # The series the generator writes to files, as the merge benchmark and compare.py's
        # test take them.
        scratch = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, scratch)
        for precise in (False, True):
            folder = os.path.join(scratch, f"precise-{precise}")
            for path in make_records.write_records(folder, 4, repetitions=2, precise=precise,
                                                   differing=2):
                with self.subTest(precise=precise, path=os.path.basename(path)):
                    with open(path, encoding="utf-8") as source:
                        self.assertEqual(self.faults(json.load(source)), [])

    def test_broken_records_are_named(self):
        def precise_without_batches(record):
            record.update(make_records.make_record(0, precise=True))
            del record["context"]["measurement"]["batches"]

        cases = [
            (without(["context", "searchbench_format"]),
             "context: 'searchbench_format' is a required property"),
            (setting(["context", "searchbench_format"], 1), "context/searchbench_format: 2 was "
                                                            "expected"),
            (setting(["context", "target"], "linux-arm"),
             "context/target: 'linux-arm' is not one of"),
            (setting(["context", "counter", "step_ticks"], "25"),
             "context/counter/step_ticks: '25' is not of type 'number'"),
            (setting(["context", "counter", "step_ns"], 0),
             "context/counter/step_ns: 0 is less than or equal to the minimum of 0"),
            (setting(["context", "processor", "speed"], 3.2),
             "context/processor: Additional properties are not allowed ('speed' was unexpected)"),
            (setting(["context", "cycles"], {"source": "guess", "ticks_per_cycle": 1.0}),
             "context/cycles: {'source': 'guess', 'ticks_per_cycle': 1.0} is not valid under "
             "any of the given schemas"),
            (precise_without_batches, "context/measurement: "),
            (setting(["context", "corpus", "digest"], None),
             "context/corpus/digest: None is not of type 'string'"),
            (setting(["context", "candidates", 2, "digest"], "md5:abc"),
             "context/candidates/2/digest: 'md5:abc' is not valid under any of the given "
             "schemas"),
            (setting(["context", "candidates", 2, "code"], "assembler"),
             "context/candidates/2/code: 'assembler' is not one of"),
            (setting(["context", "date"], "22.12.2026"), "context/date: '22.12.2026' does not "
                                                         "match"),
            (setting(["benchmarks", 0, "ticks"], None),
             "benchmarks/0/ticks: None is not of type 'number'"),
            (setting(["benchmarks", 5, "case"], "Long"),
             "benchmarks/5/case: 'Long' is not one of"),
            (without(["benchmarks", 7, "real_time"]),
             "benchmarks/7: 'real_time' is a required property"),
            (setting(["benchmarks", 3, "name"], "OVH/Short"),
             "benchmarks/3/name: 'OVH/Short' is not row/case OVH/MisMatch_b"),
            (setting(["benchmarks", 3, "repetition_index"], 1),
             "benchmarks/3/repetition_index: 1 is not below repetitions 1"),
            # Only precise runs say how their figures settled.
            (setting(["benchmarks", 4, "settled"], True),
             "benchmarks/4/settled: False schema does not allow True"),
            (setting(["context", "settling"],
                     make_records.make_record(0, precise=True)["context"]["settling"]),
             "context/settling: False schema does not allow"),
        ]
        self.assert_one_fault(cases, lambda: make_records.make_record(0))

    def test_precise_settling(self):
        def flip_first_round(record):
            marks = record["context"]["settling"][1]["probe"]["round_set_aside"]
            marks[0] = not marks[0]

        cases = [
            (without(["benchmarks", 60, "settled"]),
             "benchmarks/60: 'settled' is a required property"),
            (without(["benchmarks", 3, "settled_rounds"]),
             "benchmarks/3: 'settled_rounds' is a required property"),
            (without(["benchmarks", 3, "settling_spread_ticks"]),
             "benchmarks/3: 'settling_spread_ticks' is a required property"),
            (setting(["benchmarks", 3, "settled"], 0),
             "benchmarks/3/settled: 0 is not of type 'boolean'"),
            (setting(["benchmarks", 3, "settled_rounds"], -1),
             "benchmarks/3/settled_rounds: -1 is less than the minimum of 0"),
            (setting(["benchmarks", 3, "placement_ticks"], [120.5, "slow"]),
             "benchmarks/3/placement_ticks/1: 'slow' is not of type 'number'"),
            (setting(["benchmarks", 3, "placement_ticks"], 120.5),
             "benchmarks/3/placement_ticks: 120.5 is not of type 'array'"),
            (setting(["benchmarks", 3, "placements"], -1),
             "benchmarks/3/placements: -1 is less than the minimum of 0"),
            (setting(["benchmarks", 3, "placements_disagree"], "yes"),
             "benchmarks/3/placements_disagree: 'yes' is not of type 'boolean'"),
            (without(["context", "settling"]), "context: 'settling' is a required property"),
            (without(["context", "measurement", "budget_seconds"]), "context/measurement: "),
            (setting(["context", "measurement", "settle_rule", "guess"], 1),
             "context/measurement: "),
            (setting(["context", "settling", 0, "budget_seconds"], 0),
             "context/settling/0/budget_seconds: 0 is less than or equal to the minimum of 0"),
            (setting(["context", "settling", 1, "probe", "round_processors", 2], -2),
             "context/settling/1/probe/round_processors/2: -2 is less than the minimum of -1"),
            (setting(["context", "settling", 0, "ruler", "fitted_rungs"], -1),
             "context/settling/0/ruler/fitted_rungs: -1 is less than the minimum of 0"),
            (setting(["context", "settling", 1, "ruler", "slope_settled"], "yes"),
             "context/settling/1/ruler/slope_settled: 'yes' is not of type 'boolean'"),
            # What the schema cannot say: the summaries agree with the rounds and the cells.
            (without(["context", "settling", 1]),
             "context/settling: 1 entries, not one for each of the 2 repetitions"),
            (flip_first_round, "context/settling/1/rounds_set_aside: "),
            (setting(["context", "settling", 1, "cells_settled"], 53),
             "context/settling/1: 53 of 54 cells settled, but this repetition's entries have "
             "54 of 54"),
        ]

        def make():
            return make_records.make_record(0, repetitions=2, precise=True)

        # Cells that did not settle, one whose placements disagree, and one whose routine
        # faulted, so has no figure to settle.
        record = make()
        make_records.set_settled(record, "InstrVq/File", [False, True])
        make_records.set_placements(record, "InstrVq/Medium", [True, False])
        make_records.stop_cell(record, 60, "fault")
        self.assertEqual(self.faults(record), [])
        self.assertEqual([(summary["cells_settled"], summary["cells"])
                          for summary in record["context"]["settling"]], [(53, 54), (53, 53)])
        self.assert_one_fault(cases, make)
        # Three lists, each longer than the summary says.
        record = make()
        setting(["context", "settling", 0, "rounds"], 1)(record)
        self.assertEqual([fault.split(":")[0] for fault in self.faults(record)],
                         [f"context/settling/0/probe/{key}"
                          for key in ("round_ticks", "round_processors", "round_set_aside")])

    def test_command_line(self):
        scratch = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, scratch)
        paths = make_records.write_records(scratch, 2)
        broken = copy.deepcopy(make_records.make_record(0))
        broken["benchmarks"][0]["wrong"] = "no"
        paths.append(os.path.join(scratch, "broken.json"))
        with open(paths[-1], "w", encoding="utf-8") as out:
            json.dump(broken, out)
        for arguments, status, printed in ((paths[:2], 0, ""),
                                           (paths, 1, f"{paths[-1]}: benchmarks/0/wrong: 'no' "
                                                      f"is not of type 'boolean'\n")):
            output = io.StringIO()
            with contextlib.redirect_stdout(output):
                self.assertEqual(validate_record.main(arguments), status)
            self.assertEqual(output.getvalue(), printed)


def skip_row(row, reason):
    def change(record):
        record["benchmarks"] = [entry for entry in record["benchmarks"] if entry["row"] != row]
        record["context"]["skipped"] = [{"row": row, "reason": reason}]
    return change


def add_aggregate(record):
    # As Google Benchmark writes a mean beside the repetitions.
    mean = dict(record["benchmarks"][0], run_type="aggregate", aggregate_name="mean")
    record["benchmarks"].append(mean)


def no_settling_flags(record):
    for entry in record["benchmarks"]:
        del entry["settled"], entry["settled_rounds"]


def no_placements(record):
    # As records written before placements were timed.
    for entry in record["benchmarks"]:
        del entry["placement_ticks"], entry["placements"], entry["placements_disagree"]


def stop_without_cause(record):
    make_records.stop_cell(record, 60, "fault")
    del record["stopped"][0]["stopped_by"]


def default():
    return make_records.make_record(0)


def precise():
    return make_records.make_record(0, repetitions=2, precise=True)


def unchanged(record):
    pass


# Whether the schema accepts a record, whether searchbench-compare reads it.
BOTH = (True, True)
NEITHER = (False, False)
COMPARISON_ONLY = (False, True)
SCHEMA_ONLY = (True, False)

COMPARISON_CASES = {
    # Records as the program writes them.
    "default run": (default, unchanged, BOTH),
    "precise run": (precise, unchanged, BOTH),
    "built-in corpus": (lambda: make_records.make_record(0, builtin_corpus=True), unchanged,
                        BOTH),
    "no rate, no cycles": (precise, make_records.in_ticks, BOTH),
    "unknown digest": (default, setting(["context", "candidates", 2, "digest"], None), BOTH),
    "no machine id": (default, setting(["context", "machine_id"], None), BOTH),
    "skipped row": (default, skip_row("InstrVqw", "no SSSE3"), BOTH),
    "stopped cell": (precise, lambda record: make_records.stop_cell(record, 60, "hang"), BOTH),
    "unsettled cell": (precise, lambda record: make_records.set_settled(
        record, "InstrVq/File", [False, True]), BOTH),
    "format 2.0": (default, setting(["context", "searchbench_format"], 2.0), BOTH),
    "placements disagree": (precise, lambda record: make_records.set_placements(
        record, "InstrVq/File", [False, True]), BOTH),
    "no placements": (precise, no_placements, BOTH),
    "ruler of older records": (precise, lambda record: make_records.set_ruler(
        record, fitted_rungs="absent", slope_settled="absent"), BOTH),
    "ruler not settled": (precise, lambda record: make_records.set_ruler(
        record, slope_settled=False, fitted_rungs=2), BOTH),
    # What the comparison reads, broken.
    "no format": (default, without(["context", "searchbench_format"]), NEITHER),
    "format 1": (default, setting(["context", "searchbench_format"], 1), NEITHER),
    "format 3": (default, setting(["context", "searchbench_format"], 3), NEITHER),
    "format true": (default, setting(["context", "searchbench_format"], True), NEITHER),
    "format text": (default, setting(["context", "searchbench_format"], "2"), NEITHER),
    "context an array": (default, setting(["context"], []), NEITHER),
    "benchmarks an object": (default, setting(["benchmarks"], {}), NEITHER),
    "no brand": (default, without(["context", "processor", "brand"]), NEITHER),
    "brand a number": (default, setting(["context", "processor", "brand"], 3), NEITHER),
    "no target": (default, without(["context", "target"]), NEITHER),
    "date a number": (default, setting(["context", "date"], 20261201), NEITHER),
    "step a string": (default, setting(["context", "counter", "step_ticks"], "25"), NEITHER),
    "step zero": (default, setting(["context", "counter", "step_ticks"], 0), NEITHER),
    "step true": (default, setting(["context", "counter", "step_ticks"], True), NEITHER),
    "rate zero": (default, setting(["context", "counter", "ticks_per_second"], 0), NEITHER),
    "no step_ns": (default, without(["context", "counter", "step_ns"]), NEITHER),
    "no cycles": (default, without(["context", "cycles"]), NEITHER),
    "slope zero": (precise, setting(["context", "cycles", "ticks_per_cycle"], 0), NEITHER),
    "residual a string": (precise, setting(["context", "cycles", "largest_residual_cycles"],
                                           "0.1"), NEITHER),
    "no method": (default, without(["context", "measurement", "method"]), NEITHER),
    "candidates an object": (default, setting(["context", "candidates"], {}), NEITHER),
    "candidate without label": (default, without(["context", "candidates", 0, "label"]),
                                NEITHER),
    "digest a number": (default, setting(["context", "candidates", 0, "digest"], 5), NEITHER),
    "skipped without reason": (default, setting(["context", "skipped"], [{"row": "InstrVqw"}]),
                               NEITHER),
    "Wine a string": (default, setting(["context", "under_wine"], "yes"), NEITHER),
    "machine id a number": (default, setting(["context", "machine_id"], 7), NEITHER),
    "commit a number": (default, setting(["context", "searchbench_commit"], 7), NEITHER),
    "built-in a string": (default, setting(["context", "corpus", "builtin"], "no"), NEITHER),
    "corpus digest a number": (default, setting(["context", "corpus", "digest"], 5), NEITHER),
    "entry a string": (default, setting(["benchmarks", 0], "OVH/Short"), NEITHER),
    "name a number": (default, setting(["benchmarks", 0, "name"], 1), NEITHER),
    "entry without row": (default, without(["benchmarks", 0, "row"]), NEITHER),
    "no raw_ticks": (default, without(["benchmarks", 3, "raw_ticks"]), NEITHER),
    "raw_ticks a string": (default, setting(["benchmarks", 3, "raw_ticks"], "fast"), NEITHER),
    "raw_ticks null": (default, setting(["benchmarks", 3, "raw_ticks"], None), NEITHER),
    "wrong a string": (default, setting(["benchmarks", 3, "wrong"], "no"), NEITHER),
    "settled a string": (precise, setting(["benchmarks", 3, "settled"], "yes"), NEITHER),
    "spread a string": (precise, setting(["benchmarks", 3, "settling_spread_ticks"], "1"),
                        NEITHER),
    "spread null": (precise, setting(["benchmarks", 3, "settling_spread_ticks"], None),
                    NEITHER),
    "stopped an object": (default, setting(["stopped"], {}), NEITHER),
    "placements disagree a string": (precise, setting(["benchmarks", 3, "placements_disagree"],
                                                      "yes"), NEITHER),
    "placements disagree null": (precise, setting(["benchmarks", 3, "placements_disagree"],
                                                    None), NEITHER),
    "settling an object": (precise, setting(["context", "settling"], {}), NEITHER),
    "repetition without ruler": (precise, without(["context", "settling", 1, "ruler"]),
                                 NEITHER),
    "fitted rungs a string": (precise, setting(["context", "settling", 0, "ruler",
                                                "fitted_rungs"], "4"), NEITHER),
    "slope settled a number": (precise, setting(["context", "settling", 1, "ruler",
                                                 "slope_settled"], 1), NEITHER),
    "stop without its cause": (precise, stop_without_cause, NEITHER),
    # Where they part. The comparison does without what it does not need, as Google Benchmark's
    # tools write it (aggregates) or as a default run says nothing of settling.
    "no skipped list": (default, without(["context", "skipped"]), COMPARISON_ONLY),
    "no stopped list": (default, without(["stopped"]), COMPARISON_ONLY),
    "no corpus": (default, without(["context", "corpus"]), COMPARISON_ONLY),
    "an aggregate": (default, add_aggregate, COMPARISON_ONLY),
    "no settling flags": (precise, no_settling_flags, COMPARISON_ONLY),
    # Of the placements the comparison reads only whether they disagree.
    "placement figures not numbers": (precise, setting(["benchmarks", 3, "placement_ticks"],
                                                       ["slow"]), COMPARISON_ONLY),
    # A target is a column's label to the comparison, whichever it is.
    "another target": (default, setting(["context", "target"], "linux-arm"), COMPARISON_ONLY),
    # A record of no cell has nothing to compare.
    "no cells": (default, lambda record: record.update(benchmarks=[], stopped=[]), SCHEMA_ONLY),
}


class ComparisonChecks(unittest.TestCase):
    """searchbench-compare's checks of a record held to the schema on one table: a record the
    schema accepts, the comparison reads, and a field the comparison reads that the schema
    refuses, the comparison refuses too; where the two part, the table says so."""

    schema = validate_record.load_schema()

    def test_format_version(self):
        context = self.schema["$defs"]["context"]["properties"]
        self.assertEqual(reading.FORMAT_VERSION, context["searchbench_format"]["const"])

    def test_the_table(self):
        for name, (make, change, expected) in COMPARISON_CASES.items():
            with self.subTest(name):
                record = make()
                change(record)
                faults = validate_record.record_faults(record, self.schema)
                try:
                    reading.record_of(copy.deepcopy(record), "record.json")
                    refusal = None
                except reading.BadInput as error:
                    refusal = str(error)
                self.assertEqual((not faults, refusal is None), expected, (faults, refusal))


class Generator(unittest.TestCase):
    def test_deterministic_by_seed(self):
        self.assertEqual(make_records.make_record(4, seed=7, repetitions=3),
                         make_records.make_record(4, seed=7, repetitions=3))
        first = make_records.make_record(4, seed=7, repetitions=3)
        other = make_records.make_record(4, seed=8, repetitions=3)
        self.assertNotEqual([entry["ticks"] for entry in first["benchmarks"]],
                            [entry["ticks"] for entry in other["benchmarks"]])
        self.assertEqual(first["context"], other["context"])

    def test_series(self):
        scratch = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, scratch)
        paths = make_records.write_records(scratch, 9, repetitions=2, differing=2)
        records = []
        for path in paths:
            with open(path, encoding="utf-8") as source:
                records.append(json.load(source))
        contexts = [record["context"] for record in records]
        self.assertEqual([context["target"] for context in contexts[:3]],
                         list(make_records.TARGETS))
        self.assertEqual(len({context["processor"]["brand"] for context in contexts}), 3)
        self.assertEqual(len({context["date"] for context in contexts}), 9)
        # Each cell twice, the rounds one after the other.
        for record in records:
            self.assertEqual(len(record["benchmarks"]), 2 * 54)
            self.assertEqual([entry["repetition_index"] for entry in record["benchmarks"]],
                             [0] * 54 + [1] * 54)
        # Record 3 has record 0's target; the first two records each change one routine.
        digests = [{candidate["label"]: candidate["digest"]
                    for candidate in context["candidates"]} for context in contexts]
        self.assertEqual([row for row in make_records.ROWS if digests[0][row] != digests[3][row]],
                         ["InstrVdx"])
        self.assertEqual(digests[3], digests[6])


if __name__ == "__main__":
    unittest.main()
