"""What the table tests share: running velkor_host, reading its table, and the genomes."""

import gzip
import os
import shutil
import subprocess
import sys

HOST = os.environ["VELKOR_HOST_PATH"]
GENOMES = os.environ["HELIX_EXAMPLE_GENOMES"]  # the folder fetch_example_genomes.sh filled

# The five genomes that each column is checked on, one per species of the example packages.
FIVE = ["ecoli_mg1655", "ecoli_dh1", "vcholerae_o395", "saureus_col", "hpylori_g27"]

if not os.path.isdir(GENOMES):  # the set-up test that fetches them was skipped and said why
    print("skipped: no example genomes in %s (ExampleGenomes.Fetch could not download them)" % GENOMES)
    sys.exit(77)


def example(name):
    """The gzip file of an example genome."""
    return os.path.join(GENOMES, name + ".fasta.gz")


def plain_copy(name, folder):
    """The example genome decompressed into folder, as NAME.fasta; its path."""
    path = os.path.join(folder, name + ".fasta")
    if not os.path.exists(path):
        with gzip.open(example(name), "rb") as packed, open(path, "wb") as plain:
            shutil.copyfileobj(packed, plain)
    return path


def run_host(args, stdin=None):
    """velkor_host with args: (exit status, stdout, stderr) as text."""
    run = subprocess.run([HOST] + args, stdin=stdin, capture_output=True, check=False, timeout=600)
    return run.returncode, run.stdout.decode(), run.stderr.decode()


def table_rows(text):
    """The rows of a table as dictionaries by column name (the header line names them)."""
    lines = text.splitlines()
    header = lines[0].split("\t")
    rows = [dict(zip(header, line.split("\t"))) for line in lines[1:]]
    for row in rows:
        assert len(row) == len(header), "a row with %d fields under %d columns" % (len(row), len(header))
    return rows
