"""Builds the package with the library in it: cmake configures the project above this folder in a
temporary build folder, builds libvelkor from the engine's sources, and the library goes into the
package as velkor/libvelkor.so.1, beside the code that loads it; the record's declaration,
engine/frame_vertex_fields.txt, which the package reads its FrameVertex from, goes in beside it. The package's version is the
project's, read from its CMakeLists.txt; both go into velkor/_built.py.

Everything setuptools writes (its build folder, the egg-info) goes to a temporary folder too, so
that an install leaves nothing behind in the source tree.
"""

import atexit
import os
import shutil
import subprocess
import sys
import tempfile

from setuptools import setup
from setuptools.command.build_py import build_py

try:
    from wheel.bdist_wheel import bdist_wheel
except ImportError:  # without the wheel package pip says what to install
    bdist_wheel = None

HERE = os.path.dirname(os.path.abspath(__file__))
PROJECT = os.path.normpath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, HERE)
from velkor._version import source_tree_version  # noqa: E402

VERSION = source_tree_version()
if VERSION is None:
    sys.exit("setup.py: no project(helixgen_velkor VERSION ...) in the CMakeLists.txt above bindings/python")
LIBRARY = "libvelkor.so.1"  # the library's SONAME, the name the package loads it by
RECORD_DECLARATION = os.path.join(PROJECT, "engine", "frame_vertex_fields.txt")

SCRATCH = tempfile.mkdtemp(prefix="velkor-python-build-")
atexit.register(shutil.rmtree, SCRATCH, True)


def build_library(build_dir):
    """libvelkor built by cmake from the project's sources in build_dir; its path."""
    jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL") or str(os.cpu_count() or 1)
    commands = [
        ["cmake", "-S", PROJECT, "-B", build_dir, "-DCMAKE_BUILD_TYPE=Release",
         "-DHELIX_BUILD_TESTS=OFF", "-DHELIX_BUILD_BENCH=OFF", "-DHELIX_WASM=OFF"],
        ["cmake", "--build", build_dir, "--target", "velkor", "--parallel", jobs],
    ]
    for command in commands:
        try:
            subprocess.run(command, check=True, stdout=sys.stderr)
        except FileNotFoundError:
            sys.exit("setup.py: cmake not found; the package builds libvelkor with cmake and g++ "
                     "(Debian: apt-get install cmake g++)")
        except subprocess.CalledProcessError as error:
            sys.exit("setup.py: building libvelkor failed: %s" % " ".join(error.cmd))
    return os.path.realpath(os.path.join(build_dir, "engine", LIBRARY))


class BuildWithLibrary(build_py):
    def run(self):
        super().run()
        package = os.path.join(self.build_lib, "velkor")
        shutil.copyfile(build_library(os.path.join(SCRATCH, "cmake")), os.path.join(package, LIBRARY))
        shutil.copyfile(RECORD_DECLARATION, os.path.join(package, os.path.basename(RECORD_DECLARATION)))
        with open(os.path.join(package, "_built.py"), "w", encoding="utf-8") as file:
            file.write('"""Written when the package was built."""\n\nVERSION = %r\nLIBRARY = %r\n'
                       % (VERSION, LIBRARY))


commands = {"build_py": BuildWithLibrary}
if bdist_wheel is not None:
    class PlatformWheel(bdist_wheel):
        """A wheel for this machine's kind (it holds a compiled library) and any Python 3."""

        def finalize_options(self):
            super().finalize_options()
            self.root_is_pure = False

        def get_tag(self):
            return ("py3", "none", super().get_tag()[2])

    commands["bdist_wheel"] = PlatformWheel

setup(
    version=VERSION,
    cmdclass=commands,
    options={"build": {"build_base": os.path.join(SCRATCH, "build")},
             "egg_info": {"egg_base": SCRATCH}},
)
