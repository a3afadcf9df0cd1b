"""Comma-separated values: each column of the model as its fields, numbers in fields of their own
so that a spreadsheet reads them as numbers, what marks them (e, ~, #, fault, n/a, a row's reason)
beside them. No notes."""
import csv
import io

from . import columns as model


def render(comparison):
    table = model.table(comparison)
    fields = [field for column in table.columns for field in column.fields]
    buffer = io.StringIO()
    writer = csv.writer(buffer, lineterminator="\n")
    writer.writerow(field.heading for field in fields)
    for cell in table.cells:
        writer.writerow(field.value(cell) for field in fields)
    return buffer.getvalue()
