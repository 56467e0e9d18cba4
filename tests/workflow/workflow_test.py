"""The Snakemake workflow (workflow/Snakefile) on real genomes in a scratch folder, with 4 cores:
its table against velkor_host --table, a second run, a touched genome, a sample sheet, an
installed prefix and a corrupt genome.

Run by ctest with VELKOR_HOST_PATH, HELIX_EXAMPLE_GENOMES, HELIX_SOURCE_DIR, HELIX_BUILD_DIR,
WORKFLOW_SCRATCH (a folder of the test's own) and CMAKE_COMMAND set, snakemake and Debian's
python3-matplotlib installed.
"""

import gzip
import os
import re
import shutil
import subprocess
import unittest

from genome_rows import example, run_host

SOURCE = os.environ["HELIX_SOURCE_DIR"]
BUILD = os.environ["HELIX_BUILD_DIR"]
SCRATCH = os.environ["WORKFLOW_SCRATCH"]
SNAKEFILE = os.path.join(SOURCE, "workflow", "Snakefile")

# Six genomes as the example packages hold them (gzip), and one more decompressed as a .fna.
PACKED = ["ecoli_mg1655", "ecoli_dh1", "vcholerae_o395", "vcholerae_h1", "saureus_col", "hpylori_g27"]
PLAIN = "vcholerae_o1_inaba"
GENOME_OUTPUTS = ["rows/%s.tsv", "frames/%s.csv", "pictures/%s.png"]  # what each genome leaves
GENOME_JOBS = ["row", "frames", "spiral", "picture"]


def genome_folder(folder):
    """The seven genomes in folder/genomes; their paths relative to folder, by sample name."""
    genomes = os.path.join(folder, "genomes")
    os.makedirs(genomes)
    paths = {}
    for name in PACKED:
        shutil.copy(example(name), os.path.join(genomes, name + ".fasta.gz"))
        paths[name] = os.path.join("genomes", name + ".fasta.gz")
    with gzip.open(example(PLAIN), "rb") as packed, open(os.path.join(genomes, PLAIN + ".fna"), "wb") as plain:
        shutil.copyfileobj(packed, plain)
    paths[PLAIN] = os.path.join("genomes", PLAIN + ".fna")
    return dict(sorted(paths.items()))


def fresh(name):
    folder = os.path.join(SCRATCH, name)
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    return folder


def snakemake(folder, *args, config=(), path=None):
    """snakemake on the workflow in folder with 4 cores, path put first on PATH: (exit status,
    its whole output)."""
    env = dict(os.environ)
    if path is not None:
        env["PATH"] = path + os.pathsep + env["PATH"]
    command = (["snakemake", "-s", SNAKEFILE, "-d", folder, "--cores", "4"] + list(args)
               + ["--config", "build=" + BUILD] + list(config))  # --config takes every word after it
    run = subprocess.run(command, cwd=folder, env=env, capture_output=True, text=True, check=False, timeout=900)
    return run.returncode, run.stdout + run.stderr


def table_of(folder, paths):
    """velkor_host --table on the genomes as the workflow names them, run from folder."""
    cwd = os.getcwd()
    os.chdir(folder)
    try:
        return run_host(["--table"] + paths)
    finally:
        os.chdir(cwd)


def output_times(folder, samples):
    """The modification time of each genome's outputs."""
    return {pattern % sample: os.stat(os.path.join(folder, "results", pattern % sample)).st_mtime_ns
            for sample in samples for pattern in GENOME_OUTPUTS}


def read(path):
    with open(path, encoding="utf-8") as file:
        return file.read()


