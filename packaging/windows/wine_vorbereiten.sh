#!/usr/bin/env bash
# Makes the wine prefix the Windows tests run in, once: wine_vorbereiten.sh HEIM
# (HEIM/prefix; as root for uid 65534, who then owns HEIM). Arial, which the window's
# form names, is mapped to Liberation Sans, as fontconfig does on Linux; wine's crash
# dialog is off, so that a failing program ends instead of waiting for a click.
set -euo pipefail
heim=$1
[ -f "$heim/prefix/kunden-fertig" ] && exit 0

nutzer=()
if [ "$(id -u)" -eq 0 ]; then
    nutzer=(setpriv --reuid=65534 --regid=65534 --clear-groups)
    if [ ! -d "$heim" ]; then
        mkdir -m 700 "$heim"
        chown 65534:65534 "$heim"
    fi
    # A folder of that name made by someone else is not used.
    if [ -L "$heim" ] || [ "$(stat -c %u "$heim")" != 65534 ]; then
        echo "$heim does not belong to uid 65534: set KUNDEN_WINE_HEIM to a folder of its own" >&2
        exit 1
    fi
else
    mkdir -p -m 700 "$heim"
fi
# Several tests may start at once: one of them makes the prefix, the others wait.
exec 9>>"$heim/.sperre"
flock 9
[ -f "$heim/prefix/kunden-fertig" ] && exit 0
"${nutzer[@]}" mkdir -p "$heim/tmp"
w() { "${nutzer[@]}" env HOME="$heim" WINEPREFIX="$heim/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" "$@"; }
echo "Making a wine prefix in $heim/prefix (once)" >&2
w wine wineboot --init >/dev/null 2>&1
w wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v Arial /d 'Liberation Sans' /f >/dev/null 2>&1
w wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
w wineserver -w
"${nutzer[@]}" touch "$heim/prefix/kunden-fertig"
