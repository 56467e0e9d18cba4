#!/usr/bin/env bash
# pip install --no-build-isolation of bindings/python, offline, into a scratch folder; the
# installed package then reports the project's version and runs a genome.
#
#   pip_install_test.sh PYTHON SOURCE_DIR SCRATCH_DIR LIBRARY FASTA VERSION
set -euo pipefail
python=$1 source=$2 scratch=$3 library=$4 fasta=$5 version=$6

rm -rf "$scratch"
mkdir -p "$scratch/src/bindings"
# A copy, so that the build leaves nothing in the source tree; the version comes from the
# CMakeLists.txt above the package, as in the source tree.
cp "$source/CMakeLists.txt" "$scratch/src/"
cp -r "$source/bindings/python" "$scratch/src/bindings/"
rm -rf "$scratch/src/bindings/python/build" "$scratch/src/bindings/python/"*.egg-info
find "$scratch/src" -name __pycache__ -prune -exec rm -rf {} +

PIP_NO_INDEX=1 PIP_DISABLE_PIP_VERSION_CHECK=1 "$python" -m pip install --no-build-isolation --no-deps \
  --target "$scratch/site" "$scratch/src/bindings/python" >"$scratch/pip.log" 2>&1 ||
  { echo "FAIL: pip install failed:"; cat "$scratch/pip.log"; exit 1; }

cd "$scratch"
PYTHONPATH=$scratch/site VELKOR_LIBRARY=$library "$python" - "$version" "$fasta" "$scratch/site" <<'PY'
import os, sys
import velkor
version, fasta, site = sys.argv[1:]
assert os.path.dirname(velkor.__file__) == os.path.join(site, "velkor"), velkor.__file__
assert velkor.__version__ == version, "installed version %r, expected %r" % (velkor.__version__, version)
with velkor.Engine(fasta) as engine:
    assert engine.genome_length == 12, engine.genome_length
    assert len(engine.frame(0)[0]) == engine.points_per_frame
print("pip-installed velkor %s: ok" % velkor.__version__)
PY
rm -rf "$scratch"
