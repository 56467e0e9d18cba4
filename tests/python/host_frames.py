"""velkor_host run on a genome in a fresh folder, for the tests that hold the binding to it."""

import os
import shutil
import subprocess


def run_host(host, library, fasta, folder, frames, start, step):
    """velkor_host FASTA FRAMES START STEP frames.csv in folder (emptied first), with the library
    given; its standard output and the path of the frames CSV it wrote."""
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    env = dict(os.environ, VELKOR_LIBRARY=library)
    run = subprocess.run([host, fasta, str(frames), str(start), str(step), "frames.csv"],
                         cwd=folder, env=env, capture_output=True, text=True, check=False)
    if run.returncode != 0:
        raise AssertionError("velkor_host failed: " + run.stderr)
    return run.stdout, os.path.join(folder, "frames.csv")
