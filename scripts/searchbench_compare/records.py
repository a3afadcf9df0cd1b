"""Reading run records: the parts of a record the comparison uses, and for a file that is not a
record this tool reads, what is wrong with it in words. The record's format is
doc/record.schema.json; what is checked here of a record's fields is what the comparison needs,
and the tests hold it to the schema (tests/compare/test_schema.py)."""
import json
import multiprocessing
import os

from . import PROGRAM

FORMAT_VERSION = 2
MAX_READERS = 6  # processes reading records at once; the machine is shared
FILES_PER_READER = 16


class BadInput(Exception):
    """A file that is not a record this tool reads; the message names what is wrong."""



def read_json(path):
    try:
        with open(path, "rb") as source:
            data = source.read()
    except FileNotFoundError:
        raise BadInput("no such file")
    except IsADirectoryError:
        raise BadInput("is a directory, not a record")
    except OSError as error:
        raise BadInput(f"cannot be read: {error.strerror}")
    try:
        text = data.decode("utf-8")
    except UnicodeDecodeError:
        raise BadInput("not a text file, so not a searchbench record")
    try:
        return json.loads(text)
    except json.JSONDecodeError as error:
        if not text.strip():
            raise BadInput("empty file, not a searchbench record")
        # A string still open at the end or an error past the last character: the file was cut.
        rest = text[error.pos:].rstrip()
        # A cut inside a literal or a number ("nu", "40.") leaves only its start behind.
        cut_literal = rest and (any(word.startswith(rest) for word in ("null", "true", "false"))
                                or all(c in "0123456789.eE+-" for c in rest))
        if error.msg.startswith("Unterminated string") or error.pos >= len(text.rstrip()) or \
                cut_literal:
            raise BadInput(f"truncated JSON: it ends at line {error.lineno} column "
                           f"{error.colno} before the record is complete")
        raise BadInput(f"not valid JSON: {error.msg} at line {error.lineno} column {error.colno}")


def field(obj, key, kinds, where, nullable=False):
    """obj[key], which must be one of kinds (or None where nullable); else a BadInput naming
    where it sits."""
    if key not in obj:
        raise BadInput(f"{where}{key} is missing")
    value = obj[key]
    if value is None and nullable:
        return None
    # bool is an int to Python, never a number to us
    if isinstance(value, bool) and bool not in kinds or not isinstance(value, kinds):
        raise BadInput(f"{where}{key} is {json.dumps(value)[:40]}, not {kind_name(kinds)}")
    return value


def kind_name(kinds):
    names = {str: "a string", int: "a number", float: "a number", bool: "true or false",
             dict: "an object", list: "an array"}
    return " or ".join(dict.fromkeys(names[kind] for kind in kinds))


NUMBER = (int, float)


def optional(obj, key, kinds, where, nullable=False, default=None):
    """obj[key] as field reads it, or default where obj has no key: what the comparison can do
    without may be absent, but where present it is of its kind."""
    return field(obj, key, kinds, where, nullable) if key in obj else default


def positive(obj, key, where, nullable=False):
    """A number above zero (a counter step, a rate), as field reads it."""
    value = field(obj, key, NUMBER, where, nullable)
    if value is not None and value <= 0:
        raise BadInput(f"{where}{key} is {value}, not above zero")
    return value


def check_format(document):
    context = document.get("context") if isinstance(document, dict) else None
    if not isinstance(context, dict) or not isinstance(document.get("benchmarks"), list):
        raise BadInput("not a searchbench record: no context object and benchmarks array")
    if "searchbench_format" not in context:
        raise BadInput("not a searchbench record: a benchmark file without "
                       "context.searchbench_format")
    version = context["searchbench_format"]
    if version != FORMAT_VERSION or isinstance(version, bool):
        raise BadInput(f"record format {json.dumps(version)} is unknown: this "
                       f"{PROGRAM} reads format {FORMAT_VERSION}")
    return context


def read_record(path):
    return record_of(read_json(path), path)


