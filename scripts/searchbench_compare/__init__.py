"""Compares searchbench run records (`searchbench --json FILE`) in one table.

Every cell of every record given, one row per cell (ROW/CASE), one column per machine and build:
records of one machine (by its hashed identity), build and corpus (with --by-folder, also of one
folder) are that column's runs. A record's figure is the table's: its smallest raw figure less
the smallest of the overhead cell it is net of; a column's is the minimum (or median) of its
runs'. Core cycles where every record has them and every ruler is sound and agrees with the
others, else nanoseconds (time-stamp ticks when a record does not know its counter's rate), with
a note naming the rulers that are why. Each column but the baseline's shows its ratio to the
baseline; a difference within the resolution (the larger of the counter's step in a default run,
1 tick in a precise one, either cell's run-to-run spread and 3% of the larger figure) shows as
`~`.
Between columns of at least 4 runs each, a Mann-Whitney U test of the runs' figures gives a
verdict at p < 0.05; the repetitions of one run are not separate samples. A precise figure that
did not settle has `~` right after it; between columns of fewer than 4 runs, a pair with one has
no ratio, only "unsettled". A cell whose placements (its code and texts at other addresses)
disagree in a run of a column has `#` after its figure there.

The modules: records (reading and checking a record), utest (the Mann-Whitney U test),
comparison (the table as data), columns (the table's columns, which every form renders),
notes (the lines under the table), text_table, markdown_table and csv_table (the three forms),
plot (the SVG charts) and command (the command line). Standard library only, like Google
Benchmark's own tools.
"""

PROGRAM = "searchbench-compare"
