#!/usr/bin/env bash
# The README's Python install lines and its example, run as they stand, from the source tree, with
# HOME in a scratch folder (where the lines make their venv) and no package index in reach. Then,
# in a fresh shell with no environment of the build, the installed package loads the library it
# brought and opens the lambda genome; and pip has left nothing in bindings/python.
#
#   readme_install_test.sh PYTHON SOURCE_DIR SCRATCH_DIR VERSION
set -uo pipefail
python=$1 source=$2 scratch=$3 version=$4
failures=0

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

rm -rf "$scratch"
mkdir -p "$scratch/home"
scratch=$(cd "$scratch" && pwd -P)

# The fenced block after the README's line <!-- NAME: run by tests/python/readme_install_test.sh -->.
readme_block() {
  "$python" - "$source/README.md" "$1" <<'PY'
import sys
path, name = sys.argv[1:]
lines = open(path, encoding="utf-8").read().split("\n")
marker = "<!-- %s: run by tests/python/readme_install_test.sh -->" % name
if lines.count(marker) != 1 or not lines[lines.index(marker) + 1].startswith("```"):
    sys.exit("README.md has no single %r line before a fenced block" % marker)
start = lines.index(marker) + 2
end = lines.index("```", start)
print("\n".join(lines[start:end]))
PY
}

tree_listing() {
  (cd "$source/bindings/python" && find . | LC_ALL=C sort)
}

before=$(tree_listing)
for name in python-install python-example; do
  block=$(readme_block "$name" 2>&1) || { fail "$block"; continue; }
  echo "== README $name:"$'\n'"$block"
  # No index: pip must get along with what Debian installed. The build takes four jobs here.
  (cd "$source" && HOME=$scratch/home PIP_NO_INDEX=1 PIP_DISABLE_PIP_VERSION_CHECK=1 CMAKE_BUILD_PARALLEL_LEVEL=4 \
    bash -euo pipefail -c "$block") >"$scratch/$name.log" 2>&1 ||
    fail "the README's $name lines failed:"$'\n'"$(cat "$scratch/$name.log")"
done
after=$(tree_listing)
[ "$before" = "$after" ] ||
  fail "pip left files in bindings/python:"$'\n'"$(diff <(echo "$before") <(echo "$after") || true)"
grep -q "^<velkor.Engine 'data/lambda_phage.fasta', open: 48502 bases" "$scratch/python-install.log" ||
  fail "the install lines did not open the lambda genome: $(cat "$scratch/python-install.log")"

# A fresh shell: nothing of this environment, in a folder of its own.
venv_python=$(find "$scratch/home" -path '*/bin/python' | head -n 1)
if [ -z "$venv_python" ]; then
  fail "the install lines made no venv under HOME"
else
  mkdir -p "$scratch/fresh"
  env -i PATH=/usr/bin:/bin HOME="$scratch/home" bash -c 'cd "$1" && "$2" - "$3" "$4" "$5" "$6"' _ \
    "$scratch/fresh" "$venv_python" "$source/data/lambda_phage.fasta" "$version" "$scratch/home" \
    "$source/engine/frame_vertex_fields.txt" >"$scratch/fresh.log" 2>&1 <<'PY' || fail "the installed package failed in a fresh shell: $(cat "$scratch/fresh.log")"
import os, sys
import velkor
fasta, version, home, declaration = sys.argv[1:]
package = os.path.dirname(velkor.__file__)
assert package.startswith(home + "/"), package
# The record as the package's own copy of its declaration gives it, the source tree's fields.
with open(declaration, encoding="utf-8") as file:
    declared = [line.split()[0] for line in file if line.strip() and not line.startswith("#")]
assert [name for name, _ in velkor.FrameVertex._fields_] == declared, velkor.FrameVertex._fields_
with open(os.path.join(package, "frame_vertex_fields.txt"), encoding="utf-8") as copy, \
        open(declaration, encoding="utf-8") as file:
    assert copy.read() == file.read(), "the package's record declaration is not the source tree's"
assert velkor.__version__ == version, "installed version %r, expected %r" % (velkor.__version__, version)
with velkor.Engine(fasta) as engine:
    assert engine.genome_length == 48502, engine.genome_length
    assert len(engine.frame(48400)[1]) == engine.points_per_frame
    loaded = os.path.realpath(engine._library._name)
assert loaded == os.path.join(package, "libvelkor.so.1"), "loaded %s, not the package's own" % loaded
print("pip-installed velkor %s: ok" % velkor.__version__)
PY
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed; the scratch folder is kept in $scratch" >&2
  exit 1
fi
rm -rf "$scratch"
echo "the README's Python lines: ok"
