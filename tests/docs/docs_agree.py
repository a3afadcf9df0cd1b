"""The documents name the options and the exit codes the program names in --help.

Usage: docs_agree.py SOURCE_DIR [--man PAGE] -- PROGRAM...
  (PROGRAM...: the program, after its emulator where there is one)

The README's section "## Options and exit codes" and doc/cli.md's sections "## Options" and
"## Exit codes" each hold Markdown tables: an option row's first cell is the option in backticks
with its placeholder (`--budget SECONDS`), an exit code row's the bare number. With --man, the
man page must render without a warning and name every option. Each mismatch is one line naming
the option or the code and the file; any gives exit code 1.
"""
import re
import subprocess
import sys

README = ("README.md", "## Options and exit codes", "## Options and exit codes")
CLI_PAGE = ("doc/cli.md", "## Options", "## Exit codes")
OPTION_CELL = re.compile(r"^`(--[a-z][a-z-]*(?: \S+)?)`$")
CODE_CELL = re.compile(r"^([0-9]+)$")
HELP_CODE_LINE = re.compile(r"^ *([0-9]+) \S")


def help_tables(command):
    """The options (with their placeholders) and the exit codes that --help names."""
    text = subprocess.run(command + ["--help"], check=True, capture_output=True,
                          text=True).stdout.replace("\r", "")
    lines = text.split("\n")
    # The text column: where the lines that carry on an option's text start.
    column = next(len(line) - len(line.lstrip(" ")) for line in lines
                  if line.startswith("   "))
    options, codes = [], []
    in_codes = False
    for line in lines:
        if line == "Exit codes:":
            in_codes = True
        elif in_codes and HELP_CODE_LINE.match(line):
            codes.append(HELP_CODE_LINE.match(line).group(1))
        elif line.startswith("  --"):
            beside = len(line) <= column or line[column - 1] == " "
            options.append((line[:column] if beside else line).strip())
    return options, codes


def section(lines, heading):
    """The lines under the heading up to the next heading of its level or above; None without."""
    if heading not in lines:
        return None
    start = lines.index(heading) + 1
    level = heading.split(" ")[0]
    end = next((i for i in range(start, len(lines))
                if lines[i].startswith("#") and len(lines[i].split(" ")[0]) <= len(level)),
               len(lines))
    return lines[start:end]


def first_cells(lines, pattern):
    cells = []
    for line in lines:
        if line.startswith("|"):
            match = pattern.match(line.split("|")[1].strip())
            if match:
                cells.append(match.group(1))
    return cells


def compare(file, what, documented, named):
    problems = []
    for item in sorted(set(documented) - set(named), key=documented.index):
        problems.append(f"{file}: {what} {item} is not in --help")
    for item in named:
        if item not in documented:
            problems.append(f"{file}: {what} {item} of --help is missing")
    for item in sorted({i for i in documented if documented.count(i) > 1}):
        problems.append(f"{file}: {what} {item} is listed more than once")
    return problems


def check_document(source, document, options, codes):
    file, option_heading, code_heading = document
    with open(f"{source}/{file}", encoding="utf-8") as text:
        lines = text.read().split("\n")
    problems = []
    option_lines = section(lines, option_heading)
    code_lines = section(lines, code_heading)
    for heading, found in ((option_heading, option_lines), (code_heading, code_lines)):
        if found is None:
            problems.append(f'{file}: no section headed "{heading}"')
    if problems:
        return sorted(set(problems))
    problems += compare(file, "option", first_cells(option_lines, OPTION_CELL), options)
    problems += compare(file, "exit code", first_cells(code_lines, CODE_CELL), codes)
    return problems


def check_man_page(page, options):
    rendered = subprocess.run(["groff", "-man", "-Tutf8", "-ww", "-P-cbou", page],
                              capture_output=True, text=True)
    problems = [f"{page}: groff: {line}" for line in rendered.stderr.splitlines()]
    if rendered.returncode != 0:
        problems.append(f"{page}: groff ended with {rendered.returncode}")
    text = rendered.stdout.replace("\u2010", "-").replace("\u2212", "-")
    for option in options:
        if not re.search(r"(^|\s)" + re.escape(option) + r"(\s|$)", text, re.MULTILINE):
            problems.append(f"{page}: option {option} of --help is missing")
    return problems


def main(argv):
    if "--" not in argv or argv.index("--") < 2:
        print(__doc__.split("\n\n")[1], file=sys.stderr)
        return 64
    split = argv.index("--")
    source, rest, command = argv[1], argv[2:split], argv[split + 1:]
    if rest and (rest[0] != "--man" or len(rest) != 2):
        print(__doc__.split("\n\n")[1], file=sys.stderr)
        return 64
    page = rest[1] if rest else None
    options, codes = help_tables(command)
    problems = []
    for document in (CLI_PAGE, README):
        problems += check_document(source, document, options, codes)
    if page:
        problems += check_man_page(page, options)
    for problem in problems:
        print(problem)
    if problems:
        return 1
    print(f"the documents name the {len(options)} options and {len(codes)} exit codes of --help")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
