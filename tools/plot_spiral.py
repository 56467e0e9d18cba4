#!/usr/bin/python3
"""Draw a helixgen spiral CSV, or a velkor_host frames CSV, as a PNG.

    plot_spiral.py CSV [-o OUT.png] [--title NAME] [--max-points N]

The file kind is told by its header line, whose column names say where each value is: the
columns may come in any order, and columns this script does not read are skipped.  A spiral CSV is drawn as both strands
in a 3D view and a top view, points coloured by geometry; a frames CSV the same
way with every vertex in its own HSV colour.  The image is always
FIG_WIDTH x FIG_HEIGHT inches at DPI dots per inch.

Runs under Debian's /usr/bin/python3 with python3-matplotlib.
"""

import argparse
import math
import os
import sys

import matplotlib

matplotlib.use("Agg")

import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402
from matplotlib.colors import hsv_to_rgb  # noqa: E402
from matplotlib.lines import Line2D  # noqa: E402

FIG_WIDTH, FIG_HEIGHT, DPI = 16.0, 8.0, 100  # 1600 x 800 pixels

# The columns each file kind is read by (a test holds them to the programs' declarations of their
# columns). A header holding all of one kind's columns, and not all of the other's, is that kind.
SPIRAL_COLUMNS = ("strand", "index", "x", "y", "z", "amplitude", "dimension", "base", "geometry")
FRAMES_COLUMNS = ("frame", "strand", "vertex", "x", "y", "z", "hue", "saturation", "value",
                  "dimension", "base", "tetramer")

GEOMETRY_NAMES = ("Point", "Line", "Triangle", "Tetrahedron",
                  "Pentachoron", "Hexacross", "Heptacube", "Octacube")
# One colour per geometry index; the viewer uses the same eight.
GEOMETRY_COLORS = ("#1f77b4", "#ff7f0e", "#2ca02c", "#d62728",
                   "#9467bd", "#8c564b", "#e377c2", "#17becf")

DEFAULT_MAX_POINTS = 200_000  # per strand; larger files are thinned evenly


class ParseError(Exception):
    pass


class Strand:
    """The kept points of one strand, as parallel lists."""

    def __init__(self):
        self.xyz = []      # (x, y, z)
        self.code = []     # geometry index (spiral) or dimension (frames)
        self.rgb = []      # frames only: (r, g, b) in 0..1
        self.total = 0     # points in the file, kept or not


class Data:
    def __init__(self, kind, names):
        self.kind = kind
        self.width = len(names)  # fields on every line
        # Where each column read is among a line's fields.
        self.at = {name: names.index(name)
                   for name in (SPIRAL_COLUMNS if kind == "spiral" else FRAMES_COLUMNS)}
        self.strands = (Strand(), Strand())
        self.stride = 1
        self.frames = set()


def _int(text, what, lo=None, hi=None):
    try:
        v = int(text)
    except ValueError:
        raise ParseError("%s is not an integer: %r" % (what, text)) from None
    if lo is not None and v < lo and hi is None:
        raise ParseError("%s %d is below %d" % (what, v, lo))
    if (lo is not None and v < lo) or (hi is not None and v > hi):
        raise ParseError("%s %d is outside %d..%d" % (what, v, lo, hi))
    return v


def _float(text, what):
    try:
        return float(text)
    except ValueError:
        raise ParseError("%s is not a number: %r" % (what, text)) from None


def _finite(text, what):
    """A number that can be drawn: nan, inf and values beyond a double (1e400) are refused."""
    v = _float(text, what)
    if not math.isfinite(v):
        raise ParseError("%s is not a finite number: %r" % (what, text))
    return v


def _fields(fields, data):
    if len(fields) != data.width:
        raise ParseError("expected %d fields, found %d" % (data.width, len(fields)))
    at = data.at
    return lambda name: fields[at[name]]


def _parse_spiral_line(fields, data):
    field = _fields(fields, data)
    strand = _int(field("strand"), "strand", 1, 2)
    index = _int(field("index"), "index", 0)
    s = data.strands[strand - 1]
    s.total += 1
    if index % data.stride:
        return
    x, y, z = (_finite(field(name), name) for name in ("x", "y", "z"))
    _float(field("amplitude"), "amplitude")
    g = _int(field("dimension"), "dimension", 0, 7)
    if len(field("base")) != 1:
        raise ParseError("base is not one letter: %r" % field("base"))
    if field("geometry") != GEOMETRY_NAMES[g]:
        raise ParseError("geometry %r does not match dimension %d (%s)"
                         % (field("geometry"), g, GEOMETRY_NAMES[g]))
    s.xyz.append((x, y, z))
    s.code.append(g)


