"""Tests of scripts/searchbench-compare, run as a user runs it, on records from make_records; its
U test and its shared reading of many files through the package searchbench_compare."""
import copy
import csv
import io
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import make_records  # noqa: E402

sys.path.insert(0, os.path.join(HERE, "..", "..", "scripts"))
from searchbench_compare import records as reading, utest  # noqa: E402

TOOL = os.path.join(HERE, "..", "..", "scripts", "searchbench-compare")
CASES = [case[0] for case in make_records.CASES]
ALL_CELLS = [f"{row}/{case}" for row in make_records.ROWS for case in CASES]


class Records(unittest.TestCase):
    """Writes records into a scratch folder and runs the tool on them."""

    def setUp(self):
        self.scratch = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.scratch)

    def write(self, record, name=None):
        path = os.path.join(self.scratch, name or f"record{len(os.listdir(self.scratch))}.json")
        with open(path, "w", encoding="utf-8") as out:
            json.dump(record, out)
        return path

    def run_tool(self, *arguments, env=None):
        return subprocess.run([sys.executable, TOOL, *arguments], capture_output=True,
                              text=True, env=env)

    def compare_ok(self, *arguments):
        finished = self.run_tool(*arguments)
        self.assertEqual(finished.returncode, 0, finished.stderr)
        self.assertEqual(finished.stderr, "")
        return finished.stdout

    def csv_rows(self, *paths):
        """The CSV form as {cell: {column header: value}}, with the header list."""
        rows = list(csv.reader(io.StringIO(self.compare_ok("--csv", *paths))))
        header = rows[0]
        return {row[0]: dict(zip(header, row)) for row in rows[1:]}, header

    def linux_pair(self, repetitions=1, precise=False, second=None):
        """Two records of one target (the same code) on two machines."""
        first = make_records.make_record(0, 1, repetitions, precise,
                                         machine=make_records.MACHINES[0],
                                         target="linux-x86_64")
        other = make_records.make_record(1, 1, repetitions, precise,
                                         machine=second or make_records.MACHINES[0],
                                         target="linux-x86_64")
        return first, other


def flat(text):
    """The text with its notes unwrapped."""
    return " ".join(text.split())


def table_cells(text):
    """The cell names of the text table, in order, markers kept."""
    lines = text.splitlines()
    start = next(index for index, line in enumerate(lines) if line.startswith("===")) + 1
    end = lines.index("", start)
    return [line.split("  ")[0].rstrip() for line in lines[start:end]]


class GeneratorAnswers(unittest.TestCase):
    """The generator's answers are the program's: each built-in case's reference answer and
    lengths as a record the program wrote holds them."""

    def test_the_built_in_cases_agree_with_a_record_of_the_program(self):
        path = os.path.join(HERE, "..", "..", "doc", "results", "linux-x86_64-2026-12-25-1.json")
        with open(path) as f:
            written = json.load(f)
        seen = {}
        for b in written["benchmarks"]:
            seen[b["case"]] = (b["text_bytes"], b["pattern_bytes"], b["reference"])
        for name, text, pattern, reference in make_records.CASES:
            if text is None:
                continue  # the corpus: the generator's own
            self.assertEqual(seen[name], (text, pattern, reference), name)


class OneMachine(Records):
    """This machine's three records: Linux, and both Windows builds under Wine."""

    def test_one_table_of_every_cell(self):
        paths = [self.write(record) for record in make_records.one_machine()]
        text = self.compare_ok(*paths)
        # Every target compiles its own machine code, so every row says so.
        self.assertEqual(table_cells(text), [cell + " !" for cell in ALL_CELLS])
        header = text.splitlines()[:4]
        self.assertEqual(header[0].split(), ["[1]", "[2]", "[3]"])
        self.assertEqual(header[1].count("AMD EPYC 7763 64-Core Processor"), 3)
        self.assertEqual(header[2].split(), ["linux-x86_64", "windows-i686", "(Wine)",
                                             "windows-x64", "(Wine)"])
        self.assertEqual(header[3].split()[0], "cell")
        self.assertEqual(header[3].count("2026-12-01 08:30"), 3)
        self.assertIn("in nanoseconds", text)
        self.assertIn("! different code: the machine code of OVH, InstrVdx, finstr2, finstr3, "
                      "finstr6, InStrQ, InstrVq, InstrVqw, BMRoxDB in [2], [3] differs from "
                      "[1]'s", flat(text))
        # BMRoxDB's short-pattern answers are wrong on Short and MisMatch_x, as in the report.
        rows, _ = self.csv_rows(*paths)
        wrong = sorted(cell for cell, row in rows.items()
                       if any(value.endswith("e") for value in list(row.values())[4:]))
        self.assertEqual(wrong, ["BMRoxDB/MisMatch_x", "BMRoxDB/Short"])

    def test_skipped_row_shows_its_reason(self):
        records = make_records.one_machine()
        lacking = records[1]
        lacking["benchmarks"] = [entry for entry in lacking["benchmarks"]
                                 if entry["row"] != "InstrVqw"]
        lacking["context"]["skipped"] = [{"row": "InstrVqw", "reason": "no SSSE3"}]
        rows, header = self.csv_rows(*[self.write(record) for record in records])
        self.assertEqual(list(rows), ALL_CELLS)
        self.assertEqual(rows["InstrVqw/File"][header[7]], "")
        self.assertEqual(rows["InstrVqw/File"][header[8]], "no SSSE3")
        self.assertEqual(rows["InstrVqw/File"][header[10]], "")


def skipped_everywhere(records, row, reason):
    """The records as a processor without the row's feature writes them: no cell of the row, its
    reason among the skipped rows."""
    for record in records:
        record["benchmarks"] = [entry for entry in record["benchmarks"] if entry["row"] != row]
        record["context"]["skipped"] = [{"row": row, "reason": reason}]
    return records


