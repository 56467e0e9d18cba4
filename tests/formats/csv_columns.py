"""The declared columns of the two programs' CSV files, read from their one declaration."""

import os

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
SPIRAL = os.path.join(ROOT, "generator", "spiral_csv_columns.txt")
FRAMES = os.path.join(ROOT, "host", "frames_csv_columns.txt")


def columns(path):
    """[(name, printf conversion, value)] in the file's order."""
    rows = []
    with open(path, encoding="utf-8") as file:
        for line in file:
            if line.strip() and not line.startswith("#"):
                name, form, value = line.split()
                rows.append((name, form, value))
    return rows


def header(path):
    """The header line, without its newline."""
    return ",".join(name for name, _, _ in columns(path))


def line_form(path):
    """One line's form for Python's % operator, newline included (it has no length modifiers)."""
    return ",".join(form.replace("%zu", "%d") for _, form, _ in columns(path)) + "\n"
