"""The command line: the options, the reading of every record, the form written and the exit
codes (0; 1 for a file that is not a record, a missing gnuplot or a failed plot; 2 for a usage
error, as argparse gives it; 141 where the reader of the output stopped early)."""
import argparse
import os
import shutil
import sys

from . import PROGRAM, csv_table, markdown_table, plot, text_table
from .columns import DIFFERENT_CODE_MARK, NO_RATIO, PLACEMENT_MARK, UNSETTLED_MARK
from .comparison import MIN_FITTED_RUNGS, MIN_REPLICATES, RESOLUTION_SHARE, \
    RULER_RESIDUAL_TOLERANCE, RULER_SLOPE_TOLERANCE, SIMILAR, UNSETTLED, UTEST_ALPHA, \
    STATISTICS, compare
from .records import read_records


def parse_arguments(argv):
    parser = argparse.ArgumentParser(
        prog=PROGRAM,
        description="Compares searchbench run records (searchbench --json FILE): one table of "
                    "every cell, a column per machine and build (its runs grouped), each set "
                    "against the baseline's as a ratio.",
        epilog=f"A figure is made as the program's table makes it: a run's smallest raw figure "
               f"less the smallest of the overhead cell it is net of; of several runs of one "
               f"column, their minimum or median (--statistic). Core cycles where every record "
               f"has them and their rulers agree (slopes at most "
               f"{RULER_SLOPE_TOLERANCE:.0%} apart, none missing a rung by more than "
               f"{RULER_RESIDUAL_TOLERANCE} cycles, none unsettled or fitted through fewer than "
               f"{MIN_FITTED_RUNGS} rungs), else nanoseconds, or ticks where a counter's rate is "
               f"unknown. '{SIMILAR}' in place of a ratio: the difference is "
               f"within the resolution, the larger of the counter's step in a default run "
               f"(1 tick in a precise one), either cell's run-to-run spread and "
               f"{RESOLUTION_SHARE:.0%}. Runs of one machine (its hashed identity), build "
               f"and corpus are one column; where both columns hold {MIN_REPLICATES} runs or more "
               f"and the difference exceeds the resolution, a Mann-Whitney U test of the runs "
               f"gives a verdict at p < {UTEST_ALPHA}; with --by-folder, runs in different "
               f"folders are different columns. '{DIFFERENT_CODE_MARK}': the candidate's "
               f"machine code differs between columns. '{UNSETTLED_MARK}' right after a figure: "
               f"a precise figure that did not settle; where either of two columns of fewer "
               f"than {MIN_REPLICATES} runs has one, '{UNSETTLED}' stands in place of the ratio, "
               f"never a difference. '{PLACEMENT_MARK}' after a figure: its placements (the "
               f"code and the texts at other addresses) disagree in a run of the column, so "
               f"the routine has more than one speed. "
               f"fault, hang, abi: the row stopped there. File cells of runs on different "
               f"corpora are not compared ({NO_RATIO}).")
    parser.add_argument("records", nargs="+", metavar="FILE", help="a run record (JSON)")
    form = parser.add_mutually_exclusive_group()
    form.add_argument("--markdown", action="store_true", help="a Markdown table")
    form.add_argument("--csv", action="store_true",
                      help="comma-separated values: numbers only in the figure, ratio and "
                           "p-value columns, the marks in columns of their own")
    parser.add_argument("--statistic", choices=sorted(STATISTICS), default="min",
                        help="a column's figure over its runs (default: min)")
    parser.add_argument("--baseline", type=int, default=1, metavar="N",
                        help="the other columns are set against the column of the N-th FILE "
                             "(default: 1)")
    grouping = parser.add_mutually_exclusive_group()
    grouping.add_argument("--separate", action="store_true",
                          help="every record a column of its own, runs of one machine and build "
                               "not grouped")
    grouping.add_argument("--by-folder", action="store_true",
                          help="a record's folder is part of its column, so that runs of one "
                               "build in two folders (a/*.json b/*.json) are two columns, each "
                               "headed by its folder")
    parser.add_argument("--plot", metavar="DIR",
                        help="also write SVG bar charts, one per case, into DIR (needs gnuplot)")
    args = parser.parse_args(argv)
    if not 1 <= args.baseline <= len(args.records):
        parser.error(f"--baseline {args.baseline}: there are {len(args.records)} records")
    return args


def main(argv):
    args = parse_arguments(argv)
    records = []
    for path, (record, fault) in zip(args.records, read_records(args.records)):
        if fault is not None:
            print(f"{PROGRAM}: {path}: {fault}", file=sys.stderr)
            return 1
        records.append(record)
    if args.plot is not None and shutil.which("gnuplot") is None:
        print(f"{PROGRAM}: --plot needs gnuplot; install the Debian package gnuplot-nox "
              f"(or gnuplot)", file=sys.stderr)
        return 1
    comparison = compare(records, args.statistic, args.baseline - 1, args.separate,
                         args.by_folder)
    form = markdown_table if args.markdown else csv_table if args.csv else text_table
    output = form.render(comparison)
    if args.plot is not None:
        try:
            written = plot.plot(comparison, args.plot)
        except RuntimeError as error:
            print(f"{PROGRAM}: {error}", file=sys.stderr)
            return 1
        print(f"{PROGRAM}: {len(written)} plots in {args.plot}", file=sys.stderr)
    try:
        sys.stdout.write(output)
        sys.stdout.flush()
    except BrokenPipeError:
        # The reader stopped early; say nothing, as a shell pipeline expects.
        os.dup2(os.open(os.devnull, os.O_WRONLY), sys.stdout.fileno())
        return 141
    return 0
