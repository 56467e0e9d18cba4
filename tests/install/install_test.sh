#!/usr/bin/env bash
# Installs the build into a scratch prefix and uses the installed tree as its users would: a C
# program built against it through pkg-config and through find_package(velkor), the installed
# programs and the installed Python package run from there.
#
#   install_test.sh CMAKE BUILD_DIR SOURCE_DIR SCRATCH_DIR LIBDIR C_COMPILER GENERATOR VERSION PYTHON CXX_COMPILER
set -euo pipefail

cmake=$1 build=$2 source=$3 scratch=$4 libdir=$5 cc=$6 generator=$7 version=$8 python=$9 cxx=${10}
fixtures=$source/tests/engine/fixtures
failures=0

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

rm -rf "$scratch"
mkdir -p "$scratch"
scratch=$(cd "$scratch" && pwd -P)
prefix=$scratch/prefix
"$cmake" --install "$build" --prefix "$prefix" >"$scratch/install.log"

# --- The installed tree: these files and no others ---------------------------------------------
expected="bin/helixgen
bin/velkor_host
include/velkor.h
$libdir/cmake/velkor/velkorConfig.cmake
$libdir/cmake/velkor/velkorConfigVersion.cmake
$libdir/cmake/velkor/velkorTargets-CONFIG.cmake
$libdir/cmake/velkor/velkorTargets.cmake
$libdir/libvelkor.so
$libdir/libvelkor.so.1
$libdir/libvelkor.so.$version
$libdir/pkgconfig/velkor.pc
$(cd "$source/bindings/python" && find velkor -name '*.py' | sed 's|^|lib/python3/dist-packages/|')
lib/python3/dist-packages/velkor/_built.py
lib/python3/dist-packages/velkor/frame_vertex_fields.txt"
expected=$(LC_ALL=C sort <<<"$expected")
# The per-configuration targets file is named after the build type.
actual=$(cd "$prefix" && find . ! -type d | sed -e 's|^\./||' -e 's|velkorTargets-[a-z]*\.cmake$|velkorTargets-CONFIG.cmake|' | LC_ALL=C sort)
[ "$expected" = "$actual" ] || fail "installed files differ:"$'\n'"$(diff <(echo "$expected") <(echo "$actual") || true)"

[ "$(readlink "$prefix/$libdir/libvelkor.so")" = libvelkor.so.1 ] || fail "libvelkor.so does not link to libvelkor.so.1"
[ "$(readlink "$prefix/$libdir/libvelkor.so.1")" = "libvelkor.so.$version" ] || fail "libvelkor.so.1 does not link to libvelkor.so.$version"
readelf -d "$prefix/$libdir/libvelkor.so.$version" | grep -q 'SONAME.*\[libvelkor\.so\.1\]' || fail "the library's SONAME is not libvelkor.so.1"
cmp -s "$build/engine/include/velkor.h" "$prefix/include/velkor.h" || fail "the installed velkor.h is not the public header"
IFS=. read -r major minor patch <<<"$version"
for macro in "MAJOR $major" "MINOR $minor" "PATCH $patch"; do
  grep -q "^#define VELKOR_VERSION_${macro}\$" "$prefix/include/velkor.h" ||
    fail "the installed velkor.h does not define VELKOR_VERSION_${macro}"
done

# --- A C consumer through pkg-config -----------------------------------------------------------
export PKG_CONFIG_PATH=$prefix/$libdir/pkgconfig
pc_version=$(pkg-config --modversion velkor) || fail "pkg-config does not find velkor"
[ "$pc_version" = "$version" ] || fail "pkg-config reports version '$pc_version', expected $version"
# shellcheck disable=SC2046  # the flags are meant to split into words
if "$cc" -Wall -Wextra -Werror -o "$scratch/consumer_pc" "$source/tests/install/consumer.c" \
    $(pkg-config --cflags --libs velkor) 2>"$scratch/consumer_pc.log"; then
  readelf -d "$scratch/consumer_pc" | grep -q 'NEEDED.*\[libvelkor\.so\.1\]' || fail "the pkg-config consumer does not need libvelkor.so.1"
  LD_LIBRARY_PATH=$prefix/$libdir "$scratch/consumer_pc" "$fixtures/tiny.fasta" 12 >"$scratch/consumer_pc.out" ||
    fail "the pkg-config consumer failed: $(tail -n 1 "$scratch/consumer_pc.out")"
