"""Every relative link of README.md and docs/*.md names a file of the tree, and every #anchor a
heading of the page it points into, so that moving a section cannot leave a link behind.

    links_test.py SOURCE_DIR

Links to other sites (http:, https:, mailto:) are not followed. Anchors are the headings as
GitHub names them: lower case, punctuation but - and _ dropped, spaces as hyphens.

Exit status: 0, or 1 naming each link that points nowhere.
"""

import glob
import os
import re
import sys

# [text](target) and ![alt](target); a target holds no space or closing parenthesis.
LINK = re.compile(r"!?\[[^\]]*\]\(([^)\s]+)\)")
HEADING = re.compile(r"^#{1,6}\s+(.*?)\s*#*\s*$")
FENCE = re.compile(r"^\s*(```|~~~)")


def anchor(heading):
    text = heading.strip().lower().replace("`", "")
    text = re.sub(r"[^\w\- ]", "", text)
    return text.replace(" ", "-")


def prose_lines(path):
    """The lines of a page outside its fenced blocks, with their numbers."""
    inside = False
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            if FENCE.match(line):
                inside = not inside
                continue
            if not inside:
                yield number, line


def anchors(path):
    found = set()
    for _, line in prose_lines(path):
        heading = HEADING.match(line)
        if heading:
            found.add(anchor(heading[1]))
    return found


def main():
    source = os.path.abspath(sys.argv[1])
    pages = [os.path.join(source, "README.md")] + sorted(glob.glob(os.path.join(source, "docs", "*.md")))
    failures = []
    checked = 0
    for page in pages:
        for number, line in prose_lines(page):
            for target in LINK.findall(line):
                if re.match(r"^[a-z]+:", target):
                    continue
                checked += 1
                where = "%s:%d: %s" % (os.path.relpath(page, source), number, target)
                path, _, fragment = target.partition("#")
                resolved = os.path.normpath(os.path.join(os.path.dirname(page), path)) if path else page
                if not os.path.exists(resolved):
                    failures.append("%s: no such file" % where)
                elif fragment and (not resolved.endswith(".md") or fragment not in anchors(resolved)):
                    failures.append("%s: no heading #%s there" % (where, fragment))
    for failure in failures:
        print("FAIL: " + failure, file=sys.stderr)
    if failures:
        return 1
    print("%d relative links of %d pages point where they say" % (checked, len(pages)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
