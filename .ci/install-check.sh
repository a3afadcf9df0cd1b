#!/usr/bin/env bash
# The installed program as a user gets it: `cmake --install` of the default build into a fresh
# prefix, then, from a folder of no meaning to it, the program's version and a short report, the
# compare tool's help and the man page. Each failure is one line; any gives exit code 1.
set -uo pipefail
cd "$(dirname "$0")/.."

# man renders the installed page; a fresh Debian machine may lack it.
bash .ci/require-packages.sh man-db groff-base || exit 1

if [ ! -f build/default/build.ninja ]; then
  cmake --preset default >/dev/null || { echo "install-check: the default preset does not configure" >&2; exit 1; }
fi
cmake --build --preset default || { echo "install-check: the default build fails" >&2; exit 1; }

prefix=$(mktemp -d)
elsewhere=$(mktemp -d)
trap 'rm -rf "$prefix" "$elsewhere"' EXIT
cmake --install build/default --prefix "$prefix" >/dev/null ||
  { echo "install-check: cmake --install build/default --prefix $prefix fails" >&2; exit 1; }

failures=0
fail() {
  echo "install-check: $*" >&2
  failures=$((failures + 1))
}

for file in bin/searchbench bin/searchbench-compare; do
  [ -x "$prefix/$file" ] || fail "$file is not installed as a program"
done
[ -s "$prefix/share/man/man1/searchbench.1" ] || fail "share/man/man1/searchbench.1 is not installed"
# Only these: the two programs, searchbench-compare's package and the man page; no test program,
# benchmark or script of the source tree.
package=share/searchbench/python/searchbench_compare
expected=$({ printf '%s\n' ./bin/searchbench ./bin/searchbench-compare ./share/man/man1/searchbench.1
             for module in scripts/searchbench_compare/*.py; do echo "./$package/${module##*/}"; done
           } | LC_ALL=C sort | tr '\n' ' ')
installed=$(cd "$prefix" && find . -type f | LC_ALL=C sort | tr '\n' ' ')
[ "$installed" = "$expected" ] || fail "installed files are $installed"

cd "$elsewhere" || exit 1
version=$("$prefix/bin/searchbench" --version </dev/null 2>&1)
status=$?
[ "$status" -eq 0 ] || fail "searchbench --version: exit code $status"
grep -q '^searchbench [0-9][0-9.]* (commit ' <<<"$version" || fail "searchbench --version printed: $version"

report=$("$prefix/bin/searchbench" --only InstrVq --json record.json </dev/null 2>"$elsewhere/errors")
status=$?
[ "$status" -eq 0 ] || fail "searchbench --only InstrVq: exit code $status: $(head -1 "$elsewhere/errors")"
grep -Eq '^InstrVq +-?[0-9]' <<<"$report" || fail "searchbench --only InstrVq: the report has no InstrVq row"
[ ! -s "$elsewhere/errors" ] || fail "searchbench --only InstrVq wrote to standard error: $(head -1 "$elsewhere/errors")"

"$prefix/bin/searchbench-compare" --help </dev/null | grep -q '^usage: searchbench-compare' ||
  fail "searchbench-compare --help gives no usage"
# The installed package reads the installed program's record.
"$prefix/bin/searchbench-compare" record.json </dev/null 2>"$elsewhere/errors" |
  grep -Eq '^InstrVq/Short +-?[0-9]' ||
  fail "searchbench-compare record.json shows no InstrVq/Short: $(head -1 "$elsewhere/errors")"

page=$(man -l "$prefix/share/man/man1/searchbench.1" 2>&1 </dev/null | cat)
[ -n "$page" ] || fail "man -l searchbench.1 shows nothing"
# Every option the installed program names in --help, with its placeholder.
options=$("$prefix/bin/searchbench" --help </dev/null | sed -n 's/^  \(--[a-z-]*\).*/\1/p')
[ -n "$options" ] || fail "searchbench --help names no option"
for option in $options; do
  grep -q -- "$option" <<<"$page" || fail "the man page does not name $option"
done

[ "$failures" -eq 0 ] || exit 1
echo "install-check: the installed program, searchbench-compare and the man page work from another folder"