class SkippedEverywhere(Records):
    """A row skipped in every record keeps its place and its reason in each form."""

    def setUp(self):
        super().setUp()
        self.paths = [self.write(record) for record in
                      skipped_everywhere(self.linux_pair(), "InstrVq", "no AVX2")]
        self.skipped = [f"InstrVq/{case}" for case in CASES]

    def test_text(self):
        text = self.compare_ok(*self.paths)
        self.assertEqual(table_cells(text), ALL_CELLS)
        for cell in self.skipped:
            line = next(line for line in text.splitlines() if line.startswith(cell + " "))
            self.assertEqual(line.split()[1:], ["no", "AVX2", "no", "AVX2"])

    def test_markdown(self):
        lines = self.compare_ok("--markdown", *self.paths).splitlines()
        for cell in self.skipped:
            line = next(line for line in lines if line.startswith(f"| `{cell}`"))
            self.assertEqual([part.strip() for part in line.strip("|").split("|")],
                             [f"`{cell}`", "no AVX2", "no AVX2", ""])

    def test_csv(self):
        rows, header = self.csv_rows(*self.paths)
        self.assertEqual(list(rows), ALL_CELLS)
        for cell in self.skipped:
            # Figure, marks and runs of each column; the second's ratio and its mark.
            self.assertEqual([rows[cell][column] for column in header[4:]],
                             ["", "no AVX2", "0", "", "no AVX2", "0", "", ""])

    @unittest.skipUnless(shutil.which("gnuplot"), "gnuplot is not installed")
    def test_plot_names_the_reason_under_the_empty_cluster(self):
        folder = os.path.join(self.scratch, "plots")
        self.assertEqual(self.run_tool("--plot", folder, *self.paths).returncode, 0)
        for case in CASES:
            root = ElementTree.parse(os.path.join(folder, f"compare-{case}.svg")).getroot()
            texts = [("".join(node.itertext())) for node in root.iter() if node.tag.endswith("text")]
            self.assertIn("InstrVq (no AVX2)", texts, case)


class RatioAndResolution(Records):
    """A difference is shown only beyond the resolution: the larger of the floor (a default
    run's counter step, a precise run's tick), either cell's run-to-run spread and 3% of the
    larger figure. Figures here in ticks, the overhead 100, the counter stepping by a tick unless
    a test gives it another step."""

    def pair(self, repetitions=1, precise=False, step=1):
        first, second = (make_records.in_ticks(record)
                         for record in self.linux_pair(repetitions, precise))
        for record in (first, second):
            record["context"]["counter"]["step_ticks"] = step
            overhead = ["OVH/Short"] + ([f"OVH/{case}" for case in CASES[1:]] if precise else [])
            for name in overhead:
                make_records.set_cell(record, name, [100.0] * repetitions)
        return first, second

    def ratios(self, cells, repetitions=1, precise=False, step=1):
        """cells: name -> (raw figures of [1], of [2], [1]'s spread, [2]'s); each cell's
        figures in both and its ratio string."""
        first, second = self.pair(repetitions, precise, step)
        for name, (values_first, values_second, *spreads) in cells.items():
            spreads = spreads or [None, None]
            make_records.set_cell(first, name, values_first, spreads[0])
            make_records.set_cell(second, name, values_second, spreads[1])
        rows, header = self.csv_rows(self.write(first), self.write(second))
        return {name: (rows[name][header[4]], rows[name][header[7]], rows[name][header[10]]
                       or rows[name][header[11]]) for name in cells}

    def test_the_resolution_rule(self):
        found = self.ratios({
            "InstrVq/HighAnsi": ([200.0], [300.0]),      # 100 against 200
            "InstrVq/Short": ([110.0], [110.9]),         # 0.9 apart: within a tick
            "InstrVq/Medium": ([110.0], [111.5]),        # 10 against 11.5: beyond 3% and a tick
            "finstr2/Medium": ([1100.0], [1125.0]),      # 2.5%: within 3%
            "finstr2/HighAnsi": ([1100.0], [1140.0]),    # 4%
            "OVH/Medium": ([100.0], [130.0]),            # no ratio to zero
        })
        self.assertEqual(found, {
            "InstrVq/HighAnsi": ("100.0", "200.0", "2.0000"),
            "InstrVq/Short": ("10.0", "10.9", "~"),
            "InstrVq/Medium": ("10.0", "11.5", "1.1500"),
            "finstr2/Medium": ("1000.0", "1025.0", "~"),
            "finstr2/HighAnsi": ("1000.0", "1040.0", "1.0400"),
            "OVH/Medium": ("0.0", "30.0", "n/a"),
        })

    def test_the_floor(self):
        # A counter of 25-tick steps. A default run's minimum moves by whole steps: one step
        # apart is ~ however large a share of the figure it is. A precise figure is averaged
        # over a batch, so its floor stays a tick.
        cells = {
            "InstrVq/HighAnsi": ([350.0], [375.0], 0.0, 0.0),   # 250 against 275: one step, 10%
            "InstrVq/Medium": ([350.0], [400.0], 0.0, 0.0),     # two steps
            "InstrVq/Short": ([110.0], [110.9], 0.0, 0.0),      # 10 against 10.9: 9%
            "InstrVq/MisMatch_b": ([110.0], [111.5], 0.0, 0.0),  # 1.5 ticks, 15%
        }
        expected = {
            "default": {"InstrVq/HighAnsi": "~", "InstrVq/Medium": "1.2000",
                        "InstrVq/Short": "~", "InstrVq/MisMatch_b": "~"},
            "precise": {"InstrVq/HighAnsi": "1.1000", "InstrVq/Medium": "1.2000",
                        "InstrVq/Short": "~", "InstrVq/MisMatch_b": "1.1500"},
        }
        for kind, ratios in expected.items():
            with self.subTest(kind):
                found = self.ratios(cells, precise=kind == "precise", step=25)
                self.assertEqual({name: found[name][2] for name in cells}, ratios)

    def test_one_step_in_nanoseconds(self):
        # Two default runs of one build on a 10.2 ns counter step (25 ticks at 2.445 GHz),
        # compared in nanoseconds: one step apart is within the floor, two are not. In
        # nanoseconds 175 and 200 ticks lie a float's rounding more than a step apart.
        first, second = self.linux_pair()
        self.assertIsNone(first["context"]["cycles"])
        for record in (first, second):
            make_records.set_cell(record, "OVH/Short", [75.0])
        make_records.set_cell(first, "InstrVq/HighAnsi", [250.0])
        make_records.set_cell(second, "InstrVq/HighAnsi", [275.0])
        make_records.set_cell(first, "InstrVq/Medium", [250.0])
        make_records.set_cell(second, "InstrVq/Medium", [300.0])
        rows, header = self.csv_rows(self.write(first), self.write(second))
        self.assertTrue(header[4].endswith("(ns)"), header[4])
        self.assertEqual([(rows[name][header[4]], rows[name][header[10]] or
                           rows[name][header[11]]) for name in ("InstrVq/HighAnsi",
                                                                "InstrVq/Medium")],
                         [("71.5746", "~"), ("71.5746", "1.2857")])

    def test_spread_decides(self):
        found = self.ratios({
            # 100 against 110, settling spreads 4 and 12: the larger hides the difference
            "InstrVq/HighAnsi": ([200.0], [210.0], 4.0, 12.0),
            "InstrVq/Short": ([200.0], [210.0], 4.0, 5.0),
        }, precise=True)
        self.assertEqual([found[name][2] for name in ("InstrVq/HighAnsi", "InstrVq/Short")],
                         ["~", "1.1000"])
        # A default run's rounds: their range is its spread.
        found = self.ratios({"InstrVq/HighAnsi": ([200.0, 215.0, 202.0], [212.0, 212.0, 212.0]),
                             "InstrVq/Short": ([200.0, 200.0, 201.0], [212.0, 212.0, 212.0])},
                            repetitions=3)
        self.assertEqual([found[name][2] for name in ("InstrVq/HighAnsi", "InstrVq/Short")],
                         ["~", "1.1200"])

    def test_the_tables_net_rule(self):
        # min(raw) less min(overhead raw): (140 - 90) and (130 - 80), not the least of each
        # round's difference (40 and 35).
        first, second = self.pair(repetitions=2)
        make_records.set_cell(first, "OVH/Short", [100.0, 90.0])
        make_records.set_cell(first, "InstrVq/HighAnsi", [140.0, 150.0])
        make_records.set_cell(second, "OVH/Short", [80.0, 95.0])
        make_records.set_cell(second, "InstrVq/HighAnsi", [130.0, 130.0])
        # A precise run takes off the overhead row's figure on the same case.
        precise_first, precise_second = self.pair(precise=True)
        make_records.set_cell(precise_first, "OVH/Medium", [104.0])
        make_records.set_cell(precise_first, "InstrVq/Medium", [150.0])
        make_records.set_cell(precise_second, "OVH/Medium", [97.0])
        make_records.set_cell(precise_second, "InstrVq/Medium", [150.0])
        rows, header = self.csv_rows(self.write(first), self.write(second))
        self.assertEqual([rows["InstrVq/HighAnsi"][header[k]] for k in (4, 7)], ["50.0", "50.0"])
        rows, header = self.csv_rows(self.write(precise_first), self.write(precise_second))
        self.assertEqual([rows[name][header[k]] for name in ("InstrVq/Medium", "OVH/Medium")
                          for k in (4, 7)], ["46.0", "53.0", "4.0", "-3.0"])

    def test_a_stopped_cell_shows_its_marker(self):
        first, second = self.linux_pair()
        make_records.stop_cell(second, next(index for index, entry in
                                            enumerate(second["benchmarks"])
                                            if entry["name"] == "finstr6/File"), "hang")
        rows, header = self.csv_rows(self.write(first), self.write(second))
        self.assertEqual([rows["finstr6/File"][header[k]] for k in (7, 8, 10, 11)],
                         ["", "hang", "", ""])
        self.assertNotEqual(rows["finstr6/Short"][header[10]] + rows["finstr6/Short"][header[11]],
                            "")
        self.assertIn("hang", self.compare_ok(self.write(first), self.write(second)))

    def test_text_form_shows_ratio_and_similar(self):
        first, second = self.pair()
        make_records.set_cell(first, "InstrVq/HighAnsi", [200.0])
        make_records.set_cell(second, "InstrVq/HighAnsi", [250.0])
        make_records.set_cell(first, "InstrVq/Short", [200.0])
        make_records.set_cell(second, "InstrVq/Short", [201.0])
        lines = self.compare_ok(self.write(first), self.write(second)).splitlines()
        line = {text.split()[0]: text.split()[1:] for text in lines
                if text.split() and "/" in text.split()[0]}
        self.assertEqual(line["InstrVq/HighAnsi"], ["100", "150", "1.50x"])
        self.assertEqual(line["InstrVq/Short"], ["100", "101", "~"])


