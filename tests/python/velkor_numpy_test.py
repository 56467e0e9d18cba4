"""The package's numpy arrays against velkor_host's frames CSV and against the ctypes frames.

Run by ctest like velkor_binding_test.py, with Debian's python3-numpy installed.
"""

import csv
import os
import sys
import unittest

import numpy as np

import velkor
from host_frames import run_host

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "formats"))
import csv_columns  # noqa: E402

LIBRARY = os.environ["VELKOR_LIBRARY_PATH"]
HOST = os.environ["VELKOR_HOST_PATH"]
LAMBDA = os.environ["HELIX_LAMBDA_FASTA"]
SCRATCH = os.environ["VELKOR_SCRATCH"]

# Columns of the frames CSV for each field of the record, from the file's declaration.
CSV_COLUMNS = csv_columns.record_columns(csv_columns.FRAMES)


class ArraysAgainstVelkorHost(unittest.TestCase):
    # Four frames, the last one reading past the genome's end round to its start.
    FRAMES, START, STEP = 4, 0, 16000

    @classmethod
    def setUpClass(cls):
        stdout, frames_csv = run_host(HOST, LIBRARY, LAMBDA, os.path.join(SCRATCH, "host"), cls.FRAMES,
                                      cls.START, cls.STEP)
        with open(frames_csv, newline="") as file:
            cls.rows = list(csv.DictReader(file))

    def test_every_field_at_several_starts(self):
        with velkor.Engine(LAMBDA, library=LIBRARY) as engine:
            count = engine.points_per_frame
            self.assertEqual(self.FRAMES * count * 2, len(self.rows))
            for f in range(self.FRAMES):
                start = self.START + f * self.STEP
                arrays = engine.frame_arrays(start)
                for s, array in enumerate(arrays):
                    with self.subTest(start=start, strand=s + 1):
                        self.assertEqual((count,), array.shape)
                        self.assertIs(velkor.vertex_dtype(), array.dtype)
                        # Strand 1 then strand 2 for each vertex in turn.
                        rows = self.rows[f * count * 2 + s::2][:count]
                        self.assertEqual([str(start)] * count, [row["start"] for row in rows])
                        self.assertEqual([str(s + 1)] * count, [row["strand"] for row in rows])
                        for field, columns in CSV_COLUMNS:
                            values = array[field].reshape(count, len(columns))
                            if field == "base":
                                expected = np.array([[row["base"].encode()] for row in rows], dtype="S1")
                            else:
                                # Nine significant digits read back to the very 32-bit value.
                                expected = np.array([[row[c] for c in columns] for row in rows],
                                                    dtype=np.float64).astype(values.dtype)
                            bad = np.flatnonzero((values != expected).any(axis=1))
                            if bad.size:
                                self.fail("%s of vertex %d: arrays %s, host %s"
                                          % (field, bad[0], values[bad[0]], expected[bad[0]]))

    def test_the_same_bytes_as_the_ctypes_frames(self):
        with velkor.Engine(LAMBDA, library=LIBRARY) as engine:
            for start in [0, 1, 48501, 2**31 - engine.points_per_frame]:
                with self.subTest(start=start):
                    arrays = engine.frame_arrays(start)
                    strands = engine.frame(start)
                    for array, strand in zip(arrays, strands):
                        self.assertEqual(bytes(strand), array.tobytes())
            frames = list(engine.frames([0, 351], arrays=True))
            self.assertEqual(engine.frame_arrays(351)[1].tobytes(), frames[1][1].tobytes())
            with self.assertRaises(velkor.VelkorError):
                engine.frame_arrays(-1)

    def test_base_is_bytes_and_astype_gives_the_records_letters(self):
        with velkor.Engine(LAMBDA, library=LIBRARY) as engine:
            array, strand = engine.frame_arrays(0)[0], engine.frame(0)[0]
        self.assertEqual(b"G", array["base"][0])
        self.assertEqual("G", strand[0].base)
        self.assertEqual([vertex.base for vertex in strand], array["base"].astype("U1").tolist())


if __name__ == "__main__":
    os.makedirs(SCRATCH, exist_ok=True)
    unittest.main()
