#!/usr/bin/env bash
# Makes sure the Debian packages named as arguments are installed: installs them when run as root,
# otherwise names the command that would. Sourced or run by the build and test scripts.
set -euo pipefail
missing=()
for package in "$@"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
    missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -eq 0 ]; then
  echo "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
else
  echo "missing Debian packages; install them with: sudo apt-get install ${missing[*]}" >&2
  exit 1
fi