class Settling(Records):
    """A single run's figure that did not settle carries ~ and is never called a difference; as
    in the program's table, the figure is the smallest of the repetitions in which it settled."""

    APART = [200.0 + k for k in range(9)]
    FAR = [290.0 + k for k in range(9)]  # net 190: 1.9 times as long, a ratio if settled
    ALL = [True] * 9
    NONE = [False] * 9
    MINIMUM_SETTLED = [True] + [False] * 8  # the repetition of 190 settled
    MINIMUM_UNSETTLED = [False] + [True] * 8  # the fastest did not: the next one is the figure

    def precise_pair(self, cells):
        """Two precise records of 9 repetitions, in ticks, the overhead 100 on every case;
        cells: name -> (settled flags of the first, of the second), each cell APART in the first
        and FAR in the second."""
        first, second = (make_records.in_ticks(record)
                         for record in self.linux_pair(repetitions=9, precise=True))
        for record in (first, second):
            for case in CASES:
                make_records.set_cell(record, f"OVH/{case}", [100.0] * 9)
        for name, (flags_first, flags_second) in cells.items():
            for record, values, flags in ((first, self.APART, flags_first),
                                          (second, self.FAR, flags_second)):
                make_records.set_cell(record, name, values)
                make_records.set_settled(record, name, flags)
        return first, second

    def test_unsettled_is_not_a_difference(self):
        cases = {
            # name: settled flags of [1] and [2]; [1]'s figure, [2]'s, ratio
            "InstrVq/HighAnsi": ((self.ALL, self.ALL), ("100", "190", "1.9000")),
            "InstrVq/Short": ((self.ALL, self.NONE), ("100", "190~", "unsettled")),
            "InstrVq/Medium": ((self.NONE, self.ALL), ("100~", "190", "unsettled")),
            "InstrVq/File": ((self.ALL, self.MINIMUM_SETTLED), ("100", "190", "1.9000")),
            "InstrVq/MisMatch_b": ((self.ALL, self.MINIMUM_UNSETTLED), ("100", "191", "1.9100")),
            # a wrong answer's mark comes first
            "BMRoxDB/Short": ((self.ALL, self.NONE), ("100e", "190e~", "unsettled")),
        }
        first, second = self.precise_pair({name: flags for name, (flags, _) in cases.items()})
        text = self.compare_ok(self.write(first), self.write(second))
        line = {words[0]: words[1:] for words in map(str.split, text.splitlines())
                if words and "/" in words[0]}
        rows, header = self.csv_rows(self.write(first), self.write(second))
        for name, (_, expected) in cases.items():
            with self.subTest(name):
                self.assertEqual(tuple(line[name]), (expected[0], expected[1],
                                                     expected[2].replace("1.9000", "1.90x")
                                                     .replace("1.9100", "1.91x")))
                marks = rows[name][header[8]]
                self.assertEqual(marks.endswith("~"), expected[1].endswith("~"))
        self.assertIn('~ after a figure: it did not settle', flat(text))
        self.assertIn('"unsettled" stands in place of the ratio', flat(text))
        markdown = self.compare_ok("--markdown", self.write(first), self.write(second))
        self.assertIn("| `InstrVq/Short` | 100 | 190~ | unsettled |", markdown)

    def test_records_without_settling_read_as_before(self):
        # Every cell settled reads as a record that says nothing of settling, as default runs
        # do.
        records = self.precise_pair({"InstrVq/HighAnsi": (self.ALL, self.ALL)})
        forms = ((), ("--markdown",), ("--csv",))
        paths = [self.write(record, name) for record, name in zip(records, ("a.json", "b.json"))]
        settled = [self.compare_ok(*form, *paths) for form in forms]
        for record, path in zip(records, paths):
            for entry in record["benchmarks"]:
                for key in ("settled", "settled_rounds"):
                    del entry[key]
            self.write(record, os.path.basename(path))
        for form, output in zip(forms, settled):
            with self.subTest(form=form):
                self.assertEqual(self.compare_ok(*form, *paths), output)
        self.assertNotIn("settle", settled[0])