def record_of(document, path):
    """The parts of one record (the JSON document of the file path) the comparison uses: its
    label, counter, measurement, candidate digests and cells (each with its repetitions in every
    unit the record knows). A BadInput where a part is missing or not of its kind."""
    context = check_format(document)
    processor = field(context, "processor", (dict,), "context.")
    counter = field(context, "counter", (dict,), "context.")
    cycles = field(context, "cycles", (dict,), "context.", nullable=True)
    measurement = field(context, "measurement", (dict,), "context.")
    record = {
        "path": path,
        "brand": field(processor, "brand", (str,), "context.processor.").strip(),
        "target": field(context, "target", (str,), "context."),
        "date": field(context, "date", (str,), "context."),
        "under_wine": optional(context, "under_wine", (bool,), "context.", default=False),
        "step_ticks": positive(counter, "step_ticks", "context.counter."),
        "ticks_per_second": positive(counter, "ticks_per_second", "context.counter.",
                                     nullable=True),
        "step_ns": positive(counter, "step_ns", "context.counter.", nullable=True),
        "ticks_per_cycle": None if cycles is None else positive(cycles, "ticks_per_cycle",
                                                                "context.cycles."),
        "method": field(measurement, "method", (str,), "context.measurement."),
        "largest_residual_cycles": None if cycles is None else
        optional(cycles, "largest_residual_cycles", NUMBER, "context.cycles."),
        "machine_id": optional(context, "machine_id", (str,), "context.", nullable=True),
        "slope_unsettled": False,
        "fewest_fitted_rungs": None,
        "commit": optional(context, "searchbench_commit", (str,), "context."),
        "corpus_digest": corpus_identity(context),
        "digests": {},
        "skipped": {},
        "cells": {},
    }
    for index, candidate in enumerate(field(context, "candidates", (list,), "context.")):
        where = f"context.candidates[{index}]."
        if not isinstance(candidate, dict):
            raise BadInput(f"{where[:-1]} is not an object")
        label = field(candidate, "label", (str,), where)
        record["digests"][label] = field(candidate, "digest", (str,), where, nullable=True)
    skipped_rows = field(context, "skipped", (list,), "context.") if "skipped" in context else []
    for index, skipped in enumerate(skipped_rows):
        where = f"context.skipped[{index}]."
        if not isinstance(skipped, dict):
            raise BadInput(f"{where[:-1]} is not an object")
        record["skipped"][field(skipped, "row", (str,), where)] = field(skipped, "reason",
                                                                         (str,), where)
    read_rulers(context, record)
    read_cells(document["benchmarks"], record)
    read_stopped(document.get("stopped", []), record)
    if not record["cells"]:
        raise BadInput("holds no cells (benchmarks and stopped are empty)")
    return record


def corpus_identity(context):
    """What the File case ran on: the corpus's digest, or the built-in text's name."""
    corpus = optional(context, "corpus", (dict,), "context.")
    if corpus is None:
        return None
    where = "context.corpus."
    builtin = optional(corpus, "builtin", (bool,), where, default=False)
    digest = optional(corpus, "digest", (str,), where, nullable=True)
    return "built-in" if builtin else digest


def read_rulers(context, record):
    """What a precise run's repetitions say of their own rulers: whether any slope did not
    settle, and the fewest rungs any of them fitted. A record written before they said it has
    neither, and a default run has no ruler."""
    settling = optional(context, "settling", (list,), "context.", default=[])
    for index, summary in enumerate(settling):
        where = f"context.settling[{index}]."
        if not isinstance(summary, dict):
            raise BadInput(f"{where[:-1]} is not an object")
        ruler = field(summary, "ruler", (dict,), where)
        where += "ruler."
        if not optional(ruler, "slope_settled", (bool,), where, default=True):
            record["slope_unsettled"] = True
        rungs = optional(ruler, "fitted_rungs", NUMBER, where)
        if rungs is not None and (record["fewest_fitted_rungs"] is None or
                                  rungs < record["fewest_fitted_rungs"]):
            record["fewest_fitted_rungs"] = rungs


