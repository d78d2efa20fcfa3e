#!/usr/bin/env bash
# Runs COMMAND where uid 65534, whom root's test passes drop to, can reach ORDNER:
#   tests/fuer_nutzer_erreichbar.sh ORDNER COMMAND [ARGS...]
# A checkout may lie in a folder that only its owner may enter (root's home is 0700 on
# Debian), and the ordinary user then cannot open a test program or a fixture of it.
# As root, COMMAND (still root) then runs in a mount namespace of its own, in which the
# first folder on the way that uid 65534 may not enter is covered by an empty tmpfs
# holding only the way down to ORDNER, with ORDNER itself bound there. The paths stay
# the same, as CTest's files and the fixtures' compiled-in places need, nothing else
# of that folder shows, and outside the namespace nothing changes. Otherwise COMMAND
# runs as it is.
set -euo pipefail
ordner=$(cd "$1" && pwd -P)
shift
darf_hinein() { setpriv --reuid=65534 --regid=65534 --clear-groups test -x "$1" 2>/dev/null; }
if [ "$(id -u)" -ne 0 ] || darf_hinein "$ordner"; then exec "$@"; fi

gesperrt=""
weg=""
IFS=/ read -ra teile <<<"${ordner#/}"
for teil in "${teile[@]}"; do
    weg="$weg/$teil"
    if ! darf_hinein "$weg"; then
        gesperrt=$weg
        break
    fi
done

if ! unshare --mount true 2>/dev/null; then
    echo "no mount namespace can be made here (unshare --mount), so uid 65534 cannot reach $ordner below $gesperrt" >&2
    exit 1
fi
# ORDNER is held open while the tmpfs covers the way to it; mount must bind what the
# descriptor holds, not a path it would look up again under the tmpfs.
exec unshare --mount --propagation private bash -c '
    set -euo pipefail
    gesperrt=$1 ordner=$2
    shift 2
    exec 9<"$ordner"
    mount -t tmpfs -o mode=0755,size=1m kunden-weg "$gesperrt"
    (umask 022 && mkdir -p "$ordner")
    mount --no-canonicalize --bind /proc/self/fd/9 "$ordner"
    exec 9<&-
    # The working folder, looked up again, lies in the bound ORDNER as well (one
    # outside it, under the tmpfs, is kept as it was).
    cd "$PWD" 2>/dev/null || true
    if ! setpriv --reuid=65534 --regid=65534 --clear-groups test -x "$ordner" 2>/dev/null; then
        echo "uid 65534 may not enter $ordner (mode $(stat -c %a "$ordner")) or a folder between it and $gesperrt: chmod o+x them to run this" >&2
        exit 1
    fi
    exec "$@"' fuer_nutzer_erreichbar "$gesperrt" "$ordner" "$@"