class Placements(Records):
    """A cell whose placements disagree in any run of a column has # after its figure there, and
    one note says what it means; records that say nothing of placements read as before."""

    def test_disagreeing_placements_are_marked(self):
        first, second = self.linux_pair(repetitions=2, precise=True)
        make_records.set_settled(second, "InstrVq/File", [False, False])
        # An earlier run of [2]'s machine and build, whose placements all agree.
        again = copy.deepcopy(second)
        make_records.set_placements(first, "InstrVq/Medium", [True, False])
        make_records.set_placements(second, "InstrVq/HighAnsi", [False, True])
        make_records.set_placements(second, "BMRoxDB/Short", [True, True])
        make_records.set_placements(second, "InstrVq/File", [False, True])
        paths = [self.write(record) for record in (first, again, second)]
        rows, header = self.csv_rows(*paths)
        self.assertIn("(2 runs)", header[7])
        marked = {name: (row[header[5]], row[header[8]]) for name, row in rows.items()
                  if "#" in row[header[5]] + row[header[8]]}
        self.assertEqual(marked, {"InstrVq/Medium": ("#", ""), "InstrVq/HighAnsi": ("", "#"),
                                  "BMRoxDB/Short": ("e", "e#"), "InstrVq/File": ("", "~#")})
        self.assertEqual(rows["InstrVq/File"][header[11]], "unsettled")
        text = self.compare_ok(*paths)
        line = {words[0]: words[1:] for words in map(str.split, text.splitlines())
                if words and "/" in words[0]}
        self.assertTrue(line["InstrVq/HighAnsi"][1].endswith("#"), line["InstrVq/HighAnsi"])
        self.assertEqual(line["BMRoxDB/Short"][1][-2:], "e#")
        self.assertEqual(flat(text).count("# after a figure: the cell's placements disagree"), 1)
        markdown = self.compare_ok("--markdown", *paths)
        self.assertIn(f"| `InstrVq/Medium` | {line['InstrVq/Medium'][0]} |", markdown)
        self.assertTrue(line["InstrVq/Medium"][0].endswith("#"))

    def test_records_without_placements_read_as_before(self):
        # A precise record of today, every placement and ruler in agreement, against one written
        # before placements and the rulers' settling were recorded: the same comparison.
        records = self.linux_pair(repetitions=2, precise=True)
        forms = ((), ("--markdown",), ("--csv",))
        paths = [self.write(record, name) for record, name in zip(records, ("a.json", "b.json"))]
        today = [self.compare_ok(*form, *paths) for form in forms]
        for record, path in zip(records, paths):
            for entry in record["benchmarks"]:
                for key in ("placement_ticks", "placements", "placements_disagree"):
                    del entry[key]
            make_records.set_ruler(record, fitted_rungs="absent", slope_settled="absent")
            self.write(record, os.path.basename(path))
        for form, output in zip(forms, today):
            with self.subTest(form=form):
                self.assertEqual(self.compare_ok(*form, *paths), output)
        self.assertNotIn("#", today[0])
        self.assertIn("in core cycles", today[0])


class Units(Records):
    def unit_of(self, records):
        _, header = self.csv_rows(*[self.write(record) for record in records])
        return header[4].rsplit("(", 1)[1].rstrip(")")

    def test_cycles_where_every_record_has_them(self):
        first, second = self.linux_pair(precise=True)
        self.assertEqual(self.unit_of([first, second]), "cycles")
        rows, header = self.csv_rows(self.write(first), self.write(second))
        raw = {entry["name"]: entry["raw_ticks"] for entry in first["benchmarks"]}
        slope = first["context"]["cycles"]["ticks_per_cycle"]
        self.assertAlmostEqual(float(rows["InstrVq/File"][header[4]]),
                               (raw["InstrVq/File"] - raw["OVH/File"]) / slope, places=3)

    def test_nanoseconds_when_one_record_lacks_cycles(self):
        precise, _ = self.linux_pair(precise=True)
        default, _ = self.linux_pair()
        self.assertEqual(self.unit_of([precise, default]), "ns")

    def test_ticks_when_a_rate_is_unknown(self):
        first, second = self.linux_pair()
        second["context"]["counter"]["ticks_per_second"] = None
        second["context"]["counter"]["step_ns"] = None
        self.assertEqual(self.unit_of([first, second]), "ticks")
        text = self.compare_ok(self.write(first), self.write(second))
        self.assertIn("a record does not know its counter's rate", flat(text))

    def test_one_tick_is_the_floor_in_any_unit(self):
        # Machine 0: 0.787 ticks per cycle, so a tick is 1.27 cycles; 1.2 cycles apart is
        # within it, 1.4 is not (of 20 cycles, where 3% is 0.6).
        first, second = self.linux_pair(precise=True)
        slope = first["context"]["cycles"]["ticks_per_cycle"]
        for record in (first, second):
            make_records.set_cell(record, "OVH/Short", [100.0])
            make_records.set_cell(record, "OVH/Medium", [100.0])
        make_records.set_cell(first, "OVH/MisMatch_b", [100.0])
        make_records.set_cell(second, "OVH/MisMatch_b", [100.0])
        for name, apart in (("InstrVq/Medium", 1.2), ("InstrVq/MisMatch_b", 1.4)):
            make_records.set_cell(first, name, [100.0 + 20 * slope], spread=0)
            make_records.set_cell(second, name, [100.0 + (20 + apart) * slope], spread=0)
        rows, header = self.csv_rows(self.write(first), self.write(second))
        self.assertEqual([rows[name][header[10]] or rows[name][header[11]]
                          for name in ("InstrVq/Medium", "InstrVq/MisMatch_b")], ["~", "1.0700"])
        self.assertEqual(rows["InstrVq/Medium"][header[11]], "~")


