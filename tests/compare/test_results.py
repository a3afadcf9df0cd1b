"""The records kept in doc/results/: each validates against the schema, every target is among
them, and searchbench-compare puts them in one table with every cell of the nine rows."""
import csv
import importlib.util
import glob
import io
import json
import os
import subprocess
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import make_records  # noqa: E402

# The validator is a user's tool, a script of scripts/ rather than a module.
_spec = importlib.util.spec_from_file_location(
    "validate_record", os.path.join(HERE, "..", "..", "scripts", "validate-record.py"))
validate_record = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(validate_record)

RESULTS = sorted(glob.glob(os.path.join(HERE, "..", "..", "doc", "results", "*.json")))
TOOL = os.path.join(HERE, "..", "..", "scripts", "searchbench-compare")


@unittest.skipUnless(RESULTS, "no records in doc/results")
class KeptRecords(unittest.TestCase):
    def test_each_validates(self):
        schema = validate_record.load_schema()
        for path in RESULTS:
            with self.subTest(os.path.basename(path)):
                with open(path, encoding="utf-8") as source:
                    self.assertEqual(validate_record.record_faults(json.load(source), schema),
                                     [])

    def test_every_target(self):
        targets = set()
        for path in RESULTS:
            with open(path, encoding="utf-8") as source:
                targets.add(json.load(source)["context"]["target"])
        self.assertEqual(targets, set(make_records.TARGETS))

    def test_one_table(self):
        finished = subprocess.run([sys.executable, TOOL, "--csv", *RESULTS], capture_output=True,
                                  text=True)
        self.assertEqual(finished.returncode, 0, finished.stderr)
        rows = list(csv.reader(io.StringIO(finished.stdout)))
        cells = [row[0] for row in rows[1:]]
        expected = [f"{row}/{case[0]}" for row in make_records.ROWS for case in make_records.CASES]
        self.assertEqual([cell for cell in cells if cell in expected], expected)


if __name__ == "__main__":
    unittest.main()
