#!/usr/bin/python3
"""Tests of tools/plot_spiral.py.  Run with Debian's /usr/bin/python3.

The spiral CSV is $VIZ_SPIRAL_CSV when set, else the one helixgen writes for the
lambda genome when it is built, else a generated one in the same layout; the
frames CSV likewise ($VIZ_FRAMES_CSV, velkor_host, or a generated one).
"""

import os
import struct
import subprocess
import sys
import tempfile
import unittest
import zlib

import matplotlib.image as mpimg
from matplotlib.colors import rgb_to_hsv
import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.abspath(os.path.join(HERE, "..", ".."))
TOOL = os.path.join(ROOT, "tools", "plot_spiral.py")
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(ROOT, "tools"))

import fixtures  # noqa: E402
import plot_spiral  # noqa: E402

WIDTH = int(plot_spiral.FIG_WIDTH * plot_spiral.DPI)
HEIGHT = int(plot_spiral.FIG_HEIGHT * plot_spiral.DPI)

# The columns of the hand-written lines below (the programs' as these lines were written): the
# script finds its columns by name, so a column the programs add leaves these files whole.
SPIRAL_LINES_HEADER = "strand,index,x,y,z,phase,amplitude,dimension,base,geometry"
FRAMES_LINES_HEADER = ("frame,strand,vertex,start,x,y,z,hue,saturation,value,dimension,base,tetramer,"
                       "trans_a,trans_c,trans_g,trans_t")


def run_tool(*args):
    return subprocess.run([sys.executable, TOOL, *args], capture_output=True, text=True)


def png_header(path):
    """(width, height, bit depth, colour type) from the IHDR chunk, checking its CRC."""
    with open(path, "rb") as f:
        blob = f.read(33)
    if blob[:8] != b"\x89PNG\r\n\x1a\n":
        raise AssertionError("no PNG signature in %s" % path)
    length, ctype = struct.unpack(">I4s", blob[8:16])
    if ctype != b"IHDR" or length != 13:
        raise AssertionError("first chunk is not IHDR")
    body = blob[16:29]
    (crc,) = struct.unpack(">I", blob[29:33])
    if zlib.crc32(b"IHDR" + body) != crc:
        raise AssertionError("IHDR CRC mismatch")
    w, h, depth, colour = struct.unpack(">IIBB", body[:10])
    return w, h, depth, colour


def pixels(path):
    img = mpimg.imread(path)
    return (np.asarray(img)[..., :3] * 255).round().astype(np.uint8)


def hex_rgb(h):
    return np.array([int(h[i:i + 2], 16) for i in (1, 3, 5)], dtype=int)


class Tmp(unittest.TestCase):
    def setUp(self):
        self._tmp = tempfile.TemporaryDirectory(prefix="plotspiral-")
        self.tmp = self._tmp.name

    def tearDown(self):
        self._tmp.cleanup()

    def path(self, name):
        return os.path.join(self.tmp, name)

    def write(self, name, text):
        p = self.path(name)
        with open(p, "w", newline="") as f:
            f.write(text)
        return p

    def assert_real_picture(self, png, min_colours):
        self.assertEqual(png_header(png)[:2], (WIDTH, HEIGHT))
        px = pixels(png)
        self.assertEqual(px.shape, (HEIGHT, WIDTH, 3))
        colours = np.unique(px.reshape(-1, 3), axis=0)
        self.assertGreaterEqual(len(colours), min_colours)
        background = np.all(px == 255, axis=2)
        self.assertGreater(1.0 - background.mean(), 0.03, "picture is almost all background")
        return px