class Notes(Records):
    def test_another_corpus_is_not_compared(self):
        first, second = self.linux_pair()
        second["context"]["corpus"]["digest"] = make_records.digest("another corpus")
        text = self.compare_ok(self.write(first), self.write(second))
        line = {words[0]: words[1:] for words in map(str.split, text.splitlines())
                if words and "/" in words[0]}
        self.assertEqual([line[f"{row}/File"][-1] for row in make_records.ROWS],
                         ["n/a"] * len(make_records.ROWS))
        self.assertIn("File: [2] ran on another corpus than [1]", flat(text))
        same = self.compare_ok(*[self.write(record) for record in self.linux_pair()])
        self.assertNotIn("another corpus", same)


class Rulers(Records):
    """Figures in core cycles are compared only where every record's ruler is sound and they
    agree; else in nanoseconds (ticks where a rate is unknown), with one note naming the
    columns."""

    def compared(self, *records):
        """The unit of the comparison of the records, and its notes on rulers."""
        paths = [self.write(record) for record in records]
        _, header = self.csv_rows(*paths)
        text = flat(self.compare_ok(*paths))
        return header[4].rsplit("(", 1)[1].rstrip(")"), text.count("Ruler:"), text

    def test_which_rulers_agree(self):
        slope = make_records.MACHINES[0]["ticks_per_cycle"]
        cases = [
            # name, change of the second record's ruler, unit, the note's words about it
            ("1% apart", dict(ticks_per_cycle=slope * 1.01), "cycles", None),
            ("5% apart", dict(ticks_per_cycle=slope * 1.05), "ns",
             "the slopes lie more than 2% apart ([1] 0.7870, [2] 0.8264 ticks per core cycle)."),
            ("a rung missed", dict(residual=0.8), "ns",
             "[2]'s line misses a rung by 0.80 cycles, more than 0.5."),
            ("slope not settled", dict(slope_settled=False), "ns", "[2]'s slope did not settle."),
            ("three rungs", dict(fitted_rungs=3), "ns", "[2]'s line fits 3 rungs, fewer than 4."),
            ("four rungs, settled", dict(fitted_rungs=4, slope_settled=True), "cycles", None),
            # Written before the repetitions said it: the slope and the residual alone decide.
            ("older record", dict(fitted_rungs="absent", slope_settled="absent"), "cycles", None),
            ("older record 5% apart", dict(ticks_per_cycle=slope * 1.05, fitted_rungs="absent",
                                           slope_settled="absent"), "ns",
             "the slopes lie more than 2% apart ([1] 0.7870, [2] 0.8264 ticks per core cycle)."),
        ]
        for name, change, unit, words in cases:
            with self.subTest(name):
                first, second = self.linux_pair(precise=True)
                found, notes, text = self.compared(first, make_records.set_ruler(second,
                                                                                 **change))
                self.assertEqual((found, notes), (unit, 0 if words is None else 1), text[-700:])
                if words is not None:
                    self.assertIn(f"Ruler: not in core cycles, since {words}", text)
                    self.assertIn("the figures are compared in nanoseconds.", text)
                    self.assertIn("core cycles only where every record has them and their "
                                  "rulers agree", text)

    def test_every_fault_in_one_note(self):
        # Where a rate is unknown too, ticks; the note names every fault of every column.
        first, second = self.linux_pair(precise=True)
        make_records.set_ruler(second, ticks_per_cycle=0.6, slope_settled=False,
                               fitted_rungs=2)
        make_records.set_ruler(first, residual=0.9)
        second["context"]["counter"]["ticks_per_second"] = None
        unit, notes, text = self.compared(first, second)
        self.assertEqual((unit, notes), ("ticks", 1))
        self.assertIn("Ruler: not in core cycles, since the slopes lie more than 2% apart ([1] "
                      "0.7870, [2] 0.6000 ticks per core cycle); [1]'s line misses a rung by "
                      "0.90 cycles, more than 0.5; [2]'s slope did not settle; [2]'s line fits "
                      "2 rungs, fewer than 4. A figure in cycles is only as good as the ruler "
                      "it was divided by, so the figures are compared in time-stamp ticks.",
                      text)

    def test_one_ruler_off_in_a_column_of_runs(self):
        # The same figures in ticks, one run's ruler reading 0.51 ticks per cycle against 0.66:
        # in cycles its figures would be 1.29 times as high. Compared in nanoseconds, no cell
        # differs.
        base = make_records.set_ruler(self.linux_pair(precise=True)[0], ticks_per_cycle=0.66)
        runs = [copy.deepcopy(base) for _ in range(2)]
        for run in runs:
            run["context"]["machine_id"] = make_records.digest("another guest")
        make_records.set_ruler(runs[1], ticks_per_cycle=0.51)
        paths = [self.write(record) for record in [base] + runs]
        rows, header = self.csv_rows(*paths)
        self.assertTrue(header[4].endswith("(ns)") and header[7].endswith("(ns)"), header)
        self.assertIn("(2 runs)", header[7])
        self.assertEqual({row[header[11]] for row in rows.values()}, {"~"})
        text = flat(self.compare_ok(*paths))
        self.assertEqual(text.count("Ruler:"), 1)
        self.assertIn("since the slopes lie more than 2% apart ([1] 0.6600, [2] 0.5100 to 0.6600 "
                      "ticks per core cycle). A figure", text)
        # Both runs' rulers at 0.66: in cycles, and the same figures.
        make_records.set_ruler(runs[1], ticks_per_cycle=0.66)
        unit, notes, _ = self.compared(base, *runs)
        self.assertEqual((unit, notes), ("cycles", 0))


