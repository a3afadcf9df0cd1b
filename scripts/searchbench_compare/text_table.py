"""The text table: the columns of the model, each side's under a heading of its number and label
lines, the cell's name on the left; the notes below, wrapped."""
import textwrap

from . import columns as model
from .notes import notes

NOTE_WIDTH = 100  # the notes under the text table are wrapped to this


def render(comparison):
    table = model.table(comparison)
    # Blocks side by side: the cell's own column alone, each side's columns together.
    blocks = []
    for column in table.columns:
        if column.side is None or not blocks or blocks[-1][0] != column.side:
            blocks.append((column.side, []))
        blocks[-1][1].append(column)
    height = max(len(heading) for heading in table.side_headings)
    heads, bodies = [], []
    for side, members in blocks:
        shown = [[column.show(cell, model.Plain) for cell in table.cells] for column in members]
        if side is None:
            heading = [""] * (height - 1) + [members[0].heading]
        else:
            heading = [""] * (height - len(table.side_headings[side])) + \
                table.side_headings[side]
        widths = [max([1] + [len(value) for value in values]) for values in shown]
        rows = [" ".join(pad(values[index], width, column.align)
                         for values, width, column in zip(shown, widths, members))
                for index in range(len(table.cells))]
        width = max(len(line) for line in heading + rows)
        # A side's lines stand to the right of its block; the cell's name to the left.
        align = model.LEFT if side is None else model.RIGHT
        heads.append([pad(line, width, align) for line in heading])
        bodies.append([pad(row, width, align) for row in rows])
    out = ["  ".join(head[line] for head in heads).rstrip() for line in range(height)]
    out.append("  ".join("=" * len(head[0]) for head in heads))
    out.extend("  ".join(body[index] for body in bodies).rstrip()
               for index in range(len(table.cells)))
    out.append("")
    for note in notes(comparison):
        indent = " " * (len(note) - len(note.lstrip()) + 4)
        out.extend(textwrap.wrap(note, NOTE_WIDTH, subsequent_indent=indent,
                                 break_on_hyphens=False, break_long_words=False))
    return "\n".join(out) + "\n"


def pad(text, width, align):
    return text.ljust(width) if align == model.LEFT else text.rjust(width)
