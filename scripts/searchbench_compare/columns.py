"""The table's columns, one model that every form renders: the cell's name, then for each side
(the records' column) its figure, its ratio to the baseline (all but the baseline's) and its U
test verdict (where it has one). A column says its heading, its alignment, how a reader sees its
value in a cell's row and how a spreadsheet takes that value (its fields: numbers apart from the
marks). The text table, the Markdown table and the CSV lay out these columns and no others."""
import dataclasses
import os
from typing import Callable, Optional

from .comparison import SIMILAR, UNSETTLED, UTEST_ALPHA

NO_RATIO = "n/a"
DIFFERENT_CODE_MARK = "!"
WRONG_MARK = "e"
UNSETTLED_MARK = "~"  # after a figure, as searchbench's own table shows it
PLACEMENT_MARK = "#"  # after a figure: its placements disagree
UNITS = {"cycles": "core cycles", "ns": "nanoseconds", "ticks": "time-stamp ticks"}
LEFT = "left"
RIGHT = "right"


@dataclasses.dataclass(frozen=True)
class Field:
    """One value of a column as a spreadsheet takes it."""
    heading: str
    value: Callable[[dict], str]  # of a cell of the comparison


@dataclasses.dataclass(frozen=True)
class Column:
    heading: str  # on one line, as a one-line header shows it
    align: str  # LEFT or RIGHT
    show: Callable[[dict, type], str]  # (cell, markup): the value as a reader sees it
    fields: tuple  # of Field: the same value for a spreadsheet
    side: Optional[int] = None  # the side it belongs to; None for the cell's own column


@dataclasses.dataclass(frozen=True)
class Table:
    columns: list
    cells: list  # the comparison's cells, a row each
    side_headings: list  # of each side: its number and label lines, for a heading of lines


class Plain:
    """Values as they stand. A form with markup of its own (Markdown) gives a class with the
    same two methods: code for a name, text for anything else."""

    @staticmethod
    def code(value):
        return value

    @staticmethod
    def text(value):
        return value


def table(comparison):
    """The columns of one comparison in their order, its cells and its sides' headings."""
    unit = comparison["unit"]
    columns = [cell_column()]
    headings = []
    for column, side in enumerate(comparison["sides"]):
        number = f"[{column + 1}]"
        lines = side_label_lines(side, comparison["folders"][column])
        name = f"{number} {', '.join(lines)}"
        columns.append(figure_column(column, name, unit))
        if column != comparison["base"]:
            columns.append(ratio_column(column, number, name))
        if comparison["utest"][column]:
            columns.append(verdict_column(column, number, name))
        headings.append([number] + lines)
    return Table(columns, comparison["cells"], headings)


def cell_column():
    def show(cell, markup):
        return markup.code(cell["name"]) + (" " + DIFFERENT_CODE_MARK if cell["different"] else "")

    return Column("cell", LEFT, show, (
        Field("cell", lambda cell: cell["name"]),
        Field("row", lambda cell: cell["name"].partition("/")[0]),
        Field("case", lambda cell: cell["name"].partition("/")[2]),
        Field("different_code", lambda cell: "yes" if cell["different"] else "no")))


def figure_column(column, name, unit):
    def entry(cell):
        return cell["entries"][column]

    def show(cell, markup):
        return markup.text(format_figure(entry(cell), unit))

    def number(cell):
        found = entry(cell)
        return format_number(found["figure"], unit, exact=True) if "figure" in found else ""

    return Column(name, RIGHT, show, (
        Field(f"{name} ({unit})", number),
        Field(f"{name} marks", lambda cell: figure_marks(entry(cell))),
        Field(f"{name} runs", lambda cell: str(len(entry(cell).get("replicates", []))))),
        side=column)


def ratio_column(column, number, name):
    def entry(cell):
        return cell["entries"][column]

    def show(cell, markup):
        return markup.text(format_ratio(entry(cell)))

    def numeric(cell):
        return isinstance(entry(cell).get("ratio"), float)

    return Column(f"{number} ratio", RIGHT, show, (
        Field(f"{name} ratio",
              lambda cell: format_ratio(entry(cell), exact=True) if numeric(cell) else ""),
        Field(f"{name} ratio mark",
              lambda cell: "" if numeric(cell) else format_ratio(entry(cell)))),
        side=column)


def verdict_column(column, number, name):
    def entry(cell):
        return cell["entries"][column]

    def show(cell, markup):
        return markup.text(format_verdict(entry(cell)))

    def p_value(cell):
        found = entry(cell)
        return f"{found['p']:.6g}" if "p" in found else ""

    return Column(f"{number} U test", LEFT, show, (
        Field(f"{name} U p-value", p_value),
        Field(f"{name} U verdict", lambda cell: format_verdict(entry(cell)).split(" ")[0])),
        side=column)


# ---------------------------------------------------------------------------------------------
# A side's label and an entry's value in words, for the columns, the notes and the plots


def label_lines(record):
    target = record["target"] + (" (Wine)" if record["under_wine"] else "")
    return [record["brand"], target, record["date"][:16].replace("T", " ")]


def label(record):
    return ", ".join(label_lines(record))


def side_label_lines(side, folder=None):
    """A side's label: its first record's, its count of runs, and where sides are told apart by
    folder, its folder."""
    lines = label_lines(side[0])
    if len(side) > 1:
        lines[2] += f" ({len(side)} runs)"
    if folder is not None:
        lines.append(os.path.join(folder, ""))
    return lines


def side_label(side, folder=None):
    return ", ".join(side_label_lines(side, folder))


def figure_marks(entry):
    """What marks an entry, apart from its figure: the reason it has none, or e, ~ and #."""
    if "missing" in entry:
        return entry["missing"]
    if "stop" in entry:
        return entry["stop"]
    return (WRONG_MARK if entry["wrong"] else "") + \
        ("" if entry["settled"] else UNSETTLED_MARK) + \
        (PLACEMENT_MARK if entry["placements_disagree"] else "")


def format_number(value, unit, exact=False):
    if exact:
        return repr(round(value, 4)) if isinstance(value, float) else str(value)
    if unit == "ticks" and float(value).is_integer():
        return str(int(value))
    if abs(value) >= 1000:
        return f"{value:.0f}"
    return f"{value:.1f}"


def format_figure(entry, unit):
    if "figure" not in entry:
        return figure_marks(entry)
    return format_number(entry["figure"], unit) + figure_marks(entry)


def format_ratio(entry, exact=False):
    if "ratio" not in entry:
        return ""
    ratio = entry["ratio"]
    if ratio in (SIMILAR, UNSETTLED):
        return ratio
    if ratio is None:
        return NO_RATIO
    return f"{ratio:.4f}" if exact else f"{ratio:.2f}x"


def format_verdict(entry):
    if "p" not in entry:
        return ""
    return ("differs" if entry["p"] < UTEST_ALPHA else "n.s.") + f" p={entry['p']:.4f}"