def _parse_frames_line(fields, data):
    field = _fields(fields, data)
    frame = _int(field("frame"), "frame", 0)
    strand = _int(field("strand"), "strand", 1, 2)
    _int(field("vertex"), "vertex", 0)
    s = data.strands[strand - 1]
    s.total += 1
    data.frames.add(frame)
    if (s.total - 1) % data.stride:
        return
    x, y, z = (_finite(field(name), name) for name in ("x", "y", "z"))
    hue = _finite(field("hue"), "hue")
    sat = _finite(field("saturation"), "saturation")
    val = _finite(field("value"), "value")
    dim = _int(field("dimension"), "dimension", 1, 8)
    if len(field("base")) != 1:
        raise ParseError("base is not one letter: %r" % field("base"))
    _int(field("tetramer"), "tetramer", 0, 255)
    s.xyz.append((x, y, z))
    s.code.append(dim)
    s.rgb.append(((hue % 360.0) / 360.0, min(max(sat, 0.0), 1.0), min(max(val, 0.0), 1.0)))


def header_kind(header):
    """'spiral' or 'frames' for a header line, or None when it holds neither kind's columns, or
    both's. A name given twice, or an empty one, is no column to find by name."""
    names = header.split(",")
    if len(set(names)) != len(names) or "" in names:
        return None
    spiral = set(SPIRAL_COLUMNS) <= set(names)
    frames = set(FRAMES_COLUMNS) <= set(names)
    if spiral == frames:
        return None
    return "spiral" if spiral else "frames"


def read_csv(path, max_points=DEFAULT_MAX_POINTS):
    """Reads a spiral or frames CSV; raises ParseError naming the line at fault."""
    try:
        size = os.path.getsize(path)
        f = open(path, "r", encoding="utf-8-sig", errors="replace", newline="")
    except OSError as e:
        raise ParseError("cannot open: %s" % e.strerror) from None
    with f:
        line_no = 1
        try:
            header = f.readline().rstrip("\r\n")
            kind = header_kind(header)
            if kind is None:
                raise ParseError("not a helixgen spiral CSV or a velkor_host frames CSV "
                                 "(header %r)" % header[:120])
            data = Data(kind, header.split(","))
            approx_line = 70 if kind == "spiral" else 110
            per_strand = size / approx_line / 2
            data.stride = max(1, math.ceil(per_strand / max_points)) if max_points else 1
            # Lines skipped by the thinning are checked only for their strand and index.
            for line in f:
                line_no += 1
                line = line.rstrip("\r\n")
                if not line:
                    continue
                fields = line.split(",")
                if data.kind == "spiral":
                    _parse_spiral_line(fields, data)
                else:
                    _parse_frames_line(fields, data)
        except ParseError as e:
            raise ParseError("line %d: %s" % (line_no, e)) from None
    a, b = data.strands
    if a.total + b.total == 0:
        raise ParseError("no points to draw: the file holds only its header line")
    if data.kind == "spiral" and a.total != b.total:
        raise ParseError("strand 1 has %d points, strand 2 has %d" % (a.total, b.total))
    return data


def _limits(points):
    if len(points) == 0:
        return (-1.0, 1.0), (-1.0, 1.0), (-1.0, 1.0)
    lo, hi = points.min(axis=0), points.max(axis=0)
    return tuple((float(l), float(h) if h > l else float(l) + 1.0) for l, h in zip(lo, hi))


def plot(data, out, title):
    fig = figure(data, title)
    try:
        fig.savefig(out, dpi=DPI, format="png")
    finally:
        plt.close(fig)


