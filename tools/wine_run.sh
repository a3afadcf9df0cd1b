#!/usr/bin/env bash
# Runs a Windows program under Wine in a Wine prefix of its own, quietly: no debug channels, no
# prompts to install Mono or Gecko, no window. The prefix is made on first use.
# Usage: wine_run.sh PREFIX PROGRAM [ARGUMENT...]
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
exec wine "$@"
