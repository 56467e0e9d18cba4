"""The declared columns of the two programs' CSV files, read from their one declaration, and the
declared fields of the record velkor_host's frames CSV prints."""

import os
import re

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
SPIRAL = os.path.join(ROOT, "generator", "spiral_csv_columns.txt")
FRAMES = os.path.join(ROOT, "host", "frames_csv_columns.txt")
VERTEX = os.path.join(ROOT, "engine", "frame_vertex_fields.txt")


def columns(path):
    """[(name, printf conversion, value)] in the file's order."""
    rows = []
    with open(path, encoding="utf-8") as file:
        for line in file:
            if line.strip() and not line.startswith("#"):
                name, form, value = line.split()
                rows.append((name, form, value))
    return rows


def vertex_fields(path=VERTEX):
    """[(field, element count)] of the record's declaration, in the record's order."""
    fields = []
    with open(path, encoding="utf-8") as file:
        for line in file:
            if line.strip() and not line.startswith("#"):
                name, _, count = line.split(None, 3)[:3]
                fields.append((name, int(count)))
    return fields


def header(path):
    """The header line, without its newline."""
    return ",".join(name for name, _, _ in columns(path))


def line_form(path):
    """One line's form for Python's % operator, newline included (it has no length modifiers)."""
    return ",".join(form.replace("%zu", "%d") for _, form, _ in columns(path)) + "\n"


# A value for each conversion, for a line whose writer has none of its own for a column.
NEUTRAL = {"%d": 0, "%zu": 0, "%u": 0, "%c": "N", "%s": ""}


def line_of(path, values):
    """One line by the columns' names, newline included: values[name] for each column, and a
    neutral value for a column values does not name (a number's is 0)."""
    return line_form(path) % tuple(values[name] if name in values else NEUTRAL.get(form, 0)
                                   for name, form, _ in columns(path))


def record_elements(path):
    """[(record field, element index or None)] of the columns printed from the record v, in the
    columns' order."""
    return [field for field in (_record_field(value) for _, _, value in columns(path)) if field is not None]


def _record_field(value):
    """(field, element index or None) of a value printed from the record v, else None."""
    match = re.fullmatch(r"v\.([a-z_]+)(?:\[(\d+)\])?", value)
    if match is None:
        return None
    return match.group(1), None if match.group(2) is None else int(match.group(2))


def record_columns(path):
    """[(record field, [its columns, element by element])] of the columns printed from the record
    v, in the order the file first shows each field."""
    fields = {}
    for name, _, value in columns(path):
        field = _record_field(value)
        if field is not None:
            fields.setdefault(field[0], []).append(name)
    return list(fields.items())


def printed_values(path, given, record):
    """One line's values in the columns' order: a value named in the dict given is taken from
    there, v.field and v.field[k] from the record's attributes."""
    values = []
    for _, _, value in columns(path):
        field = _record_field(value)
        if field is None:
            values.append(given[value])
        else:
            got = getattr(record, field[0])
            values.append(got if field[1] is None else got[field[1]])
    return tuple(values)