class RenderSpiral(Tmp):
    """The lambda spiral (or its stand-in) renders to a full picture."""

    @classmethod
    def setUpClass(cls):
        cls._shared = tempfile.TemporaryDirectory(prefix="plotspiral-csv-")
        cls.csv = fixtures.resolve(cls._shared.name)

    @classmethod
    def tearDownClass(cls):
        cls._shared.cleanup()

    def test_png_is_valid_sized_and_coloured_by_geometry(self):
        out = self.path("spiral.png")
        r = run_tool(self.csv, "-o", out, "--title", "lambda phage")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stderr, "")
        w, h, depth, _ = png_header(out)
        self.assertEqual((w, h, depth), (WIDTH, HEIGHT, 8))
        px = self.assert_real_picture(out, min_colours=64)

        # Every geometry in the file shows up in its own colour, many times over.
        with open(self.csv) as f:
            dimension = next(f).rstrip("\n").split(",").index("dimension")
            present = {int(line.split(",")[dimension]) for line in f if line.strip()}
        self.assertTrue(present)
        flat = px.reshape(-1, 3).astype(int)
        for g in sorted(present):
            with self.subTest(geometry=plot_spiral.GEOMETRY_NAMES[g]):
                near = np.all(np.abs(flat - hex_rgb(plot_spiral.GEOMETRY_COLORS[g])) <= 12, axis=1)
                self.assertGreater(int(near.sum()), 50)

    def test_counts_title_and_legend_follow_the_file(self):
        data = plot_spiral.read_csv(self.csv)
        with open(self.csv) as f:
            lines = sum(1 for line in f if line.strip()) - 1
        self.assertEqual(data.kind, "spiral")
        self.assertEqual(data.strands[0].total + data.strands[1].total, lines)
        self.assertEqual(data.strands[0].total, data.strands[1].total)
        self.assertEqual(len(data.strands[0].xyz), lines // 2)
        text = plot_spiral.heading(data, "lambda phage")
        self.assertIn("lambda phage", text)
        self.assertIn(format(lines // 2, ","), text)
        names = [plot_spiral.GEOMETRY_NAMES[g] for g in plot_spiral.present_geometries(data)]
        self.assertIn("Point", names)

    def test_default_output_and_title_come_from_the_file_name(self):
        csv = self.path("my_genome.csv")
        fixtures.write_spiral(csv, 300)
        r = run_tool(csv)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertTrue(os.path.exists(self.path("my_genome.png")))
        self.assertEqual(plot_spiral.default_title(csv), "my_genome")


class RenderFrames(Tmp):
    def test_lambda_frames_render(self):
        csv = fixtures.resolve_frames(self.tmp)
        data = plot_spiral.read_csv(csv)
        self.assertEqual(data.kind, "frames")
        with open(csv) as f:
            lines = sum(1 for line in f if line.strip()) - 1
        self.assertEqual(data.strands[0].total + data.strands[1].total, lines)
        out = self.path("lambda_frames.png")
        r = run_tool(csv, "-o", out, "--title", "lambda phage")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assert_real_picture(out, min_colours=64)

    def test_frames_file_is_detected_and_drawn_in_vertex_colours(self):
        csv = fixtures.write_frames(self.path("frames.csv"), frames=3, points=150)
        data = plot_spiral.read_csv(csv)
        self.assertEqual(data.kind, "frames")
        self.assertEqual([s.total for s in data.strands], [450, 450])
        self.assertEqual(len(data.frames), 3)
        self.assertIn("3 frames, 450 vertices per strand", plot_spiral.heading(data, "x"))

        out = self.path("frames.png")
        r = run_tool(csv, "-o", out, "--title", "frames")
        self.assertEqual(r.returncode, 0, r.stderr)
        px = self.assert_real_picture(out, min_colours=64)
        # The fixture's hues go all round the circle: the picture holds strongly
        # saturated pixels of many hues, which grey or geometry colours would not give.
        flat = px.reshape(-1, 3).astype(float) / 255.0
        mx, mn = flat.max(axis=1), flat.min(axis=1)
        vivid = flat[(mx - mn) > 0.5]
        self.assertGreater(len(vivid), 200)
        hues = np.floor(rgb_to_hsv(vivid)[:, 0] * 12).astype(int)
        self.assertGreaterEqual(len(set(hues.tolist())), 8)

    def test_vertex_colour_is_hsv_of_the_line(self):
        header = FRAMES_LINES_HEADER + "\n"
        cases = [  # hue, saturation, value -> rgb
            ("0", "1", "1", (1.0, 0.0, 0.0)),
            ("120", "1", "1", (0.0, 1.0, 0.0)),
            ("240", "1", "0.5", (0.0, 0.0, 0.5)),
            ("360", "0", "1", (1.0, 1.0, 1.0)),
        ]
        body = "".join("0,1,%d,0,1,2,3,%s,%s,%s,4,A,7,0.25,0.25,0.25,0.25\n" % (k, h, sa, v)
                       for k, (h, sa, v, _) in enumerate(cases))
        data = plot_spiral.read_csv(self.write("one.csv", header + body))
        rgb = plot_spiral.hsv_to_rgb(np.asarray(data.strands[0].rgb))
        for k, (_, _, _, want) in enumerate(cases):
            with self.subTest(case=cases[k][:3]):
                np.testing.assert_allclose(rgb[k], want, atol=1e-9)


class Layout(Tmp):
    """Nothing of the 3D view is drawn where the top view's y label and y ticks stand."""

    def test_the_3d_view_keeps_clear_of_the_top_views_y_texts(self):
        cases = [("spiral", fixtures.resolve(self.tmp)), ("frames", fixtures.resolve_frames(self.tmp))]
        for kind, csv in cases:
            with self.subTest(kind):
                fig = plot_spiral.figure(plot_spiral.read_csv(csv), "lambda phage")
                try:
                    fig.canvas.draw()
                    top = fig.axes[1]
                    renderer = fig.canvas.get_renderer()
                    low, high = sorted(top.get_ylim())
                    texts = [("y label", top.yaxis.label)] + [
                        ("y tick %s" % tick.label1.get_text(), tick.label1) for tick in top.yaxis.get_major_ticks()
                        if low <= tick.get_loc() <= high and tick.label1.get_text()]
                    boxes = [(name, t.get_window_extent(renderer)) for name, t in texts]
                    top.set_visible(False)  # what is left is the 3D view and the title
                    fig.canvas.draw()
                    px = np.asarray(fig.canvas.buffer_rgba())[..., :3]
                    height = px.shape[0]
                    for name, box in boxes:
                        region = px[max(0, int(height - box.y1)):int(height - box.y0) + 1,
                                    max(0, int(box.x0)):int(box.x1) + 1]
                        self.assertTrue(region.size and np.all(region == 255),
                                        "the 3D view draws where the top view's %s stands" % name)
                finally:
                    plot_spiral.plt.close(fig)


class Thinning(Tmp):
    def test_large_file_is_thinned_evenly_but_counted_whole(self):
        csv = fixtures.write_spiral(self.path("big.csv"), 5000)
        data = plot_spiral.read_csv(csv, max_points=1000)
        self.assertGreater(data.stride, 1)
        self.assertEqual([s.total for s in data.strands], [5000, 5000])
        for s in data.strands:
            self.assertLessEqual(len(s.xyz), 1100)
            self.assertGreaterEqual(len(s.xyz), 5000 // data.stride - 1)
        self.assertIn("5,000 points per strand", plot_spiral.heading(data, "big"))
        self.assertIn("point drawn", plot_spiral.heading(data, "big"))
        whole = plot_spiral.read_csv(csv, max_points=0)
        self.assertEqual(whole.stride, 1)
        self.assertEqual(len(whole.strands[1].xyz), 5000)


class Inputs(Tmp):
    GOOD1 = "1,0,15.005000,0.005000,0.005000,0.000000,-1.605642e+00,0,A,Point"
    GOOD2 = "2,0,15.500000,-0.500000,0.005000,0.000000,-1.605642e+00,0,A,Point"

    def spiral(self, *lines, eol="\n"):
        return eol.join([SPIRAL_LINES_HEADER, *lines]) + eol

    def test_accepted_variants(self):
        cases = {
            "crlf": self.spiral(self.GOOD1, self.GOOD2, eol="\r\n"),
            "no final newline": self.spiral(self.GOOD1, self.GOOD2).rstrip("\n"),
            "byte order mark": "\ufeff" + self.spiral(self.GOOD1, self.GOOD2),
            "three exponent digits": self.spiral(self.GOOD1.replace("e+00", "e+000"),
                                                 self.GOOD2),
        }
        for name, text in cases.items():
            with self.subTest(name):
                csv = self.write("ok.csv", text)
                out = self.path("ok.png")
                r = run_tool(csv, "-o", out)
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertEqual(png_header(out)[:2], (WIDTH, HEIGHT))
                os.remove(out)

    def test_rejected_files_name_the_fault_and_write_nothing(self):
        frames_line = "0,1,0,0,1,2,3,10,0.5,0.5,%s,A,7,0.25,0.25,0.25,0.25"
        cases = [  # name, text, words the message must hold
            ("empty file", "", "header"),
            ("spiral header only", self.spiral(), "no points to draw"),
            ("frames header only", FRAMES_LINES_HEADER + "\n", "no points to draw"),
            ("header and blank lines", self.spiral("", ""), "no points to draw"),
            ("unknown header", "a,b,c\n1,2,3\n", "header"),
            ("binary", "\x00\xff\xfe garbage", "header"),
            ("short line", self.spiral(self.GOOD1, "2,0,1.0,2.0"), "line 3"),
            ("bad number", self.spiral(self.GOOD1.replace("15.005000", "15.0x5"), self.GOOD2),
             "line 2: x"),
            ("strand 3", self.spiral(self.GOOD1, self.GOOD2.replace("2,", "3,", 1)),
             "line 3: strand"),
            ("dimension 8", self.spiral(self.GOOD1.replace(",0,A,Point", ",8,A,Point")),
             "dimension"),
            ("name mismatch", self.spiral(self.GOOD1.replace(",Point", ",Line")), "Line"),
            ("strands unequal", self.spiral(self.GOOD1, self.GOOD2, self.GOOD1), "strand 1 has 2"),
            ("frames dimension 0", FRAMES_LINES_HEADER + "\n" + frames_line % "0" + "\n",
             "dimension"),
            ("frames hue text", FRAMES_LINES_HEADER + "\n" +
             (frames_line % "3").replace(",10,", ",red,") + "\n", "hue"),
            ("negative index", self.spiral(self.GOOD1.replace("1,0,", "1,-1,", 1), self.GOOD2),
             "line 2: index -1 is below 0"),
            ("negative frame", FRAMES_LINES_HEADER + "\n" + "-1" + (frames_line % "3")[1:] + "\n",
             "line 2: frame -1 is below 0"),
            ("negative vertex", FRAMES_LINES_HEADER + "\n" +
             (frames_line % "3").replace("0,1,0,", "0,1,-4,", 1) + "\n", "line 2: vertex -4 is below 0"),
        ]
        for name, text, words in cases:
            with self.subTest(name):
                csv = self.path("bad.csv")
                with open(csv, "w", encoding="latin-1", newline="") as f:
                    f.write(text)
                out = self.path("bad.png")
                r = run_tool(csv, "-o", out)
                self.assertEqual(r.returncode, 1, r.stdout + r.stderr)
                self.assertIn("error", r.stderr)
                self.assertIn(words, r.stderr)
                self.assertNotIn("Traceback", r.stderr)
                self.assertFalse(os.path.exists(out))

    @staticmethod
    def reshape(text, order):
        """The file's text with its columns in ORDER; a name the file lacks gets "7" on each line."""
        head, *lines = text.split("\n")
        names = head.split(",")
        out = [",".join(order)]
        for line in lines:
            fields = line.split(",")
            out.append(",".join(fields[names.index(n)] if n in names else "7" for n in order)
                       if line else line)
        return "\n".join(out)

    def test_columns_are_found_by_name_other_columns_skipped_in_any_order(self):
        frames = (FRAMES_LINES_HEADER + "\n0,1,0,0,1,2,3,10,0.5,0.5,3,A,7,0.25,0.25,0.25,0.25"
                  "\n0,2,0,0,-1,-2,-3,200,1,1,8,T,255,0,0,0,1\n")
        spiral = self.spiral(self.GOOD1, self.GOOD2)
        for text in (spiral, frames):
            names = text.split("\n")[0].split(",")
            plain = plot_spiral.read_csv(self.write("plain.csv", text))
            orders = {
                "a new column first": ["gc", *names],
                "a new column in the middle": [*names[:4], "gc", *names[4:]],
                "a new column last": [*names, "gc"],
                "reversed": names[::-1],
                "only the columns read": [n for n in names if n in plot_spiral.SPIRAL_COLUMNS
                                          + plot_spiral.FRAMES_COLUMNS],
            }
            for name, order in orders.items():
                with self.subTest(plain.kind, order=name):
                    got = plot_spiral.read_csv(self.write("shaped.csv", self.reshape(text, order)))
                    self.assertEqual(got.kind, plain.kind)
                    for g, p in zip(got.strands, plain.strands):
                        self.assertEqual((g.xyz, g.code, g.rgb, g.total), (p.xyz, p.code, p.rgb, p.total))

    def test_a_header_is_a_kind_when_it_holds_that_kinds_columns_and_not_the_others(self):
        spiral = fixtures.SPIRAL_HEADER.split(",")
        frames = fixtures.FRAMES_HEADER.split(",")
        cases = [
            ("spiral without geometry", [n for n in spiral if n != "geometry"]),
            ("frames without hue", [n for n in frames if n != "hue"]),
            ("both kinds' columns", frames + [n for n in spiral if n not in frames]),
            ("a column named twice", spiral + ["x"]),
            ("an empty column name", spiral + [""]),
        ]
        for name, names in cases:
            with self.subTest(name):
                with self.assertRaises(plot_spiral.ParseError) as caught:
                    plot_spiral.read_csv(self.write("bad.csv", ",".join(names) + "\n" + self.GOOD1 + "\n"))
                self.assertIn("line 1: not a helixgen spiral CSV or a velkor_host frames CSV",
                              str(caught.exception))

    def test_lines_hold_as_many_fields_as_the_header_names(self):
        text = self.reshape(self.spiral(self.GOOD1, self.GOOD2), ["gc", *SPIRAL_LINES_HEADER.split(",")])
        cases = [
            ("a field short", text.replace("\n7,", "\n", 1), "line 2: expected 11 fields, found 10"),
            ("a field more", text.replace("\n7,", "\n7,7,", 1), "line 2: expected 11 fields, found 12"),
        ]
        for name, bad, message in cases:
            with self.subTest(name):
                with self.assertRaises(plot_spiral.ParseError) as caught:
                    plot_spiral.read_csv(self.write("bad.csv", bad))
                self.assertEqual(message, str(caught.exception))

    # Spellings of a number that cannot be drawn; each must be refused, not plotted.
    NON_FINITE = ("nan", "inf", "-nan", "1e400", "-inf", "NaN", "-1e400", "infinity", "+inf")

    def non_finite_file(self, kind, field, value):
        """(text, line number) of a small spiral or frames file with VALUE in FIELD of one line."""
        if kind == "spiral":
            columns = {"x": 2, "y": 3, "z": 4}
            lines = [self.GOOD1, self.GOOD2,
                     self.GOOD1.replace("1,0,", "1,1,", 1), self.GOOD2.replace("2,0,", "2,1,", 1)]
            header, bad = SPIRAL_LINES_HEADER, 3
        else:
            columns = {"x": 4, "y": 5, "z": 6, "hue": 7, "saturation": 8, "value": 9}
            lines = ["0,%d,%d,0,1.5,2.5,3.5,10,0.5,0.5,3,A,7,0.25,0.25,0.25,0.25" % (s, v)
                     for v in (0, 1) for s in (1, 2)]
            header, bad = FRAMES_LINES_HEADER, 1
        fields = lines[bad].split(",")
        fields[columns[field]] = value
        lines[bad] = ",".join(fields)
        return "\n".join([header, *lines]) + "\n", bad + 2

    def test_non_finite_numbers_are_refused_naming_the_line_and_the_field(self):
        cases = [(kind, field, value)
                 for kind, fields in (("spiral", ("x", "y", "z")),
                                      ("frames", ("x", "y", "z", "hue", "saturation", "value")))
                 for field in fields for value in self.NON_FINITE]
        for kind, field, value in cases:
            with self.subTest(kind=kind, field=field, value=value):
                text, line = self.non_finite_file(kind, field, value)
                with self.assertRaises(plot_spiral.ParseError) as caught:
                    plot_spiral.read_csv(self.write("bad.csv", text))
                self.assertEqual(str(caught.exception),
                                 "line %d: %s is not a finite number: %r" % (line, field, value))

    def test_the_tool_refuses_a_non_finite_coordinate_with_one_line(self):
        cases = [  # kind, field, value: each spelling once per kind
            ("spiral", "x", "nan"), ("spiral", "y", "inf"), ("spiral", "z", "-nan"),
            ("spiral", "x", "1e400"), ("spiral", "y", "-inf"),
            ("frames", "x", "inf"), ("frames", "y", "nan"), ("frames", "z", "-nan"),
            ("frames", "x", "1e400"), ("frames", "z", "-inf"),
        ]
        for kind, field, value in cases:
            with self.subTest(kind=kind, field=field, value=value):
                text, line = self.non_finite_file(kind, field, value)
                csv = self.write("bad.csv", text)
                out = self.path("bad.png")
                r = run_tool(csv, "-o", out)
                self.assertEqual(r.returncode, 1, r.stdout + r.stderr)
                self.assertEqual(r.stderr, "plot_spiral.py: error: %s: line %d: %s is not a finite "
                                 "number: %r\n" % (csv, line, field, value))
                self.assertEqual(r.stdout, "")
                self.assertFalse(os.path.exists(out))

    def test_missing_file_and_unwritable_output(self):
        r = run_tool(self.path("nope.csv"), "-o", self.path("x.png"))
        self.assertEqual(r.returncode, 1)
        self.assertIn("cannot open", r.stderr)
        csv = self.write("ok.csv", self.spiral(self.GOOD1, self.GOOD2))
        r = run_tool(csv, "-o", self.path("no/such/dir/x.png"))
        self.assertEqual(r.returncode, 1)
        self.assertIn("cannot write", r.stderr)
        self.assertNotIn("Traceback", r.stderr)


if __name__ == "__main__":
    unittest.main(verbosity=2)
