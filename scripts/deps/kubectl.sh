#!/usr/bin/env bash
# Debian's kubectl (kubernetes-client) for the Kubernetes tool's tests, unpacked into
# $1 (a folder of the build tree) and kept there; the machine's own kubectl may be
# another one. Prints the program's path.
set -euo pipefail
dest=$1
program="$dest/usr/bin/kubectl"
if [ ! -x "$program" ]; then
  mkdir -p "$dest/deb"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  # A fresh machine may not have read the package lists yet.
  (cd "$dest/deb" && rm -f ./*.deb && { apt-get download -qq kubernetes-client >/dev/null 2>&1 ||
    { $sudo apt-get update -qq >/dev/null && apt-get download -qq kubernetes-client >/dev/null 2>&1; }; })
  dpkg-deb -x "$dest"/deb/kubernetes-client_*.deb "$dest"
fi
echo "$program"
