"""The composition tracks' figures of a FASTA genome, worked out by plain loops, for the page's
tests to hold its module against (python3 composition_reference.py FASTA WINDOW POSITION...).

The FASTA is read as the page's generator reads it: text before the first header line and the
header lines are skipped, the letters of every record are joined and folded to upper case, and
every other character is dropped. Only G, C, A and T count. The genome is taken as circular, one
record. Prints one JSON object: length, the cumulative GC skew's lowest and highest values and the
first base (0-based) of each, and, at each position asked for, GC content, GC skew and AT skew in
the window of WINDOW bases centred on it (h = (WINDOW - 1) // 2 bases before it), wrapping around
the genome's ends; null where the ratio has nothing to divide by."""

import gzip
import json
import sys


def read_genome(path):
    opener = gzip.open if path.endswith(".gz") else open
    letters = []
    seen_header = False
    with opener(path, "rt", encoding="latin-1") as f:
        for line in f:
            if line.startswith(">"):
                seen_header = True
                continue
            if not seen_header:
                continue
            for ch in line:
                up = ch.upper()
                if "A" <= up <= "Z":
                    letters.append(up)
    return "".join(letters)


def cumulative_ends(genome):
    total = 0
    low = high = None
    low_at = high_at = 0
    for i, base in enumerate(genome):
        if base == "G":
            total += 1
        elif base == "C":
            total -= 1
        if low is None or total < low:
            low, low_at = total, i
        if high is None or total > high:
            high, high_at = total, i
    return low, low_at, high, high_at


def window_figures(genome, window, position):
    n = len(genome)
    before = (window - 1) // 2
    counts = {"A": 0, "C": 0, "G": 0, "T": 0}
    for k in range(window):
        base = genome[(position - before + k) % n]
        if base in counts:
            counts[base] += 1
    g, c, a, t = counts["G"], counts["C"], counts["A"], counts["T"]
    return {
        "position": position,
        "gc_content": (g + c) / (g + c + a + t) if g + c + a + t else None,
        "gc_skew": (g - c) / (g + c) if g + c else None,
        "at_skew": (a - t) / (a + t) if a + t else None,
    }


def main():
    genome = read_genome(sys.argv[1])
    window = min(int(sys.argv[2]), len(genome))
    low, low_at, high, high_at = cumulative_ends(genome)
    print(json.dumps({
        "length": len(genome),
        "lowest": low, "origin": low_at,
        "highest": high, "terminus": high_at,
        "windows": [window_figures(genome, window, int(p)) for p in sys.argv[3:]],
    }))


if __name__ == "__main__":
    main()
