"""The genomes a run takes: a folder of FASTA files, or a sample sheet."""

import os
import re

from snakemake.exceptions import WorkflowError

FASTA_NAME = re.compile(r"^(?P<sample>.+)\.(fa|fasta|fna)(\.gz)?$")
SAMPLE_NAME = re.compile(r"^[A-Za-z0-9._-]+$")  # a sample names files: no blanks, no slashes
SHEET_HEADER = ["sample", "path"]


def read_folder(folder):
    """{sample: path} for each .fa, .fasta or .fna file of folder (optionally .gz), by file name."""
    if not os.path.isdir(folder):
        raise WorkflowError("genomes: %s is not a folder" % folder)
    samples = []
    for name in sorted(os.listdir(folder)):
        found = FASTA_NAME.match(name)
        if found and os.path.isfile(os.path.join(folder, name)):
            samples.append((found.group("sample"), os.path.join(folder, name)))
    if not samples:
        raise WorkflowError("genomes: %s holds no .fa, .fasta or .fna file" % folder)
    return samples


def read_sheet(sheet):
    """[(sample, path)] from a sample sheet; relative paths are taken from the sheet's folder."""
    try:
        with open(sheet, encoding="utf-8") as file:
            lines = [line.rstrip("\r\n") for line in file]
    except OSError as error:
        raise WorkflowError("samples: cannot read %s: %s" % (sheet, error.strerror))
    lines = [(number, line) for number, line in enumerate(lines, 1) if line.strip() and not line.startswith("#")]
    if not lines or lines[0][1].split("\t") != SHEET_HEADER:
        raise WorkflowError("samples: %s must begin with the header line \"sample<TAB>path\"" % sheet)
    samples = []
    for number, line in lines[1:]:
        fields = line.split("\t")
        if len(fields) != 2 or not fields[1]:
            raise WorkflowError("samples: %s line %d: want a sample and a path, tab-separated" % (sheet, number))
        samples.append((fields[0], os.path.join(os.path.dirname(sheet), fields[1])))
    return samples


def read_samples(config):
    """{sample: genome path}, in the order of the sheet or the folder's names."""
    if config.get("samples"):
        samples = read_sheet(config["samples"])
    elif config.get("genomes"):
        samples = read_folder(config["genomes"])
    else:
        raise WorkflowError("no genomes: set genomes (a folder) or samples (a sample sheet), for example "
                            "--config genomes=my_genomes/")
    chosen = {}
    for sample, path in samples:
        if not SAMPLE_NAME.match(sample):
            raise WorkflowError("sample %r: a sample name takes letters, digits, '.', '_' and '-' only" % sample)
        if sample in chosen:
            raise WorkflowError("sample %r is named twice (%s and %s)" % (sample, chosen[sample], path))
        chosen[sample] = path
    return chosen
