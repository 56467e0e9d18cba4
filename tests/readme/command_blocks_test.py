"""Every command block of README.md is run by something, so that a stale command fails the build.

    command_blocks_test.py SOURCE_DIR BUILD_DIR SCRATCH_DIR CMAKE

Each fenced block with a language (```sh, ```c, ...) is preceded by a comment that names what
runs it; a block without a language (a usage synopsis, a CSV header) is text and needs none:

    <!-- run by: ctest Readme.CommandBlocks[; needs PACKAGE...][; file NAME][; writes FILE...] -->
    <!-- run by: ctest OTHER.Test -->            another ctest entry; it must exist
    <!-- run by: PATH -->                        a file that holds every command line of the block
    <!-- LABEL: run by PATH -->                  a file that takes the block labelled LABEL from
                                                 README.md itself

Blocks marked for this test run in order, in one scratch copy of the source tree whose build/ is
the build ctest runs in: `needs` installs Debian packages first (tests/need_packages.sh; the
block is not run when they cannot be had), `file` writes the block to NAME there instead of
running it, `writes` names files the block must create. HOME is a scratch folder. The README's
configure and build lines (cmake -S . -B build, cmake --build build ...) are checked against that
build rather than run again beside the other tests; cmake --install runs for real. A command that
serves (node viewer/serve.mjs) is started with PORT=0, probed with one request at the address it
announces, and stopped.

Exit status: 0, 1 when a block fails or a marker is missing or wrong, 77 when every block that
ran passed but some could not run for want of a package.
"""

import os
import re
import shutil
import signal
import subprocess
import sys
import time
import urllib.request

THIS_TEST = "Readme.CommandBlocks"
DOCUMENT = "README.md"

FENCE = re.compile(r"^(?P<indent>[ \t]*)(?P<fence>```+|~~~+)(?P<info>[^`\s]*)\s*$")
MARKER = re.compile(r"^<!--\s*(?:(?P<label>[\w-]+):\s*)?run by:?\s+(?P<what>.*?)\s*-->$")
HEREDOC = re.compile(r"<<-?\s*(['\"]?)(?P<word>\w+)\1")
# Commands that do not end by themselves: the pattern of the unit, and how to tell they work.
SERVING = re.compile(r"^node viewer/serve\.mjs\b")
SERVER_LINE = re.compile(r"(http://\S+)")

CMAKE_STAND_IN = r"""#!/usr/bin/env bash
# The README's cmake lines, run against the build ctest runs in (build/ links to it).
real=@CMAKE@
# -j before --target changes nothing here: the build is ctest's own.
[ "$1 $2 $3 $4" = "--build build -j --target" ] && set -- --build build "${@:4}"
case "$*" in
  "-S . -B build")
    [ -f build/CMakeCache.txt ] || { echo "cmake stand-in: build/ is not configured" >&2; exit 1; }
    echo "(cmake -S . -B build: the build ctest runs in)";;
  "--build build -j" | "--build build")
    echo "(cmake --build build: the build ctest runs in)";;
  "--build build --target "*)
    [ $# -eq 4 ] || { echo "cmake stand-in: one target expected: $*" >&2; exit 2; }
    "$real" --build build --target help | grep -Eq "(^|[[:space:].])$4(:|[[:space:]]|\$)" ||
      { echo "cmake stand-in: the build has no target $4" >&2; exit 1; }
    echo "(cmake --build build --target $4: a target of the build ctest runs in; its own test builds it)";;
  "--install build --prefix "*)
    [ $# -eq 4 ] || { echo "cmake stand-in: one prefix expected: $*" >&2; exit 2; }
    exec "$real" --install build --prefix "$4";;
  *)
    echo "cmake stand-in: the README runs 'cmake $*', which this test cannot run against ctest's build" >&2
    exit 2;;
esac
"""


def blocks(text):
    """(line number, marker match or None, info string, block text) for every fenced block."""
    lines = text.split("\n")
    found = []
    i = 0
    while i < len(lines):
        opening = FENCE.match(lines[i])
        if not opening:
            i += 1
            continue
        indent, fence = opening["indent"], opening["fence"]
        body = []
        j = i + 1
        while j < len(lines) and lines[j].strip() != fence:
            line = lines[j]
            body.append(line[len(indent):] if line.startswith(indent) else line.lstrip())
            j += 1
        if j == len(lines):
            raise SystemExit("FAIL: %s:%d: a block that never closes" % (DOCUMENT, i + 1))
        k = i - 1
        while k >= 0 and not lines[k].strip():
            k -= 1
        marker = MARKER.match(lines[k].strip()) if k >= 0 else None
        found.append((i + 1, marker, opening["info"], "\n".join(body) + "\n"))
        i = j + 1
    return found


