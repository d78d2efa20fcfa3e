#!/usr/bin/env bash
# Builds the Debian package kunden_<version>_<arch>.deb (and its -dbgsym) in ZIEL,
# from a copy of the source tree: the Debian tools build in the tree they are given
# and write beside it, and the working tree is to stay as it is.
#   bash packaging/paket_bauen.sh ZIEL
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: $0 TARGET_FOLDER" >&2; exit 2; }
quelle=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$1"
ziel=$(cd "$1" && pwd)
kopie="$ziel/kunden"

rm -rf "$kopie"
rm -f "$ziel"/kunden_* "$ziel"/kunden-dbgsym_*
mkdir -p "$kopie"
if git -C "$quelle" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    # What git tracks or would track, as it is in the working tree now.
    # shellcheck disable=SC2016 # the loop is the inner shell's, on its own arguments
    git -C "$quelle" ls-files -z --cached --others --exclude-standard |
        (cd "$quelle" && xargs -0 -r sh -c 'for f; do [ -e "$f" ] && printf "%s\0" "$f"; done' sh) |
        tar -C "$quelle" --null -T - -cf - | tar -C "$kopie" -xf -
else
    tar -C "$quelle" --exclude='./build*' --exclude='./obj-*' --exclude='./.git' -cf - . | tar -C "$kopie" -xf -
fi

cd "$kopie"
export DEB_BUILD_OPTIONS="${DEB_BUILD_OPTIONS:-parallel=$(nproc)}"
dpkg-buildpackage -b -us -uc
cd "$ziel"
rm -rf "$kopie"
ls -l "$ziel"/kunden_*.deb "$ziel"/kunden-dbgsym_*.deb
