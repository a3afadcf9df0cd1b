#!/usr/bin/env python3
"""doc/layout.md maps every room of the tree, one line each, and names no room that is gone.

A room is a folder that holds files, below the source tree's top; a line of the map starts with
"- `ROOM/`:". The dated evidence's own folders (below doc/results/) and build folders are not
rooms. Prints one line per room missing from the map, per line naming no room, and per room named
twice; exits 1 on any. With --fixture, checks a small tree made for the purpose, whose map misses
one room and names one that is gone, to show that the check finds both.
"""
import os
import re
import subprocess
import sys
import tempfile

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
ENTRY = re.compile(r"^- `([^`]+)/`:")
# Not rooms: what git and the builds make, and the folders a dated page keeps its plots in.
LEFT_OUT = re.compile(r"^(\.git|build[^/]*|.*__pycache__|doc/results/.+)$")


def files_git_sees(root):
    """The files of a git work tree, tracked or not but not ignored; None outside one."""
    if not os.path.exists(os.path.join(root, ".git")):
        return None
    try:
        listing = subprocess.run(["git", "-C", root, "ls-files", "-z", "--cached", "--others",
                                  "--exclude-standard"], capture_output=True, check=True)
    except (OSError, subprocess.CalledProcessError):
        return None
    return [name for name in listing.stdout.decode().split("\0") if name]


def rooms(root):
    files = files_git_sees(root)
    if files is not None:
        folders = {os.path.dirname(name) for name in files if os.path.exists(os.path.join(root, name))}
        return {folder for folder in folders if folder and not LEFT_OUT.match(folder)}
    found = set()
    for folder, subfolders, files in os.walk(root):
        relative = os.path.relpath(folder, root).replace(os.sep, "/")
        if relative != "." and LEFT_OUT.match(relative):
            subfolders[:] = []
            continue
        if relative != "." and files:
            found.add(relative)
    return found


def mapped(page):
    named = []
    with open(page, encoding="utf-8") as lines:
        for line in lines:
            match = ENTRY.match(line)
            if match:
                named.append(match.group(1))
    return named


def fixture(root):
    for room in ("kept", "unmapped", "doc"):
        os.makedirs(os.path.join(root, room))
        with open(os.path.join(root, room, "file.txt"), "w", encoding="utf-8") as file:
            file.write("x\n")
    with open(os.path.join(root, "doc", "layout.md"), "w", encoding="utf-8") as page:
        page.write("# Layout\n\n- `kept/`: kept.\n- `doc/`: this.\n- `gone/`: removed.\n")


def main():
    if sys.argv[1:] == ["--fixture"]:
        with tempfile.TemporaryDirectory() as root:
            fixture(root)
            return check(root)
    return check(sys.argv[1] if len(sys.argv) > 1 else ROOT)


def check(root):
    tree = rooms(root)
    named = mapped(os.path.join(root, "doc", "layout.md"))
    problems = [f"doc/layout.md: `{room}/` is named twice" for room in sorted(set(named))
                if named.count(room) > 1]
    problems += [f"doc/layout.md: no line for `{room}/`" for room in sorted(tree - set(named))]
    problems += [f"doc/layout.md: `{room}/` is not a room of the tree"
                 for room in sorted(set(named) - tree)]
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