def units(script):
    """The block's commands: a line, with its continuation lines and here-document."""
    lines = script.rstrip("\n").split("\n")
    result = []
    i = 0
    while i < len(lines):
        unit = [lines[i]]
        while unit[-1].endswith("\\") and i + 1 < len(lines):
            i += 1
            unit.append(lines[i])
        heredoc = HEREDOC.search(unit[-1])
        if heredoc:
            while i + 1 < len(lines):
                i += 1
                unit.append(lines[i])
                if lines[i] == heredoc["word"]:
                    break
        i += 1
        text = "\n".join(unit)
        if text.strip() and not text.strip().startswith("#"):
            result.append(text)
    return result


def command_lines(script):
    """The block's lines that are commands, without their trailing comments."""
    return [re.sub(r"\s+#.*$", "", line).strip() for line in script.split("\n")
            if line.strip() and not line.strip().startswith("#")]


def test_names(source):
    names = set()
    for folder, _, files in os.walk(os.path.join(source, "tests")):
        if "CMakeLists.txt" in files:
            with open(os.path.join(folder, "CMakeLists.txt"), encoding="utf-8") as f:
                names.update(re.findall(r"add_test\(\s*NAME\s+([\w.]+)", f.read()))
    return names


def make_scratch(source, build, scratch, cmake):
    if os.path.lexists(scratch):
        shutil.rmtree(scratch)

    def ignored(folder, names):
        skip = {n for n in names if n in ("node_modules", "__pycache__") or n.endswith(".egg-info")}
        if os.path.samefile(folder, source):
            skip |= {n for n in names if n.startswith("build") or n == ".git"}
        return skip

    shutil.copytree(source, scratch, symlinks=True, ignore=ignored)
    os.symlink(os.path.realpath(build), os.path.join(scratch, "build"))
    os.makedirs(os.path.join(scratch, ".home"))
    bin_dir = os.path.join(scratch, ".bin")
    os.makedirs(bin_dir)
    with open(os.path.join(bin_dir, "cmake"), "w", encoding="utf-8") as f:
        f.write(CMAKE_STAND_IN.replace("@CMAKE@", "'%s'" % cmake))
    os.chmod(os.path.join(bin_dir, "cmake"), 0o755)
    # The compressed genome the README's pipes decompress.
    with open(os.path.join(scratch, "genome.fa.gz"), "wb") as out:
        subprocess.run(["gzip", "-c", os.path.join(source, "data", "lambda_phage.fasta")], stdout=out, check=True)
    env = {k: v for k, v in os.environ.items()
           if k not in ("VELKOR_LIBRARY", "PKG_CONFIG_PATH", "LD_LIBRARY_PATH", "PYTHONPATH", "CDPATH")}
    env.update(HOME=os.path.join(scratch, ".home"), PATH=bin_dir + os.pathsep + os.environ["PATH"], PORT="0")
    return env


def run_script(script, scratch, env):
    """Runs the commands in one shell, stopping at the first that fails."""
    checked = ["set -o pipefail"]
    for unit in script:
        first = unit.split("\n")[0].replace("'", "'\\''")
        checked.append(unit)
        checked.append("__s=$?; if [ $__s -ne 0 ]; then echo 'README command failed (status '$__s'): %s' >&2; "
                       "exit $__s; fi" % first)
    run = subprocess.run(["bash", "-c", "\n".join(checked) + "\n"], cwd=scratch, env=env,
                         stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=900)
    return run.returncode, run.stdout.decode("utf-8", "replace")


def run_serving(unit, scratch, env):
    """Starts a serving command, asks it for its first page, and stops it."""
    server = subprocess.Popen(["bash", "-c", "exec " + unit], cwd=scratch, env=env, stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, start_new_session=True)
    try:
        deadline = time.monotonic() + 30
        line = b""
        while time.monotonic() < deadline:
            line = server.stdout.readline()
            if not line or SERVER_LINE.search(line.decode("utf-8", "replace")):
                break
        text = line.decode("utf-8", "replace")
        address = SERVER_LINE.search(text)
        if not address:
            return 1, "%s\nno address announced (status %s)" % (text, server.poll())
        with urllib.request.urlopen(address[1], timeout=10) as reply:
            page = reply.read().decode("utf-8", "replace")
            if reply.status != 200 or "<html" not in page.lower():
                return 1, "%s\n%s answered %d without a page" % (text, address[1], reply.status)
        return 0, "%s%s answered with its page\n" % (text, address[1])
    except OSError as error:
        return 1, "the request failed: %s" % error
    finally:
        if server.poll() is None:
            os.killpg(server.pid, signal.SIGTERM)
        server.wait(timeout=10)


