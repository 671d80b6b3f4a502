#!/usr/bin/env bash
# Installs the Debian packages of tools/debian-packages.txt that are missing, of the groups
# named as arguments (all groups without any). As root it runs apt-get; with a sudo that asks
# no password, sudo apt-get; otherwise it prints the one apt-get command that would, and exits
# 0, so that the build goes on with what is there. On a system without dpkg it does nothing.
set -euo pipefail
list="$(dirname "$0")/debian-packages.txt"
command -v dpkg-query >/dev/null 2>&1 || exit 0

missing=()
while read -r package group _; do
  case "$package" in '' | '#'*) continue ;; esac
  if [ $# -gt 0 ] && [[ " $* " != *" $group "* ]]; then
    continue
  fi
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
    missing+=("$package")
done <"$list"
[ ${#missing[@]} -eq 0 ] && exit 0

command="apt-get install -y --no-install-recommends ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
  sudo=()
elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
  sudo=(sudo)
else
  echo "Missing Debian packages; as root, install them with:"
  echo "  apt-get update && $command"
  exit 0
fi
echo "Installing the missing Debian packages: ${missing[*]}"
"${sudo[@]}" apt-get update -q
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends \
  "${missing[@]}"
