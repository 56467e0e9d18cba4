"""The engine from Python: open a genome, read its figures and frames, catch a refused file.

    python examples/engine.py data/lambda_phage.fasta

Needs the velkor package (the README's "From Python") and numpy for the arrays.
"""

import sys

import velkor


def main(fasta_path):
    with velkor.Engine(fasta_path) as engine:   # init_engine runs here
        print(engine)                           # path, bases, points per frame, cells, core radius
        print(engine.report)                    # init_engine's report, kept off standard output
        strand1, strand2 = engine.frame(0)      # two ctypes arrays of velkor.FrameVertex
        print(strand1[0])                       # FrameVertex(x=3.34719968, ..., base='G', ...)
        a1, a2 = engine.frame_arrays(0)         # the same frame as numpy structured arrays
        print(a1["x"][:3], a1["color"][:3, 0], a1.dtype.itemsize)
        print(a1["base"][:3], a1["base"][:3].astype("U1"))  # one byte each (b'G'); as str ('G')
        for s1, s2 in engine.frames(range(0, 3510, 351), arrays=True):
            pass                                # ten frames, each drawn when reached
    try:
        velkor.Engine("genome.fa")
    except velkor.VelkorError as error:
        print(error)                            # the engine's own line: Cannot open genome.fa
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: engine.py FASTA")
    sys.exit(main(sys.argv[1]))