def new_cell(row, case):
    return {"row": row, "case": case, "raw": [], "settled": [], "spread": [], "wrong": False,
            "placements_disagree": False, "stop": None}


def read_stopped(stopped, record):
    """The cells a row's stop left without a figure: each shows the stop's marker."""
    if not isinstance(stopped, list):
        raise BadInput("stopped is not an array")
    for index, entry in enumerate(stopped):
        where = f"stopped[{index}]."
        if not isinstance(entry, dict):
            raise BadInput(f"{where[:-1]} is not an object")
        name = field(entry, "name", (str,), where)
        cell = record["cells"].get(name)
        if cell is None:
            cell = record["cells"][name] = new_cell(field(entry, "row", (str,), where),
                                                    field(entry, "case", (str,), where))
        cell["stop"] = field(entry, "stopped_by", (str,), where)


def read_cells(benchmarks, record):
    cells = record["cells"]
    for index, entry in enumerate(benchmarks):
        # The common case at speed (a thousand records are merged in seconds); any doubt goes
        # to the checked reading, which names the fault.
        try:
            # Aggregates (mean, median) of Google Benchmark's layout are not repetitions.
            if entry.get("run_type", "iteration") != "iteration":
                continue
            name = entry["name"]
            cell = cells.get(name)
            if cell is None:
                row, case = entry["row"], entry["case"]
                if type(row) is not str or type(case) is not str or type(name) is not str:
                    raise TypeError
                cell = cells[name] = new_cell(row, case)
            raw = entry["raw_ticks"]
            # Default runs say nothing of settling: their figures count.
            settled = entry.get("settled", True)
            spread = entry.get("settling_spread_ticks")
            wrong = entry.get("wrong", False)
            # Records written before placements were timed say nothing of them.
            placements = entry.get("placements_disagree", False)
            if type(raw) not in NUMBER or type(settled) is not bool or \
                    type(wrong) is not bool or type(placements) is not bool or \
                    type(spread) not in NUMBER and "settling_spread_ticks" in entry:
                raise TypeError
        except (AttributeError, KeyError, TypeError):
            cell, raw, settled, spread, wrong, placements = read_entry(index, entry, cells)
        cell["raw"].append(raw)
        cell["settled"].append(settled)
        if spread is not None:
            cell["spread"].append(spread)
        if wrong:
            cell["wrong"] = True
        if placements:
            cell["placements_disagree"] = True


def read_entry(index, entry, cells):
    """One cell's repetition read field by field: its cell (made at its first repetition), its
    figures, whether its answer was wrong and whether its placements disagree."""
    where = f"benchmarks[{index}]."
    if not isinstance(entry, dict):
        raise BadInput(f"{where[:-1]} is not an object")
    name = field(entry, "name", (str,), where)
    where = f"benchmarks[{index}] ({name})."
    cell = cells.get(name)
    if cell is None:
        cell = cells[name] = new_cell(field(entry, "row", (str,), where),
                                      field(entry, "case", (str,), where))
    settled = optional(entry, "settled", (bool,), where, default=True)
    spread = optional(entry, "settling_spread_ticks", NUMBER, where)
    wrong = optional(entry, "wrong", (bool,), where, default=False)
    placements = optional(entry, "placements_disagree", (bool,), where, default=False)
    return cell, field(entry, "raw_ticks", NUMBER, where), settled, spread, wrong, placements



def read_or_fault(path):
    """(record, None), or (None, what is wrong with the file)."""
    try:
        return read_record(path), None
    except BadInput as error:
        return None, str(error)


def read_records(paths):
    """Every file read, in the order given. Parsing JSON is most of the time a merge of many
    records takes, so many files are shared among a few processes."""
    processors = len(os.sched_getaffinity(0)) if hasattr(os, "sched_getaffinity") else \
        os.cpu_count() or 1
    workers = min(MAX_READERS, processors, len(paths) // FILES_PER_READER)
    if workers < 2:
        return [read_or_fault(path) for path in paths]
    with multiprocessing.Pool(workers) as pool:
        return pool.map(read_or_fault, paths, chunksize=FILES_PER_READER)