class Runs(Records):
    """Records of one machine, build and corpus are one column's runs; the U test compares runs,
    never the repetitions of one."""

    def runs(self, machine, count, figures, repetitions=1):
        """count records of one machine id, in ticks, InstrVq/HighAnsi at figures[k] + 100."""
        records = []
        for k in range(count):
            record = make_records.in_ticks(make_records.make_record(
                len(self.made), repetitions=repetitions, machine=make_records.MACHINES[0],
                target="linux-x86_64"))
            self.made.append(record)
            record["context"]["machine_id"] = make_records.digest("machine", machine)
            make_records.set_cell(record, "OVH/Short", [100.0] * repetitions)
            make_records.set_cell(record, "InstrVq/HighAnsi",
                                  [100.0 + figures[k]] * repetitions)
            records.append(self.write(record))
        return records

    def setUp(self):
        super().setUp()
        self.made = []

    def test_runs_of_one_machine_are_one_column(self):
        paths = self.runs("a", 4, [100, 104, 101, 103]) + self.runs("b", 4, [150, 160, 155, 151])
        rows, header = self.csv_rows(*paths)
        self.assertEqual(header[4].count("(4 runs)"), 1)
        cell = rows["InstrVq/HighAnsi"]
        self.assertEqual([cell[header[k]] for k in (4, 6, 7, 9, 10, 13)],
                         ["100.0", "4", "150.0", "4", "1.5000", "differs"])
        # U = 0 of 16: as scipy's mannwhitneyu (asymptotic, two-sided) gives it
        self.assertEqual(cell[header[12]], "0.0303828")
        # --separate: a column per record, and no U test between single runs.
        rows, header = self.csv_rows("--separate", *paths)
        self.assertEqual(len(header), 4 + 3 + 5 * 7)
        self.assertNotIn("U p-value", " ".join(header))

    def test_statistic_and_baseline(self):
        paths = self.runs("a", 4, [100, 110, 200, 105]) + self.runs("b", 4, [300, 300, 300, 300])
        for arguments, expected in ((("--statistic", "min"), ("100.0", "300.0", "3.0000")),
                                    (("--statistic", "median"), ("107.5", "300.0", "2.7907")),
                                    (("--baseline", "5"), ("100.0", "300.0", "0.3333"))):
            with self.subTest(arguments):
                rows, header = self.csv_rows(*arguments, *paths)
                cell = rows["InstrVq/HighAnsi"]
                second = next(h for h in header if h.startswith("[2]") and h.endswith("(ticks)"))
                ratio = next(h for h in header if h.endswith(" ratio"))
                self.assertEqual((cell[header[4]], cell[second], cell[ratio]), expected)

    def test_no_verdict_from_the_rounds_of_one_run_or_below_three_runs(self):
        for paths in (self.runs("a", 1, [100], repetitions=9) +
                      self.runs("b", 1, [150], repetitions=9),
                      self.runs("c", 3, [100, 101, 102]) + self.runs("d", 4, [150, 151, 152, 153])):
            rows, header = self.csv_rows(*paths)
            self.assertNotIn("U p-value", " ".join(header))
            self.assertEqual(rows["InstrVq/HighAnsi"][header[-2]], "1.5000")

    def test_within_the_resolution_no_verdict(self):
        # Well apart by the U test, but 2% apart: ~, and no verdict beside it.
        paths = self.runs("a", 4, [100, 100, 100, 100]) + self.runs("b", 4, [102, 102, 102, 102])
        rows, header = self.csv_rows(*paths)
        cell = rows["InstrVq/HighAnsi"]
        self.assertEqual([cell[header[k]] for k in (11, 12, 13)], ["~", "", ""])
        text = self.compare_ok(*paths)
        self.assertNotIn("differs", next(line for line in text.splitlines()
                                         if line.startswith("InstrVq/HighAnsi")))


class ByFolder(Records):
    """--by-folder: runs of one machine and build in two folders are two columns, each headed by
    its folder; a folder named two ways is one."""

    def folder_runs(self, folder, figures):
        """A run per figure in folder, one machine and build, InstrVq/HighAnsi at figure + 100
        ticks."""
        os.makedirs(os.path.join(self.scratch, folder), exist_ok=True)
        paths = []
        for figure in figures:
            record = make_records.in_ticks(make_records.make_record(
                0, machine=make_records.MACHINES[0], target="linux-x86_64"))
            make_records.set_cell(record, "OVH/Short", [100.0])
            make_records.set_cell(record, "InstrVq/HighAnsi", [100.0 + figure])
            paths.append(self.write(record, os.path.join(folder, f"run{len(paths)}.json")))
        return paths

    def test_two_folders_two_columns(self):
        first = self.folder_runs("a", [100, 104])
        second = self.folder_runs("b", [150, 152])
        # The same folder named another way: one column still.
        first.append(os.path.join(self.scratch, ".", "a", "run1.json"))
        rows, header = self.csv_rows(*first, *second)
        self.assertEqual(len(header), 4 + 3, "one column of every run")
        self.assertIn("(5 runs)", header[4])
        rows, header = self.csv_rows("--by-folder", *first, *second)
        self.assertEqual(len(header), 4 + 3 + 5)
        self.assertTrue(header[4].endswith("(3 runs), " + os.path.join(self.scratch, "a", "") +
                                           " (ticks)"), header[4])
        self.assertTrue(header[7].endswith("(2 runs), " + os.path.join(self.scratch, "b", "") +
                                           " (ticks)"), header[7])
        cell = rows["InstrVq/HighAnsi"]
        self.assertEqual([cell[header[k]] for k in (4, 6, 7, 9, 10)],
                         ["100.0", "3", "150.0", "2", "1.5000"])
        text = self.compare_ok("--by-folder", *first, *second)
        lines = text.splitlines()
        self.assertEqual(lines[4].split(), ["cell"] + [os.path.join(self.scratch, folder, "")
                                                       for folder in ("a", "b")])
        self.assertIn("Runs of one machine, build, corpus and folder are one column, headed by "
                      "its folder (--by-folder)", flat(text))
        markdown = self.compare_ok("--markdown", "--by-folder", *first, *second)
        self.assertIn(f"(3 runs), {os.path.join(self.scratch, 'a', '')} |", markdown)

    def test_not_with_separate(self):
        paths = self.folder_runs("a", [100]) + self.folder_runs("b", [150])
        finished = self.run_tool("--by-folder", "--separate", *paths)
        self.assertEqual((finished.returncode, finished.stdout), (2, ""))
        lines = finished.stderr.splitlines()
        self.assertTrue(lines[0].startswith("usage: searchbench-compare"), lines)
        self.assertEqual([line for line in lines if "error" in line],
                         ["searchbench-compare: error: argument --separate: not allowed with "
                          "argument --by-folder"])