else
  fail "the pkg-config consumer does not build: $(cat "$scratch/consumer_pc.log")"
fi

# --- The calling-order example of docs/api.md, as C and as C++ ---------------------------------
# docs/api.md shows tests/install/calling_order.c verbatim; it builds and runs against the tree.
example=$source/tests/install/calling_order.c
if ! "$python" - "$source/docs/api.md" "$example" <<'PY'
import sys
page, example = (open(path, encoding="utf-8").read() for path in sys.argv[1:])
sys.exit(0 if "```c\n" + example + "```\n" in page else 1)
PY
then
  fail "docs/api.md does not show tests/install/calling_order.c verbatim in a \`\`\`c block"
fi
for lang in c c++; do
  compiler=$cc std=-std=c99
  [ "$lang" = c++ ] && compiler=$cxx std=-std=c++20
  # shellcheck disable=SC2046  # the flags are meant to split into words
  if "$compiler" -x "$lang" "$std" -pedantic -Wall -Wextra -Werror -o "$scratch/calling_order_$lang" "$example" \
      $(pkg-config --cflags --libs velkor) 2>"$scratch/calling_order_$lang.log"; then
    LD_LIBRARY_PATH=$prefix/$libdir "$scratch/calling_order_$lang" "$fixtures/tiny.fasta" >"$scratch/calling_order_$lang.out" ||
      fail "the calling-order example as $lang failed"
    grep -q "^Velkor initialized: 12 bases" "$scratch/calling_order_$lang.out" ||
      fail "the calling-order example as $lang did not initialise the engine"
  else
    fail "the calling-order example does not build as $lang: $(cat "$scratch/calling_order_$lang.log")"
  fi
done

# --- A C consumer through find_package(velkor) -------------------------------------------------
# Each row: the version the consumer asks for, and whether the installed package must satisfy it.
while read -r wanted accepted; do
  dir=$scratch/consumer_cmake_$wanted
  if "$cmake" -S "$source/tests/install/consumer" -B "$dir" -G "$generator" -DCMAKE_C_COMPILER="$cc" \
      -DCMAKE_PREFIX_PATH="$prefix" -DVELKOR_REQUIRED_VERSION="$wanted" -DVELKOR_EXPECTED_VERSION="$version" \
      >"$dir.log" 2>&1; then
    [ "$accepted" = yes ] || { fail "find_package(velkor $wanted) accepted version $version"; continue; }
  else
    [ "$accepted" = no ] || fail "find_package(velkor $wanted) failed: $(cat "$dir.log")"
    continue
  fi
  found=$(sed -n 's/^velkor_DIR:PATH=//p' "$dir/CMakeCache.txt")
  [ "$found" = "$prefix/$libdir/cmake/velkor" ] || fail "find_package(velkor $wanted) found $found"
  if "$cmake" --build "$dir" >>"$dir.log" 2>&1; then
    # No LD_LIBRARY_PATH: the imported target's location reaches the build tree's RPATH.
    "$dir/consumer" "$fixtures/tiny.fasta" 12 >"$dir.out" ||
      fail "the find_package($wanted) consumer failed: $(tail -n 1 "$dir.out")"
  else
    fail "the find_package($wanted) consumer does not build: $(cat "$dir.log")"
  fi
done <<'ROWS'
1 yes
1.0 yes
2 no
0.9 no
ROWS

# --- The installed programs --------------------------------------------------------------------
# Runs a program in a folder of its own: run NAME PROGRAM ARGS...; leaves NAME/{out,err,status}.
run() {
  local name=$1
  shift
  mkdir -p "$scratch/$name"
  local status=0
  (cd "$scratch/$name" && "$@" >out 2>err) || status=$?
  echo "$status" >"$scratch/$name/status"
}

