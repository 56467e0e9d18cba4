"""The package's release number, which is the project's (the VERSION of project() in the top-level
CMakeLists.txt). A built or installed package has it in _built.py; run from the source tree, it is
read from the CMakeLists.txt above the package."""

import os
import re

_PROJECT_LINE = re.compile(r"^project\(helixgen_velkor VERSION ([0-9]+\.[0-9]+\.[0-9]+)", re.MULTILINE)
_PACKAGE_DIR = os.path.dirname(os.path.abspath(__file__))


def source_tree_version(lists=os.path.join(_PACKAGE_DIR, "..", "..", "..", "CMakeLists.txt")):
    """The project's version from its CMakeLists.txt; None when there is none to read."""
    try:
        with open(lists, encoding="utf-8") as file:
            found = _PROJECT_LINE.search(file.read())
    except OSError:
        return None
    return found.group(1) if found else None


try:
    from ._built import VERSION as __version__
except ImportError:
    __version__ = source_tree_version() or "unknown"