def figure(data, title):
    """The picture of data: the 3D view and the top view side by side, with the legend."""
    fig = plt.figure(figsize=(FIG_WIDTH, FIG_HEIGHT), dpi=DPI)
    ax3 = fig.add_subplot(1, 2, 1, projection="3d")
    ax2 = fig.add_subplot(1, 2, 2)

    arrays = []
    for s in data.strands:
        xyz = np.asarray(s.xyz, dtype=float).reshape(-1, 3)
        if data.kind == "spiral":
            colors = np.asarray(GEOMETRY_COLORS)[np.asarray(s.code, dtype=int)] if s.code else []
        else:
            colors = hsv_to_rgb(np.asarray(s.rgb, dtype=float).reshape(-1, 3))
        arrays.append((xyz, colors))

    most = max(len(a[0]) for a in arrays)
    marker_size = 5.0 if most < 20_000 else 2.0 if most < 100_000 else 0.5
    # Consecutive points lie a golden angle apart, so a path through them is a web of
    # chords that hides the points: each strand is drawn as points only, told apart
    # by marker shape.
    for k, (xyz, colors) in enumerate(arrays):
        if len(xyz) == 0:
            continue
        marker = "o" if k == 0 else "^"
        ax3.scatter(xyz[:, 0], xyz[:, 1], xyz[:, 2], c=colors, s=marker_size,
                    marker=marker, depthshade=False, linewidths=0)
        ax2.scatter(xyz[:, 0], xyz[:, 1], c=colors, s=marker_size, marker=marker,
                    linewidths=0)

    everything = np.concatenate([a[0] for a in arrays]) if arrays else np.zeros((0, 3))
    (x0, x1), (y0, y1), (z0, z1) = _limits(everything)
    ax3.set_xlim(x0, x1)
    ax3.set_ylim(y0, y1)
    ax3.set_zlim(z0, z1)
    # True proportions, except that a flat spiral keeps enough height to show its rise.
    wide = max(x1 - x0, y1 - y0)
    ax3.set_box_aspect((x1 - x0, y1 - y0, min(max(z1 - z0, 0.35 * wide), 1.5 * wide)))
    ax3.set_xlabel("x")
    ax3.set_ylabel("y")
    ax3.set_zlabel("z")
    ax3.set_title("3D view")
    ax2.set_aspect("equal", adjustable="datalim")
    ax2.set_xlabel("x")
    ax2.set_ylabel("y")
    ax2.set_title("top view (x, y)")

    handles = []
    if data.kind == "spiral":
        for g in present_geometries(data):
            handles.append(Line2D([], [], linestyle="", marker="o", markersize=8,
                                  color=GEOMETRY_COLORS[g], label=GEOMETRY_NAMES[g]))
        legend_title = "geometry"
    else:
        handles.append(Line2D([], [], linestyle="", marker="o", markersize=8,
                              color="#888888", label="vertex HSV colour"))
        legend_title = "colour"
    handles.append(Line2D([], [], linestyle="", marker="o", markersize=5,
                          color="#555555", label="strand 1"))
    handles.append(Line2D([], [], linestyle="", marker="^", markersize=5,
                          color="#555555", label="strand 2"))
    ax2.legend(handles=handles, title=legend_title, loc="upper left",
               bbox_to_anchor=(1.02, 1.0), frameon=False)
    fig.suptitle(heading(data, title), fontsize=14)
    # The gap keeps the 3D view's z ticks clear of the top view's y label.
    fig.subplots_adjust(left=0.02, right=0.86, top=0.90, bottom=0.08, wspace=0.22)
    return fig


def present_geometries(data):
    """Geometry indices that occur among the drawn points, in table order."""
    seen = set(data.strands[0].code) | set(data.strands[1].code)
    return [g for g in range(len(GEOMETRY_NAMES)) if g in seen]


def heading(data, title):
    """The figure title: genome name and point count (and the thinning, if any)."""
    n = data.strands[0].total
    if data.kind == "spiral":
        text = "%s: φ-spiral, %s points per strand" % (title, format(n, ","))
    else:
        frames = len(data.frames)
        text = "%s: %s frame%s, %s vertices per strand" % (
            title, format(frames, ","), "" if frames == 1 else "s", format(n, ","))
    if data.stride > 1:
        text += " (every %d%s point drawn)" % (data.stride, _ordinal_suffix(data.stride))
    return text


def _ordinal_suffix(n):
    if 10 <= n % 100 <= 20:
        return "th"
    return {1: "st", 2: "nd", 3: "rd"}.get(n % 10, "th")


def default_title(path):
    name = os.path.basename(path)
    for ext in (".csv", ".CSV"):
        if name.endswith(ext):
            name = name[: -len(ext)]
    return name or "genome"


def main(argv=None):
    ap = argparse.ArgumentParser(
        prog="plot_spiral.py",
        description="Draw a helixgen spiral CSV or a velkor_host frames CSV as a PNG "
                    "(%dx%d pixels)." % (FIG_WIDTH * DPI, FIG_HEIGHT * DPI))
    ap.add_argument("csv", help="helixgen or velkor_host CSV file")
    ap.add_argument("-o", "--output", help="PNG to write (default: the CSV's name with .png)")
    ap.add_argument("--title", "--name", dest="title",
                    help="genome name for the title (default: the file name)")
    ap.add_argument("--max-points", type=int, default=DEFAULT_MAX_POINTS,
                    help="most points drawn per strand; larger files are thinned "
                         "(0 draws all; default %(default)s)")
    args = ap.parse_args(argv)

    out = args.output or os.path.splitext(args.csv)[0] + ".png"
    try:
        data = read_csv(args.csv, args.max_points)
    except ParseError as e:
        print("plot_spiral.py: error: %s: %s" % (args.csv, e), file=sys.stderr)
        return 1
    try:
        plot(data, out, args.title or default_title(args.csv))
    except OSError as e:
        print("plot_spiral.py: error: cannot write %s: %s" % (out, e.strerror), file=sys.stderr)
        return 1
    print("Wrote %s" % out)
    return 0


if __name__ == "__main__":
    sys.exit(main())