class DifferentCode(Records):
    def test_rows_of_changed_code_are_marked(self):
        first = make_records.make_record(0, target="linux-x86_64")
        changed = make_records.make_record(3, target="linux-x86_64", variant_rows=("finstr3",))
        unknown = make_records.make_record(6, target="linux-x86_64")
        for candidate in unknown["context"]["candidates"]:
            candidate["digest"] = None  # unknown digests say nothing
        paths = [self.write(record) for record in (first, changed, unknown)]
        text = self.compare_ok(*paths)
        marked = [cell for cell in table_cells(text) if cell.endswith(" !")]
        self.assertEqual(marked, [f"finstr3/{case} !" for case in CASES])
        self.assertIn("! different code: the machine code of finstr3 in [2] differs from [1]'s, "
                      "so those figures time different code.", flat(text))
        rows, _ = self.csv_rows(*paths)
        self.assertEqual([cell for cell, row in rows.items() if row["different_code"] == "yes"],
                         [f"finstr3/{case}" for case in CASES])
        markdown = self.compare_ok("--markdown", *paths)
        self.assertIn("| `finstr3/HighAnsi` ! |", markdown)
        self.assertIn("| `finstr2/HighAnsi` |", markdown)

    def test_same_code_no_mark(self):
        first, second = self.linux_pair()
        text = self.compare_ok(self.write(first), self.write(second))
        self.assertEqual(table_cells(text), ALL_CELLS)
        self.assertNotIn("different code", text)


class MannWhitney(unittest.TestCase):
    """Hand-worked cases; the p-values agree with scipy.stats.mannwhitneyu (two-sided, as
    compare.py calls it) to the digits given."""

    def test_hand_computed(self):
        cases = [
            # 1..9 against 10..18: U = 0 and 81, mu 40.5, sigma sqrt(81 * 19 / 12) = 11.325,
            # z = (81 - 40.5 - 0.5) / 11.325 = 3.532
            ("apart", list(range(1, 10)), list(range(10, 19)), 0.0, 0.00041229480206),
            # odd against even: R1 = 81, U1 = 36, U = 45, z = 4 / 11.325 = 0.353
            ("interleaved", list(range(1, 18, 2)), list(range(2, 19, 2)), 36.0, 0.72393203961),
            # tied groups 5x3, 6x6, 7x6, 8x3 (mean ranks 2, 6.5, 12.5, 17): R1 = 63, U1 = 18,
            # tie term 468, sigma sqrt(6.75 * (19 - 468 / 306)) = 10.859, z = 22 / 10.859
            ("ties", [5, 5, 5, 6, 6, 6, 7, 7, 7], [6, 6, 6, 7, 7, 7, 8, 8, 8], 18.0,
             0.04277549895),
            # samples of 10 and 9 with two ties between them
            ("uneven", list(range(10, 20)), list(range(12, 29, 2)), 18.0, 0.03019507777),
            ("all equal", [3] * 9, [3] * 9, 40.5, 1.0),
        ]
        for name, first, second, u_first, p in cases:
            with self.subTest(name):
                u, p_found = utest.mann_whitney(first, second)
                self.assertEqual(u, u_first)
                self.assertAlmostEqual(p_found, p, places=10)
                # The test is two-sided: the order of the samples does not matter.
                self.assertAlmostEqual(utest.mann_whitney(second, first)[1], p, places=10)


class Forms(Records):
    def test_markdown(self):
        paths = [self.write(record) for record in make_records.one_machine()]
        lines = self.compare_ok("--markdown", *paths).splitlines()
        self.assertTrue(lines[0].startswith("| cell | [1] AMD EPYC 7763 64-Core Processor, "
                                            "linux-x86_64, 2026-12-01 08:30 |"))
        self.assertEqual(lines[1], "| --- | ---: | ---: | ---: | ---: | ---: |")
        body = lines[2:2 + len(ALL_CELLS)]
        self.assertEqual([line.split(" | ")[0] for line in body],
                         [f"| `{cell}` !" for cell in ALL_CELLS])
        self.assertTrue(all(line.count(" | ") == 5 and line.endswith(" |") for line in body))
        self.assertEqual(lines[2 + len(ALL_CELLS)], "")

    def test_csv(self):
        paths = [self.write(record) for record in make_records.one_machine()]
        rows = list(csv.reader(io.StringIO(self.compare_ok("--csv", *paths))))
        self.assertEqual(rows[0][:4], ["cell", "row", "case", "different_code"])
        # Per column its figure, marks and runs; after the first, the ratio and its mark.
        self.assertEqual(len(rows[0]), 4 + 3 + 5 + 5)
        self.assertEqual([row[0] for row in rows[1:]], ALL_CELLS)
        self.assertEqual(rows[1][1:3], ["OVH", "Short"])
        for row in rows[1:]:
            for figure in (row[4], row[7], row[12]):
                float(figure)  # numbers only: the marks stand apart
            for marks in (row[5], row[8], row[13]):
                self.assertIn(marks, ("", "e"))
            for ratio, mark in ((row[10], row[11]), (row[15], row[16])):
                self.assertTrue(ratio == "" and mark in ("~", "n/a") or
                                mark == "" and float(ratio) > 0, (ratio, mark))
        self.assertEqual(rows[1 + ALL_CELLS.index("BMRoxDB/Short")][5], "e")

    def test_help(self):
        text = self.compare_ok("--help")
        for option in ("--markdown", "--csv", "--plot DIR", "--statistic {median,min}",
                       "--baseline N", "--separate", "--by-folder", "FILE"):
            self.assertIn(option, text)
        for rule in ("'~' right after a figure: a precise figure that did not settle",
                     "the larger of the counter's step in a default run (1 tick in a precise "
                     "one), either cell's run-to-run spread and 3%",
                     "where both columns hold 4 runs or more",
                     "Core cycles where every record has them and their rulers agree (slopes at "
                     "most 2% apart"):
            self.assertIn(rule, " ".join(text.split()))

    def test_one_form_at_a_time(self):
        path = self.write(make_records.make_record(0))
        finished = self.run_tool("--csv", "--markdown", path)
        self.assertEqual(finished.returncode, 2)
        self.assertEqual(finished.stdout, "")


