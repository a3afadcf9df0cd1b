#!/usr/bin/env python3
"""Every relative link of the project's Markdown pages leads somewhere.

A link to a file must name a file or folder of the tree; a link with an anchor into a Markdown
page must name one of that page's headings, as GitHub makes anchors of them. Prints one line per
broken link and exits 1; with no argument, checks every page of the source tree it lies in.
"""
import os
import re
import sys

LINK = re.compile(r"\]\(([^)\s]+)\)")
HEADING = re.compile(r"^#{1,6}\s+(.*?)\s*#*\s*$")
FENCE = re.compile(r"^\s*(```|~~~)")
# Pages broken on purpose, to show that the check finds what it should.
FIXTURES = "tests/docs/broken_links/"


def anchor_of(heading):
    """GitHub's anchor of a heading: lower case, punctuation dropped, spaces to hyphens."""
    text = re.sub(r"`|\*|_(?=\W)|(?<=\W)_", "", heading).strip().lower()
    text = re.sub(r"[^\w\- ]", "", text)
    return text.replace(" ", "-")


def lines_outside_code(path):
    in_fence = False
    with open(path, encoding="utf-8") as page:
        for number, line in enumerate(page, 1):
            if FENCE.match(line):
                in_fence = not in_fence
                continue
            if not in_fence and not line.startswith("    "):
                yield number, line


def anchors_of(path):
    seen = {}
    anchors = set()
    for _, line in lines_outside_code(path):
        match = HEADING.match(line)
        if not match:
            continue
        anchor = anchor_of(match.group(1))
        count = seen.get(anchor, 0)
        seen[anchor] = count + 1
        anchors.add(anchor if count == 0 else f"{anchor}-{count}")
    return anchors


def broken_links(page):
    problems = []
    folder = os.path.dirname(page)
    for number, line in lines_outside_code(page):
        for target in LINK.findall(line):
            if re.match(r"^[a-z]+:", target):
                continue  # http:, mailto: and the like are not ours to check
            path, _, anchor = target.partition("#")
            resolved = os.path.normpath(os.path.join(folder, path)) if path else page
            if not os.path.exists(resolved):
                problems.append(f"{page}:{number}: {target}: no such file")
            elif anchor and resolved.endswith(".md") and anchor not in anchors_of(resolved):
                problems.append(f"{page}:{number}: {target}: no heading makes that anchor")
    return problems


def pages_of_the_tree():
    """The Markdown pages of the sources: not those of builds, hidden folders or the fixtures."""
    for folder, subfolders, files in os.walk("."):
        subfolders[:] = [name for name in subfolders
                         if not name.startswith(".") and not name.startswith("build")]
        for name in files:
            page = os.path.normpath(os.path.join(folder, name))
            if name.endswith(".md") and not page.startswith(FIXTURES):
                yield page


def main(arguments):
    if arguments:
        pages = arguments
    else:
        os.chdir(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
        pages = sorted(pages_of_the_tree())
    problems = [problem for page in pages for problem in broken_links(page)]
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