def run_block(script, scratch, env):
    """Runs a block's commands: the serving ones on their own, the others in runs of one shell."""
    pending, log = [], []
    for unit in units(script) + [None]:
        if unit is not None and not SERVING.match(unit):
            pending.append(unit)
            continue
        if pending:
            status, output = run_script(pending, scratch, env)
            log.append(output)
            if status != 0:
                return status, "".join(log)
            pending = []
        if unit is not None:
            status, output = run_serving(unit, scratch, env)
            log.append(output)
            if status != 0:
                return status, "".join(log)
    return 0, "".join(log)


def main():
    source, build, scratch, cmake = (os.path.abspath(a) for a in sys.argv[1:5])
    with open(os.path.join(source, DOCUMENT), encoding="utf-8") as f:
        found = blocks(f.read())
    names = test_names(source)
    failures, unmet = [], []
    env = None
    for line, marker, info, script in found:
        where = "%s:%d" % (DOCUMENT, line)
        if not info:
            continue
        if not marker:
            failures.append("%s: a ```%s block with no '<!-- run by: ... -->' comment before it" % (where, info))
            continue
        parts = [p.strip() for p in marker["what"].split(";")]
        runner, options = parts[0], parts[1:]
        if runner.startswith("ctest "):
            name = runner[len("ctest "):].strip()
            if name != THIS_TEST:
                if name not in names:
                    failures.append("%s: marked as run by ctest %s, which no tests/ CMakeLists.txt adds" % (where, name))
                continue
        else:
            path = os.path.join(source, runner)
            if not os.path.isfile(path):
                failures.append("%s: marked as run by %s, which does not exist" % (where, runner))
                continue
            with open(path, encoding="utf-8") as f:
                held = f.read()
            if marker["label"]:
                if DOCUMENT not in held or marker["label"] not in held:
                    failures.append("%s: %s does not take the block labelled %s from %s"
                                    % (where, runner, marker["label"], DOCUMENT))
            else:
                missing = [c for c in command_lines(script) if c not in held]
                if missing:
                    failures.append("%s: %s does not run %s" % (where, runner, "; ".join(missing)))
            continue

        # A block this test runs.
        needs, file_name, writes = [], None, []
        for option in options:
            word, _, rest = option.partition(" ")
            if word == "needs":
                needs += rest.split()
            elif word == "file":
                file_name = rest.strip()
            elif word == "writes":
                writes += rest.split()
            else:
                failures.append("%s: unknown marker option '%s'" % (where, option))
        if env is None:
            env = make_scratch(source, build, scratch, cmake)
        print("== %s (```%s%s)" % (where, info, ", needs " + " ".join(needs) if needs else ""), flush=True)
        if needs:
            got = subprocess.run(["bash", os.path.join(source, "tests", "need_packages.sh")] + needs)
            if got.returncode != 0:
                unmet.append("%s (%s)" % (where, " ".join(needs)))
                continue
        if file_name:
            with open(os.path.join(scratch, file_name), "w", encoding="utf-8") as f:
                f.write(script)
            print("written to %s" % file_name)
            continue
        if info != "sh":
            failures.append("%s: this test runs ```sh blocks, not ```%s (mark it 'file NAME'?)" % (where, info))
            continue
        for name in writes:
            if os.path.lexists(os.path.join(scratch, name)):
                os.remove(os.path.join(scratch, name))
        status, output = run_block(script, scratch, env)
        # All of it when it failed; its last lines to show it ran.
        shown = output.splitlines() if status != 0 else output.splitlines()[-3:]
        print("\n".join(shown))
        if status != 0:
            failures.append("%s: failed with status %d" % (where, status))
            continue
        for name in writes:
            path = os.path.join(scratch, name)
            if not os.path.isfile(path) or os.path.getsize(path) == 0:
                failures.append("%s: did not write %s" % (where, name))

    for failure in failures:
        print("FAIL: " + failure, file=sys.stderr)
    if failures:
        print("%d failure(s); the scratch copy is kept in %s" % (len(failures), scratch), file=sys.stderr)
        return 1
    if env is not None:
        shutil.rmtree(scratch)
    if unmet:
        print("skipped: cannot install what these blocks need: " + ", ".join(unmet))
        return 77
    print("%s: all %d fenced blocks checked, every command block run" % (DOCUMENT, len(found)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
