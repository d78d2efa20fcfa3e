#!/usr/bin/env bash
# Runs a program of the Windows build under wine64, as CTest's emulator for the
# cross-compiled tests (CMAKE_CROSSCOMPILING_EMULATOR) and for build.sh:
#   packaging/windows/pruefung/unter_wine.sh PROGRAM.exe [ARGS...]
#   packaging/windows/pruefung/unter_wine.sh wineserver -w      (waits for the prefix's programs)
#   packaging/windows/pruefung/unter_wine.sh --prefix           (makes the prefix, names its folder)
# Wine runs as an ordinary user with a prefix of its own: as root, file calls answer
# as they never would for a user (every file writable), so root runs it as uid 65534.
# The prefix lives in $KUNDEN_WINE_HEIM (made on first use, with wineboot; default
# ${XDG_CACHE_HOME:-~/.cache}/kunden/wine, as root /var/tmp/kunden-wine-65534, or one
# for the checkout where uid 65534 cannot reach it, below).
# What wine needs said differently:
# - it passes no QT_* variable to a Windows program (a Linux Qt's settings would
#   mislead it); WINEQT_* reaches the program as QT_*, so QT_* are passed on that way;
# - a Qt Test program's standard output is lost when it is a pipe or a file, so a test
#   program (test_*.exe) writes its log to a file (-o FILE,txt), shown afterwards;
# - names with umlauts need a UTF-8 locale on the Linux side.
set -euo pipefail
hier=$(cd "$(dirname "$0")" && pwd)
programm=$1
shift

nutzer=()
if [ "$(id -u)" -eq 0 ]; then
    heim=${KUNDEN_WINE_HEIM:-/var/tmp/kunden-wine-65534}
    # The build's programs and fixtures lie in the checkout, which may lie in a folder
    # only root may enter; then wine runs where uid 65534 reaches it. One wine server
    # serves every program of a prefix, and a server started for another checkout,
    # outside that view, would not find this one's programs: such a checkout gets a
    # prefix of its own.
    quelle=$(cd "$hier/../../.." && pwd -P)
    if ! setpriv --reuid=65534 --regid=65534 --clear-groups test -x "$quelle" 2>/dev/null; then
        heim=${KUNDEN_WINE_HEIM:-/var/tmp/kunden-wine-65534-$(printf %s "$quelle" | md5sum | cut -c1-12)}
    fi
    nutzer=(bash "$hier/../../../tests/fuer_nutzer_erreichbar.sh" "$quelle"
            setpriv --reuid=65534 --regid=65534 --clear-groups)
else
    heim=${KUNDEN_WINE_HEIM:-${XDG_CACHE_HOME:-$HOME/.cache}/kunden/wine}
fi
bash "$hier/wine_vorbereiten.sh" "$heim"

umgebung=(HOME="$heim" WINEPREFIX="$heim/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" LANG=C.UTF-8
          LC_ALL=C.UTF-8 TMPDIR="$heim/tmp")
while IFS='=' read -r name wert; do
    case "$name" in QT_*) umgebung+=("WINE$name=$wert") ;; esac
done < <(env)

if [ "$programm" = --prefix ]; then
    echo "$heim/prefix"
    exit 0
fi
name=$(basename "$programm")
# The prefix's server itself (wineserver -w: wait until every program has ended).
if [ "$name" = wineserver ]; then
    exec "${nutzer[@]}" env "${umgebung[@]}" wineserver "$@"
fi
if [[ "$name" == test_*.exe ]]; then
    protokoll=$(mktemp "$heim/tmp/protokoll.XXXXXX")
    chmod 666 "$protokoll"
    status=0
    "${nutzer[@]}" env "${umgebung[@]}" wine "$programm" "$@" -o "$protokoll,txt" </dev/null || status=$?
    cat "$protokoll"
    rm -f "$protokoll"
    exit $status
fi
exec "${nutzer[@]}" env "${umgebung[@]}" wine "$programm" "$@"
