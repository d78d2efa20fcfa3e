#!/usr/bin/env bash
# The first Windows tests on a new machine start side by side, with no wine prefix yet:
# this starts several programs through unter_wine.sh at the same instant, with a prefix
# folder that does not exist, and checks that every one of them ran, that the prefix was
# made once, and, as root, that it belongs to the user wine runs as.
#   packaging/windows/pruefung/wine_gleichzeitig_pruefen.sh [ORDNER]
# ORDNER, which must not exist yet, holds all the check makes and is removed afterwards
# (default: a new folder in ${TMPDIR:-/var/tmp}). The prefix lies in a shared folder
# in it (sticky, writable by all, as /var/tmp), where a new machine has its own.
set -euo pipefail
hier=$(cd "$(dirname "$0")" && pwd)
anzahl=8

if [ $# -gt 0 ]; then
    arbeit=$1
    mkdir -m 700 "$arbeit"
else
    arbeit=$(mktemp -d "${TMPDIR:-/var/tmp}/kunden-wine-gleichzeitig.XXXXXX")
fi
chmod 711 "$arbeit"
mkdir -m 1777 "$arbeit/geteilt"
heim=$arbeit/geteilt/heim
aufraeumen() {
    if [ -d "$heim/prefix" ]; then
        KUNDEN_WINE_HEIM=$heim bash "$hier/unter_wine.sh" wineserver -k >/dev/null 2>&1 || true
    fi
    rm -rf "$arbeit"
}
trap aufraeumen EXIT

# The calls wait behind a lock the check holds until all of them are ready, so that
# they start together as CTest's first suites do, not one after the other.
exec 8>"$arbeit/start"
flock 8
for i in $(seq "$anzahl"); do
    (
        exec 8>&-
        touch "$arbeit/bereit.$i"
        flock -s "$arbeit/start" true
        status=0
        KUNDEN_WINE_HEIM=$heim bash "$hier/unter_wine.sh" cmd /c echo gelaufen \
            >"$arbeit/ausgabe.$i" 2>"$arbeit/fehler.$i" </dev/null || status=$?
        echo $status >"$arbeit/status.$i"
    ) &
done
until [ "$(find "$arbeit" -name 'bereit.*' | wc -l)" -eq "$anzahl" ]; do sleep 0.05; done
sleep 0.2
flock -u 8
wait

fehler=0
for i in $(seq "$anzahl"); do
    if [ "$(cat "$arbeit/status.$i")" != 0 ] || ! grep -q gelaufen "$arbeit/ausgabe.$i"; then
        echo "call $i of $anzahl failed (exit status $(cat "$arbeit/status.$i")):" >&2
        cat "$arbeit/ausgabe.$i" "$arbeit/fehler.$i" >&2
        fehler=1
    fi
done
gemacht=$(cat "$arbeit"/fehler.* | grep -c '^Making a wine prefix' || true)
if [ "$gemacht" != 1 ]; then
    echo "the prefix was made $gemacht times by $anzahl calls, not once" >&2
    fehler=1
fi
if [ "$(id -u)" -eq 0 ] && [ "$(stat -c %u "$heim")" != 65534 ]; then
    echo "$heim belongs to uid $(stat -c %u "$heim"), not to uid 65534, whom wine runs as" >&2
    fehler=1
fi
[ $fehler -eq 0 ] || exit 1
echo "$anzahl programs under wine, started side by side with no prefix yet: all ran, the prefix made once"
