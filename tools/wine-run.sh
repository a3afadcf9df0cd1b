#!/usr/bin/env bash
# Runs a Windows program under Wine in a Wine prefix of its own, quietly: no debug channels, no
# prompts to install Mono or Gecko, no window. The prefix is made on first use.
# Usage: tools/wine-run.sh PREFIX PROGRAM [ARGUMENT...]
set -euo pipefail
WINEPREFIX=$(realpath -m "$1")  # Wine wants it absolute
export WINEPREFIX
shift
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  # Several tests may start at once on a fresh prefix: one of them makes it, the others wait.
  (
    flock 9
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
      wineboot -i >/dev/null 2>&1 || true
      wineserver -w
    fi
  ) 9>"$WINEPREFIX.lock"
fi
# Now and then, with many programs starting at once, Wine fails to start one at all ("ShellExecuteEx
# failed"), before any of it has run; such a start is tried once more. So is a run that Wine
# itself dies of a segmentation fault in (status 139, the Unix signal: a fault of the Windows
# program is an exception that Wine reports with its own status): with a dozen 32-bit test
# programs of a tenth of a second running at once, one in a few hundred did so as it exited, after
# all its output. What the program itself writes to standard error is passed on after it ends.
errors=$(mktemp)
trap 'rm -f "$errors"' EXIT
for attempt in 1 2; do
  status=0
  wine "$@" 2>"$errors" || status=$?
  if [ "$status" -eq 0 ] || [ "$attempt" -eq 2 ]; then break; fi
  if [ "$status" -ne 139 ] && ! grep -q 'ShellExecuteEx failed' "$errors"; then break; fi
done
cat "$errors" >&2
exit "$status"
