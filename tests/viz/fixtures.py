#!/usr/bin/python3
"""Input files for the visualisation tests.

spiral OUT [--count N] [--fasta FILE]
    Writes a CSV in helixgen's layout: the same header, the strands interleaved
    by index, the same column formats.  Positions follow the golden-angle
    spiral; the amplitude is a stand-in.  Bases come from FILE when given,
    otherwise from a fixed-seed random sequence that uses all eight letters.

frames OUT [--frames F] [--points N]
    Writes a velkor_host frames CSV: F frames of N vertices per strand.

resolve OUTDIR
    Prints the path of the spiral CSV the tests should use: $VIZ_SPIRAL_CSV
    when set, else one written by build/generator/helixgen (or $HELIXGEN_PATH) on the
    lambda genome, else a generated one.  Writes into OUTDIR when it has to.

resolve-frames OUTDIR
    The same for a frames CSV: $VIZ_FRAMES_CSV, else build/host/velkor_host (or
    $VELKOR_HOST_PATH) on the lambda genome, else a generated one.
"""

import argparse
import math
import os
import random
import subprocess
import sys

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "tests", "formats"))
import csv_columns  # noqa: E402
LAMBDA = os.path.join(ROOT, "data", "lambda_phage.fasta")
DEFAULT_COUNT = 8000

GEOMETRY_NAMES = ("Point", "Line", "Triangle", "Tetrahedron",
                  "Pentachoron", "Hexacross", "Heptacube", "Octacube")
GEOMETRY_OF = {"A": 0, "T": 1, "G": 2, "C": 3, "N": 4, "R": 5, "Y": 6, "W": 7}
GOLDEN = 137.50776405003785 * math.pi / 180.0

# The two files' header lines, from the programs' declarations of them; the lines are made from
# the same declarations, column by name, so a column the stand-ins know nothing of gets a neutral
# value.
SPIRAL_HEADER = csv_columns.header(csv_columns.SPIRAL)
FRAMES_HEADER = csv_columns.header(csv_columns.FRAMES)


def read_fasta(path):
    seq = []
    with open(path, "r", encoding="ascii", errors="replace") as f:
        for line in f:
            if line.startswith(">"):
                continue
            seq.extend(ch for ch in line.strip().upper() if "A" <= ch <= "Z")
    return "".join(seq)


def random_sequence(length, seed=6):
    rng = random.Random(seed)
    # Mostly A/C/G/T, with the rarer letters present so every geometry shows up.
    letters = "ACGT" * 12 + "NRYW"
    return "".join(rng.choice(letters) for _ in range(length))


def spiral_lines(seq, count):
    """Yields the data lines of a spiral CSV for the first `count` bases."""
    n = min(count, len(seq))
    length = len(seq)
    for i in range(n):
        c = seq[i]
        g = GEOMETRY_OF.get(c, 0)
        t = i / length
        theta = i * GOLDEN
        psi = g * GOLDEN
        r = max(15.0 * (1.0 - t ** 1.5), 0.5)
        offs = [(ord(seq[(i + j) % length]) % 10) * 0.001 * (g + 1) for j in range(3)]
        z = math.sin(t * math.pi * 4.0) * 2.0 + t * 8.0 + offs[2]
        amplitude = math.sin(theta * 0.37 + g) * (1.0 + 10.0 * t) * 10.0 ** (g - 3)
        name = GEOMETRY_NAMES[g]
        x1 = r * math.cos(theta + psi) + offs[0]
        y1 = r * math.sin(theta + psi) + offs[1]
        x2 = r * math.cos(theta - psi) + 0.5
        y2 = r * math.sin(theta - psi) - 0.5
        for strand, x, y in ((1, x1, y1), (2, x2, y2)):
            yield csv_columns.line_of(csv_columns.SPIRAL, {
                "strand": strand, "index": i, "x": x, "y": y, "z": z, "phase": theta, "amplitude": amplitude,
                "dimension": g, "base": c, "geometry": name})


def write_spiral(path, count=DEFAULT_COUNT, fasta=None, seed=6):
    seq = read_fasta(fasta) if fasta else random_sequence(max(count, 1), seed)
    with open(path, "w", encoding="ascii", newline="\n") as f:
        f.write(SPIRAL_HEADER + "\n")
        f.writelines(spiral_lines(seq, count))
    return path


