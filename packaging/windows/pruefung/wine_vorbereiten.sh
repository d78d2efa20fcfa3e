#!/usr/bin/env bash
# Makes the wine prefix the Windows tests run in, once: wine_vorbereiten.sh HEIM
# (HEIM/prefix; as root for uid 65534, who then owns HEIM). Arial, which the window's
# form names, is mapped to Liberation Sans, as fontconfig does on Linux; wine's crash
# dialog is off, so that a failing program ends instead of waiting for a click.
set -euo pipefail
heim=$1

# Tests that start side by side on a new machine find no prefix: the first to hold the
# lock makes the home and the prefix, the others wait for it. The lock lies beside the
# home, which may not exist yet, in a folder that may be shared (as /var/tmp) with the
# kernel's link protections off: it is made with O_EXCL (noclobber), which follows no
# link, and used only as this user's own plain file, which no one else can swap there.
eltern=$(dirname "$heim")
sperre="$eltern/.$(basename "$heim").sperre"
mkdir -p "$eltern"
if [ ! -e "$sperre" ] && [ ! -L "$sperre" ]; then
    (set -C && : >"$sperre") 2>/dev/null || true
fi
if [ -L "$sperre" ] || [ ! -f "$sperre" ] || [ "$(stat -c %u "$sperre")" != "$(id -u)" ]; then
    echo "$sperre, the prefix's lock, could not be made or is not a plain file of uid $(id -u): set KUNDEN_WINE_HEIM to a folder of its own" >&2
    exit 1
fi
exec 9<"$sperre"
flock 9

nutzer=()
if [ "$(id -u)" -eq 0 ]; then
    nutzer=(setpriv --reuid=65534 --regid=65534 --clear-groups)
    if [ ! -e "$heim" ] && [ ! -L "$heim" ]; then
        mkdir -m 700 "$heim"
        chown 65534:65534 "$heim"
    fi
    # A folder of that name made by someone else is not used.
    if [ -L "$heim" ] || [ ! -d "$heim" ] || [ "$(stat -c %u "$heim")" != 65534 ]; then
        echo "$heim does not belong to uid 65534: set KUNDEN_WINE_HEIM to a folder of its own" >&2
        exit 1
    fi
else
    mkdir -p -m 700 "$heim"
fi
[ -f "$heim/prefix/kunden-fertig" ] && exit 0
"${nutzer[@]}" mkdir -p "$heim/tmp"
w() { "${nutzer[@]}" env HOME="$heim" WINEPREFIX="$heim/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" "$@"; }
echo "Making a wine prefix in $heim/prefix (once)" >&2
w wine wineboot --init >/dev/null 2>&1
w wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v Arial /d 'Liberation Sans' /f >/dev/null 2>&1
w wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
w wineserver -w
"${nutzer[@]}" touch "$heim/prefix/kunden-fertig"
