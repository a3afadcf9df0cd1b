"""The Markdown table: the columns of the model, a cell's name as code; the notes as a list."""
from . import columns as model
from .notes import notes

ALIGNMENT = {model.LEFT: "---", model.RIGHT: "---:"}


class Markup:
    @staticmethod
    def code(value):
        return f"`{value}`"

    @staticmethod
    def text(value):
        return value.replace("|", "\\|")


def render(comparison):
    table = model.table(comparison)
    out = [line(Markup.text(column.heading) for column in table.columns),
           line(ALIGNMENT[column.align] for column in table.columns)]
    out.extend(line(column.show(cell, Markup) for column in table.columns)
               for cell in table.cells)
    out.append("")
    # Notes as a list, the records nested under theirs.
    out.extend("  - " + note.strip() if note.startswith("  [") else "- " + note
               for note in notes(comparison))
    return "\n".join(out) + "\n"


def line(values):
    return "| " + " | ".join(values) + " |"