class Workflow(unittest.TestCase):
    def test_runs_reruns_nothing_and_then_only_a_touched_genome(self):
        folder = fresh("run")
        paths = genome_folder(folder)
        status, said = snakemake(folder, config=["genomes=genomes"])
        self.assertEqual(0, status, said)

        expected = table_of(folder, list(paths.values()))
        self.assertEqual(0, expected[0], expected[2])
        self.assertEqual(expected[1], read(os.path.join(folder, "results", "genomes.tsv")))
        gallery = read(os.path.join(folder, "results", "gallery.html"))
        for sample in paths:
            self.assertIn('<img src="pictures/%s.png"' % sample, gallery)
        with open(os.path.join(folder, "results", "pictures", PLAIN + ".png"), "rb") as picture:
            self.assertEqual(b"\x89PNG", picture.read(4))
        self.assertTrue(read(os.path.join(folder, "results", "frames", PLAIN + ".csv")).startswith("frame,strand"))

        before = output_times(folder, paths)
        status, said = snakemake(folder, config=["genomes=genomes"])
        self.assertEqual(0, status, said)
        self.assertIn("Nothing to be done", said)
        self.assertEqual(before, output_times(folder, paths))

        touched = "vcholerae_h1"
        os.utime(os.path.join(folder, paths[touched]))
        status, said = snakemake(folder, config=["genomes=genomes"])
        self.assertEqual(0, status, said)
        after = output_times(folder, paths)
        changed = sorted(name for name in after if after[name] != before[name])
        self.assertEqual(sorted(pattern % touched for pattern in GENOME_OUTPUTS), changed)
        self.assertEqual(expected[1], read(os.path.join(folder, "results", "genomes.tsv")))

    def test_a_sample_sheet_and_an_installed_prefix(self):
        folder = fresh("sheet")
        paths = genome_folder(folder)
        prefix = os.path.join(folder, "prefix")
        install = subprocess.run([os.environ["CMAKE_COMMAND"], "--install", BUILD, "--prefix", prefix],
                                 capture_output=True, text=True, check=False)
        self.assertEqual(0, install.returncode, install.stderr)
        # The sheet's order, and paths taken from the sheet's own folder.
        chosen = ["saureus_col", PLAIN, "ecoli_mg1655"]
        os.makedirs(os.path.join(folder, "sheets"))
        with open(os.path.join(folder, "sheets", "samples.tsv"), "w", encoding="utf-8") as sheet:
            sheet.write("sample\tpath\n# a comment line\n")
            sheet.writelines("%s\t../%s\n" % (name, paths[name]) for name in chosen)
        status, said = snakemake(folder, "table", config=["samples=sheets/samples.tsv", "prefix=" + prefix,
                                                          "build=/nowhere"])
        self.assertEqual(0, status, said)
        expected = table_of(folder, [os.path.join("sheets", "..", paths[name]) for name in chosen])
        self.assertEqual(expected[1], read(os.path.join(folder, "results", "genomes.tsv")))
        self.assertFalse(os.path.exists(os.path.join(folder, "results", "pictures")))

    def test_the_slurm_profile_with_a_stand_in_sbatch(self):
        # No SLURM here: a stand-in sbatch runs each job script at once. It checks the profile's
        # own lines (the sbatch command, the grouping, the sizes asked for), not SLURM.
        folder = fresh("slurm")
        paths = genome_folder(folder)
        tools = os.path.join(folder, "bin")
        os.makedirs(tools)
        with open(os.path.join(tools, "sbatch"), "w", encoding="utf-8") as sbatch:
            sbatch.write('#!/bin/sh\necho "$*" >> "%s/sbatch_calls"\n'
                         'for script; do :; done\nsh "$script" > /dev/null 2>&1 &\necho $$\n' % folder)
        os.chmod(os.path.join(tools, "sbatch"), 0o755)
        status, said = snakemake(folder, "--profile", os.path.join(SOURCE, "workflow", "profiles", "slurm"),
                                 "--group-components", "genome=4", config=["genomes=genomes"], path=tools)
        self.assertEqual(0, status, said)
        with open(os.path.join(folder, "sbatch_calls"), encoding="utf-8") as file:
            calls = file.read().splitlines()
        # Grouped: fewer cluster jobs than the genomes' 28 jobs (how Snakemake cuts the groups as
        # jobs become ready is its own), each within the profile's 4 cores and 4,000 MB.
        self.assertLess(len(calls), 7 * len(GENOME_JOBS), calls)
        for call in calls:
            asked = re.fullmatch(r"--parsable --job-name=velkor-GROUP --cpus-per-task=([1-4]) --mem=(\d+) "
                                 r"--time=(\d+) --output=slurm_logs/%x-%j.out \S+\.sh", call)
            self.assertIsNotNone(asked, call)
            self.assertLessEqual(int(asked.group(2)), 4000)
        expected = table_of(folder, list(paths.values()))
        self.assertEqual(expected[1], read(os.path.join(folder, "results", "genomes.tsv")))

    def test_a_corrupt_genome_fails_its_own_jobs_only(self):
        folder = fresh("corrupt")
        paths = genome_folder(folder)
        with open(example("hpylori_g27"), "rb") as file:
            cut = file.read()[:200000]
        with open(os.path.join(folder, "genomes", "cut.fasta.gz"), "wb") as file:
            file.write(cut)
        status, said = snakemake(folder, "--keep-going", config=["genomes=genomes"])
        self.assertNotEqual(0, status)
        self.assertIn("Error: Cannot decompress genomes/cut.fasta.gz (gzip): gzip: stdin: unexpected end of file",
                      said)
        for rule in GENOME_JOBS[:3]:  # the picture waits for the spiral
            self.assertIn("Error in rule %s:" % rule, said)
        results = os.path.join(folder, "results")
        for sample in paths:
            for pattern in GENOME_OUTPUTS:
                self.assertTrue(os.path.exists(os.path.join(results, pattern % sample)), pattern % sample)
        for pattern in GENOME_OUTPUTS:
            self.assertFalse(os.path.exists(os.path.join(results, pattern % "cut")), pattern % "cut")
        self.assertFalse(os.path.exists(os.path.join(results, "genomes.tsv")))


if __name__ == "__main__":
    unittest.main()
