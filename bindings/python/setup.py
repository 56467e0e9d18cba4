"""The package's version is the project's, read from the CMakeLists.txt above this folder, and is
written into the built package as velkor/_built.py, where an installed package finds it."""

import os
import sys

from setuptools import setup
from setuptools.command.build_py import build_py

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from velkor._version import source_tree_version  # noqa: E402

VERSION = source_tree_version()
if VERSION is None:
    sys.exit("setup.py: no project(helixgen_velkor VERSION ...) in the CMakeLists.txt above bindings/python")


class BuildWithVersion(build_py):
    def run(self):
        super().run()
        target = os.path.join(self.build_lib, "velkor", "_built.py")
        with open(target, "w", encoding="utf-8") as file:
            file.write('"""Written when the package was built."""\n\nVERSION = %r\nLIBRARY = None\n' % VERSION)


setup(version=VERSION, cmdclass={"build_py": BuildWithVersion})