unset VELKOR_LIBRARY
run host_built "$build/host/velkor_host" "$fixtures/tiny.fasta" 2 3 5 frames.csv
run host_installed "$prefix/bin/velkor_host" "$fixtures/tiny.fasta" 2 3 5 frames.csv
[ "$(cat "$scratch/host_installed/status")" = 0 ] || fail "the installed velkor_host failed: $(cat "$scratch/host_installed/err")"
cmp -s "$scratch/host_built/out" "$scratch/host_installed/out" || fail "the installed velkor_host prints other text"
cmp -s "$scratch/host_built/frames.csv" "$scratch/host_installed/frames.csv" || fail "the installed velkor_host writes other frames"

# The installed host loads the library installed beside it: a copy of the tree whose library is
# broken must fail on that very file, not fall back to the one in the build tree.
cp -a "$prefix" "$scratch/moved"
: >"$scratch/moved/$libdir/libvelkor.so.$version"
run host_moved "$scratch/moved/bin/velkor_host" "$fixtures/tiny.fasta"
[ "$(cat "$scratch/host_moved/status")" = 1 ] || fail "the installed velkor_host ran without its own library"
grep -q "^Error: Cannot load $scratch/moved/" "$scratch/host_moved/err" ||
  fail "the installed velkor_host did not load the library beside it: $(cat "$scratch/host_moved/err")"
# VELKOR_LIBRARY still comes first.
run host_chosen env VELKOR_LIBRARY=/no/such/libvelkor.so "$prefix/bin/velkor_host" "$fixtures/tiny.fasta"
grep -q "^Error: Cannot load /no/such/libvelkor.so" "$scratch/host_chosen/err" || fail "the installed velkor_host ignores VELKOR_LIBRARY"

run helixgen_built "$build/generator/helixgen" "$fixtures/tiny.fasta" 5 spiral.csv
run helixgen_installed "$prefix/bin/helixgen" "$fixtures/tiny.fasta" 5 spiral.csv
[ "$(cat "$scratch/helixgen_installed/status")" = 0 ] || fail "the installed helixgen failed: $(cat "$scratch/helixgen_installed/err")"
cmp -s "$scratch/helixgen_built/spiral.csv" "$scratch/helixgen_installed/spiral.csv" || fail "the installed helixgen writes another CSV"

# --- The installed Python package --------------------------------------------------------------
# Debian's layout: <prefix>/lib/python3/dist-packages. It takes the library installed with it,
# found from its own location, and fails on that very file in a moved tree whose library is broken.
pyrun() {
  local name=$1 site=$2
  shift 2
  mkdir -p "$scratch/$name"
  local status=0
  (cd "$scratch/$name" && PYTHONPATH=$site PYTHONDONTWRITEBYTECODE=1 "$python" - "$@" >out 2>err) || status=$?
  echo "$status" >"$scratch/$name/status"
}
pyrun python_installed "$prefix/lib/python3/dist-packages" "$version" "$fixtures/tiny.fasta" "$prefix" <<'PY'
import os, sys
import velkor
version, fasta, prefix = sys.argv[1:]
assert velkor.__file__.startswith(prefix + "/"), velkor.__file__
assert velkor.__version__ == version, velkor.__version__
with velkor.Engine(fasta) as engine:
    assert engine.genome_length == 12, engine.genome_length
    assert len(engine.frame(3)[0]) == engine.points_per_frame
    loaded = os.path.realpath(engine._library._name)
print(loaded)
PY
[ "$(cat "$scratch/python_installed/status")" = 0 ] || fail "the installed Python package failed: $(cat "$scratch/python_installed/err")"
[ "$(cat "$scratch/python_installed/out" 2>/dev/null)" = "$prefix/$libdir/libvelkor.so.$version" ] ||
  fail "the installed Python package loaded $(cat "$scratch/python_installed/out") instead of the library beside it"
pyrun python_moved "$scratch/moved/lib/python3/dist-packages" "$fixtures/tiny.fasta" <<'PY'
import sys
import velkor
try:
    velkor.Engine(sys.argv[1])
except velkor.VelkorError as error:
    print(error)
PY
grep -q "$scratch/moved/$libdir/libvelkor.so" "$scratch/python_moved/out" ||
  fail "the moved Python package did not load the library beside it: $(cat "$scratch/python_moved/out" "$scratch/python_moved/err")"

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed; the installed tree is kept in $scratch" >&2
  exit 1
fi
rm -rf "$scratch"
echo "install tree, pkg-config and find_package consumers, installed programs: ok"
