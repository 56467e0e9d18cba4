"""What the workflow gathers from every genome: genomes.tsv and the HTML gallery."""

import html
import os

# The figures each picture of the gallery shows, as the table names them, with their labels.
GALLERY_FIGURES = [
    ("length", "length"),
    ("points_per_frame", "points/frame"),
    ("max_cells", "max cells"),
    ("core_radius", "core radius"),
    ("strand_separation", "strand separation"),
    ("geometries", "geometries"),
    ("melting_temp", "melting temp (°C)"),
    ("free_energy", "free energy (kcal/mol)"),
]


def gather_rows(row_files, output):
    """One table from the one-row tables of velkor_host --table: the header line once, then each
    file's row, in the order given."""
    header = None
    rows = []
    for path in row_files:
        with open(path, encoding="utf-8", newline="") as file:
            lines = file.read().splitlines(keepends=True)
        if len(lines) != 2 or (header is not None and lines[0] != header):
            raise ValueError("%s is not a header line and one row like the others" % path)
        header = lines[0]
        rows.append(lines[1])
    with open(output, "w", encoding="utf-8", newline="") as file:
        file.write((header or "") + "".join(rows))


def read_table(path):
    with open(path, encoding="utf-8", newline="") as file:
        lines = file.read().splitlines()
    columns = lines[0].split("\t")
    return [dict(zip(columns, line.split("\t"))) for line in lines[1:]]


def write_gallery(table, samples, pictures, output):
    """An HTML page with each genome's picture and its key figures, in the table's order."""
    rows = read_table(table)
    folder = os.path.dirname(os.path.abspath(output))
    cards = []
    for sample, picture, row in zip(samples, pictures, rows):
        source = html.escape(os.path.relpath(os.path.abspath(picture), folder))
        figures = "".join("<tr><th>%s</th><td>%s</td></tr>" % (html.escape(label), html.escape(row[column]))
                          for column, label in GALLERY_FIGURES)
        cards.append(
            '<figure id="%s"><a href="%s"><img src="%s" alt="spiral of %s" loading="lazy"></a>'
            "<figcaption><h2>%s</h2><p>%s</p><table>%s</table></figcaption></figure>"
            % (html.escape(sample), source, source, html.escape(sample), html.escape(sample),
               html.escape(row["name"]), figures))
    with open(output, "w", encoding="utf-8") as file:
        file.write(
            "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
            "<title>Genome gallery: %d genomes</title><style>"
            "body{font-family:sans-serif;margin:1em}main{display:flex;flex-wrap:wrap;gap:1em}"
            "figure{margin:0;width:420px;border:1px solid #ccc;padding:.5em}img{width:100%%}"
            "h2{font-size:1.1em;margin:.2em 0}p{margin:.2em 0;color:#555;font-size:.9em}"
            "th{text-align:left;font-weight:normal;color:#555;padding-right:1em}"
            "</style></head><body><h1>Genome gallery: %d genomes</h1><main>\n%s\n</main></body></html>\n"
            % (len(cards), len(cards), "\n".join(cards)))