class Plots(Records):
    @unittest.skipUnless(shutil.which("gnuplot"), "gnuplot is not installed")
    def test_one_chart_per_case(self):
        paths = [self.write(record) for record in make_records.one_machine()]
        folder = os.path.join(self.scratch, "plots")
        finished = self.run_tool("--plot", folder, *paths)
        self.assertEqual(finished.returncode, 0, finished.stderr)
        self.assertEqual(table_cells(finished.stdout), [cell + " !" for cell in ALL_CELLS])
        self.assertEqual(sorted(os.listdir(folder)),
                         sorted(f"compare-{case}.svg" for case in CASES))
        for case in CASES:
            root = ElementTree.parse(os.path.join(folder, f"compare-{case}.svg")).getroot()
            self.assertEqual(root.tag, "{http://www.w3.org/2000/svg}svg")
            texts = " ".join("".join(node.itertext()) for node in root.iter()
                             if node.tag.endswith("text"))
            self.assertIn(f"{case}: minimum over the repetitions", texts)
            for legend in ("[1] AMD EPYC", "windows-i686 (Wine)", "windows-x64 (Wine)",
                           "InstrVqw !", "BMRoxDB !"):
                self.assertIn(legend, texts)

    def test_without_gnuplot(self):
        path = self.write(make_records.make_record(0))
        empty = os.path.join(self.scratch, "empty-path")
        os.mkdir(empty)
        finished = self.run_tool("--plot", os.path.join(self.scratch, "plots"), path,
                                 env=dict(os.environ, PATH=empty))
        self.assertEqual(finished.returncode, 1)
        self.assertEqual(finished.stdout, "")
        self.assertEqual(finished.stderr, "searchbench-compare: --plot needs gnuplot; install "
                                          "the Debian package gnuplot-nox (or gnuplot)\n")
        self.assertFalse(os.path.exists(os.path.join(self.scratch, "plots")))


class ManyRecords(Records):
    """Many files are read by a few processes: the same records in the same order, and a bad
    file among them still named alone."""

    def test_shared_reading_keeps_order(self):
        paths = make_records.write_records(self.scratch, 40, repetitions=2)
        self.assertEqual(reading.read_records(paths),
                         [reading.read_or_fault(path) for path in paths])

    def test_bad_file_among_many(self):
        paths = make_records.write_records(self.scratch, 40)
        with open(paths[25], encoding="utf-8") as source:
            text = source.read()
        with open(paths[25], "w", encoding="utf-8") as out:
            out.write(text[:1000])
        finished = self.run_tool(*paths)
        self.assertEqual(finished.returncode, 1)
        self.assertEqual(finished.stdout, "")
        self.assertEqual(len(finished.stderr.splitlines()), 1, finished.stderr)
        self.assertTrue(finished.stderr.startswith(f"searchbench-compare: {paths[25]}: "
                                                   f"truncated JSON"), finished.stderr)


class BadInput(Records):
    """Each bad file: one line naming it and the fault, a non-zero exit, nothing on stdout,
    also when good records come before it."""

    def bad_files(self):
        good = make_records.make_record(0)
        text = json.dumps(good, indent=1)
        google = {"context": {"date": "2026-12-22T08:00:00+00:00", "num_cpus": 15},
                  "benchmarks": [{"name": "BM_Find", "run_type": "iteration",
                                  "real_time": 1.0}]}
        version_one = copy.deepcopy(good)
        version_one["context"]["searchbench_format"] = 1
        no_brand = copy.deepcopy(good)
        del no_brand["context"]["processor"]["brand"]
        text_time = copy.deepcopy(good)
        text_time["benchmarks"][8]["raw_ticks"] = "fast"
        text_settled = make_records.make_record(0, precise=True)
        text_settled["benchmarks"][9]["settled"] = "yes"
        text_placements = make_records.make_record(0, precise=True)
        text_placements["benchmarks"][10]["placements_disagree"] = "yes"
        raw = {
            "truncated": text[:len(text) // 2],
            "cut in a string": text[:text.index("AuthenticAMD") + 4],
            "not json": "Type        Short   Medium\nOVH            78        0\n",
            "empty": "",
            "google benchmark": json.dumps(google),
            "other json": "[1, 2, 3]",
            "version one": json.dumps(version_one),
            "no brand": json.dumps(no_brand),
            "text time": json.dumps(text_time),
            "text settled": json.dumps(text_settled),
            "text placements": json.dumps(text_placements),
        }
        paths = {}
        for name, content in raw.items():
            paths[name] = os.path.join(self.scratch, name.replace(" ", "-") + ".json")
            with open(paths[name], "w", encoding="utf-8") as out:
                out.write(content)
        paths["missing"] = os.path.join(self.scratch, "missing.json")
        paths["folder"] = self.scratch
        return paths

    EXPECTED = {
        "truncated": "truncated JSON: it ends at line ",
        "cut in a string": "truncated JSON: it ends at line ",
        "not json": "not valid JSON: Expecting value at line 1 column 1",
        "empty": "empty file, not a searchbench record",
        "google benchmark": "not a searchbench record: a benchmark file without "
                            "context.searchbench_format",
        "other json": "not a searchbench record: no context object and benchmarks array",
        "version one": "record format 1 is unknown: this searchbench-compare reads format 2",
        "no brand": "context.processor.brand is missing",
        "text time": 'benchmarks[8] (InstrVdx/HighAnsi).raw_ticks is "fast", not a number',
        "text settled": 'benchmarks[9] (InstrVdx/MisMatch_b).settled is "yes", not true or '
                        'false',
        "text placements": 'benchmarks[10] (InstrVdx/MisMatch_x).placements_disagree is "yes", '
                           'not true or false',
        "missing": "no such file",
        "folder": "is a directory, not a record",
    }

    def test_each_bad_input(self):
        good = self.write(make_records.make_record(0), "good.json")
        paths = self.bad_files()
        for name, path in paths.items():
            with self.subTest(name):
                finished = self.run_tool(good, path, "--markdown")
                self.assertNotEqual(finished.returncode, 0)
                self.assertEqual(finished.stdout, "")
                lines = finished.stderr.splitlines()
                self.assertEqual(len(lines), 1, finished.stderr)
                self.assertTrue(lines[0].startswith(f"searchbench-compare: {path}: "), lines[0])
                self.assertIn(self.EXPECTED[name], lines[0])


if __name__ == "__main__":
    unittest.main()