def write_frames(path, frames=3, points=150, seed=6):
    rng = random.Random(seed)
    seq = random_sequence(frames * points + 4, seed)
    with open(path, "w", encoding="ascii", newline="\n") as f:
        f.write(FRAMES_HEADER + "\n")
        for frame in range(frames):
            start = frame * points
            for j in range(points):
                t = start + j
                base = seq[t]
                dim = 1 + (t * 7 + frame) % 8
                tetra = rng.randrange(256)
                hue = (t * 37.0) % 360.0
                sat = 0.5 + 0.5 * ((t * 13) % 10) / 9.0
                val = 0.6 + 0.4 * ((t * 7) % 5) / 4.0
                trans = [rng.random() for _ in range(4)]
                total = sum(trans)
                trans = [v / total for v in trans]
                r = max(6.0 * (1.0 - (t / (frames * points)) ** 0.618), 0.618)
                a = GOLDEN * t
                h = math.sin(t * 0.1) * 1.618033988749895 + (t / points) * 8.0
                for strand in (1, 2):
                    s = dim * GOLDEN * (1 if strand == 1 else -1)
                    sep = 0.0 if strand == 1 else 1.0
                    x = r * math.cos(a + s) + sep
                    y = r * math.sin(a + s) - sep
                    f.write(csv_columns.line_of(csv_columns.FRAMES, {
                        "frame": frame, "strand": strand, "vertex": j, "start": start, "x": x, "y": y, "z": h,
                        "hue": hue, "saturation": sat, "value": val, "dimension": dim, "base": base,
                        "tetramer": tetra, "trans_a": trans[0], "trans_c": trans[1], "trans_g": trans[2],
                        "trans_t": trans[3]}))
    return path


def resolve(outdir):
    env = os.environ.get("VIZ_SPIRAL_CSV")
    if env:
        return os.path.abspath(env)
    os.makedirs(outdir, exist_ok=True)
    binary = os.environ.get("HELIXGEN_PATH", os.path.join(ROOT, "build", "generator", "helixgen"))
    if os.access(binary, os.X_OK):
        out = os.path.join(outdir, "lambda_helixgen.csv")
        subprocess.run([binary, LAMBDA, str(DEFAULT_COUNT), out], check=True,
                       stdout=subprocess.DEVNULL)
        return out
    return write_spiral(os.path.join(outdir, "lambda_synthetic.csv"), DEFAULT_COUNT, LAMBDA)


def resolve_frames(outdir):
    env = os.environ.get("VIZ_FRAMES_CSV")
    if env:
        return os.path.abspath(env)
    os.makedirs(outdir, exist_ok=True)
    binary = os.environ.get("VELKOR_HOST_PATH", os.path.join(ROOT, "build", "host", "velkor_host"))
    if os.access(binary, os.X_OK):
        out = os.path.join(outdir, "lambda_frames.csv")
        # FASTA FRAMES START STEP OUT
        subprocess.run([binary, LAMBDA, "4", "0", "300", out], check=True,
                       stdout=subprocess.DEVNULL)
        return out
    return write_frames(os.path.join(outdir, "frames_synthetic.csv"), frames=4, points=200)


def main(argv):
    ap = argparse.ArgumentParser(description="write test inputs for the plot and the viewer")
    sub = ap.add_subparsers(dest="cmd", required=True)
    sp = sub.add_parser("spiral")
    sp.add_argument("out")
    sp.add_argument("--count", type=int, default=DEFAULT_COUNT)
    sp.add_argument("--fasta")
    fp = sub.add_parser("frames")
    fp.add_argument("out")
    fp.add_argument("--frames", type=int, default=3)
    fp.add_argument("--points", type=int, default=150)
    for name in ("resolve", "resolve-frames"):
        sub.add_parser(name).add_argument("outdir")
    args = ap.parse_args(argv)
    if args.cmd == "spiral":
        write_spiral(args.out, args.count, args.fasta)
    elif args.cmd == "frames":
        write_frames(args.out, args.frames, args.points)
    elif args.cmd == "resolve":
        print(resolve(args.outdir))
    else:
        print(resolve_frames(args.outdir))


if __name__ == "__main__":
    main(sys.argv[1:])
