#!/usr/bin/env bash
# The installer and the installed program under wine, on the display this runs on
# (xvfb-run, from windows_pruefen.sh):  installer_pruefen.sh BUILD_DIR
# In a wine prefix of its own, as an ordinary user: the installer installs silently
# (/S), with its Start-menu entry and its entry in the programs list; the installed
# kunden.exe opens its window, loads a file through the system's open dialog, sorts,
# saves through the save dialog (the bytes are checked against the file sorted by
# customer number), shows the error box for a missing file and ends on "Ende"; the
# uninstaller (/S) then leaves none of the installed files, the entry or the key.
# Screenshots go to BUILD_DIR/bilder/.
set -euo pipefail
# The program shows its window on this display, whatever platform the tests before used.
unset QT_QPA_PLATFORM QT_SCALE_FACTOR
bau=$(cd "$1" && pwd)
hier=$(cd "$(dirname "$0")" && pwd)
setup=$(ls "$bau"/kunden-*-setup.exe | head -n 1)
bilder="$bau/bilder"
rm -rf "$bilder"
mkdir -p "$bilder"

# A prefix where Kunden has never been.
heim=$(mktemp -d "${TMPDIR:-/var/tmp}/kunden-installer.XXXXXX")
export KUNDEN_WINE_HEIM=$heim
if [ "$(id -u)" -eq 0 ]; then
    chown 65534:65534 "$heim"
    # The display's key, readable by the user wine runs as.
    if [ -n "${XAUTHORITY:-}" ] && [ -f "$XAUTHORITY" ]; then
        cp "$XAUTHORITY" "$heim/.Xauthority"
        chown 65534:65534 "$heim/.Xauthority"
        export XAUTHORITY="$heim/.Xauthority"
    fi
fi
programm_pid=""
aufraeumen() {
    [ -n "$programm_pid" ] && kill "$programm_pid" 2>/dev/null || true
    w wineserver -k 2>/dev/null || true
    rm -rf "$heim"
}
trap aufraeumen EXIT
w() { bash "$hier/unter_wine.sh" "$@"; }
fehler() {
    echo "installer check: $*" >&2
    import -window root "$bilder/fehler.png" 2>/dev/null || true
    exit 1
}
# Waits up to 60 s for a window whose name matches `$1`; prints its id.
fenster() {
    local id
    for _ in $(seq 1 120); do
        id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1 || true)
        [ -n "$id" ] && { echo "$id"; return 0; }
        sleep 0.5
    done
    return 1
}
# Clicks the middle of the form's control at (x, y, width, height) in the main window.
klicken() {
    local x y
    eval "$(xdotool getwindowgeometry --shell "$haupt")"
    x=$((X + $1 + $3 / 2)) y=$((Y + $2 + $4 / 2))
    xdotool mousemove "$x" "$y" click 1
}
# The program's file dialog: the system's own, which wine shows as a window of the
# program without a name; any visible window of it but the main one, at least 300 px
# wide (wine keeps small helper windows visible too). Waits up to 30 s; prints its id.
dateidialog() {
    local id
    for _ in $(seq 1 60); do
        for id in $(xdotool search --onlyvisible --class 'kunden' 2>/dev/null); do
            [ "$id" = "$haupt" ] && continue
            eval "$(xdotool getwindowgeometry --shell "$id")"
            [ "$WIDTH" -ge 300 ] && { echo "$id"; return 0; }
        done
        sleep 0.5
    done
    return 1
}
# Types a Windows name into the program's file dialog (its name field has the focus)
# and presses Return; waits until the dialog is gone. `$1` says which dialog.
dialog_antworten() {
    local d
    d=$(dateidialog) || fehler "no $1 dialog"
    sleep 1
    xdotool type --delay 20 "$2"
    xdotool key Return
    for _ in $(seq 1 60); do
        xdotool search --onlyvisible --class 'kunden' 2>/dev/null | grep -qx "$d" || return 0
        sleep 0.5
    done
    fehler "the $1 dialog stayed open"
}

echo "-- the installer, silently"
w "$setup" /S
w wineserver -w
exe=$(find "$heim/prefix/drive_c/users" -path '*AppData/Local/Programs/Kunden/kunden.exe' | head -n 1)
[ -n "$exe" ] || fehler "kunden.exe not installed under AppData\\Local\\Programs\\Kunden"
ziel=$(dirname "$exe")
echo "installed: ${ziel#"$heim/prefix/"}: $(cd "$ziel" && find . -type f | sort | tr '\n' ' ')"
verknuepfung=$(find "$heim/prefix/drive_c/users" -name 'Kunden.lnk' | head -n 1)
[ -n "$verknuepfung" ] || fehler "no Start-menu entry"
w reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Kunden' | tr -d '\r' | grep -E 'DisplayName|DisplayVersion|UninstallString' ||
    fehler "no entry in the programs list"

echo "-- the installed program"
daten="$heim/daten"
mkdir -p "$daten"
# Four customers out of order, two with the same number (the sort must keep their order).
python3 - "$daten/eingabe.dat" "$daten/erwartet.dat" <<'PY'
import struct, sys
def satz(vor, nach, nummer):
    def feld(text, n):
        b = text.encode('cp1252')
        return bytes([len(b)]) + b + b'\0' * (n - len(b))
    return feld(vor, 10) + feld(nach, 30) + feld('Weg 1', 25) + feld('12345', 5) + b'\0\0' + struct.pack('<i', nummer)
saetze = [satz('Anna', 'Müller', 5), satz('Bert', 'Groß', -2), satz('Cäcilie', 'Weiß', 5), satz('Dora', 'Öz', 1)]
open(sys.argv[1], 'wb').write(b''.join(saetze))
sortiert = sorted(saetze, key=lambda s: struct.unpack('<i', s[76:80])[0])
open(sys.argv[2], 'wb').write(b''.join(sortiert))
PY
[ "$(id -u)" -eq 0 ] && chown -R 65534:65534 "$daten"
windows_name() { echo "Z:${1//\//\\}"; }

w "$exe" &
programm_pid=$!
haupt=$(fenster '^Tabrino') || fehler "the window did not open"
sleep 2
import -window root "$bilder/1-fenster.png"

klicken 520 192 97 33  # Laden
dialog_antworten open "$(windows_name "$daten/eingabe.dat")"
sleep 1
klicken 520 64 97 33  # Sortieren
sleep 1
import -window root "$bilder/2-geladen-sortiert.png"

klicken 520 144 97 33  # Speichern
dialog_antworten save "$(windows_name "$daten/ausgabe.dat")"
for _ in $(seq 1 20); do [ -f "$daten/ausgabe.dat" ] && break; sleep 0.5; done
cmp "$daten/ausgabe.dat" "$daten/erwartet.dat" || fehler "the saved file is not the loaded one sorted by customer number"
echo "saved: $(stat -c %s "$daten/ausgabe.dat") bytes, the loaded file sorted by customer number"

klicken 520 192 97 33  # Laden, a file that is not there
dialog_antworten open "$(windows_name "$daten/fehlt.dat")"
box=$(fenster '^kunden') || fehler "no error box for a missing file"
sleep 1
import -window root "$bilder/3-fehlerbox.png"
xdotool key --window "$box" Return
sleep 1

klicken 520 320 97 33  # Ende
frage=$(fenster '^Information$') || fehler "no question on \"Ende\""
import -window root "$bilder/4-beenden.png"
xdotool key --window "$frage" Return
for _ in $(seq 1 40); do kill -0 "$programm_pid" 2>/dev/null || break; sleep 0.5; done
kill -0 "$programm_pid" 2>/dev/null && fehler "the program did not end on \"Ende\""
programm_pid=""
echo "window, load, sort, save, error box and \"Ende\": as expected (screenshots in ${bilder#"$PWD/"})"

echo "-- the uninstaller, silently"
w "$ziel/Deinstallieren.exe" /S
w wineserver -w
[ -e "$ziel" ] && fehler "left behind: $(find "$ziel" | tr '\n' ' ')"
[ -e "$verknuepfung" ] && fehler "the Start-menu entry is still there"
if w reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Kunden' >/dev/null 2>&1; then
    fehler "the programs list still names Kunden"
fi
echo "uninstalled: no file, entry or key of Kunden left"
