#!/usr/bin/env bash
# The installer and the installed program under wine, on the display this runs on
# (xvfb-run, from windows_pruefen.sh):  installer_pruefen.sh BUILD_DIR
# In a wine prefix of its own, as an ordinary user: an older version (made here from the
# same layout, with a file of its own and other bytes in kunden.exe) is installed; while
# it runs, the installer refuses (/S ends non-zero) and leaves every file as it was;
# once it has ended, the installer replaces it, and the older version's own file is
# gone. The installed program carries its manifest and icon sizes, the installer its
# DPI awareness; the Start-menu entry starts Kunden in the user's documents folder, the
# programs list has the version and the size. The installed
# kunden.exe opens its window, loads a file through the system's open dialog, sorts,
# saves through the save dialog (the bytes are checked against the file sorted by
# customer number), shows the error box for a missing file and ends on "Ende"; the
# uninstaller (/S) then leaves none of the installed files, the entry or the key.
# Screenshots go to BUILD_DIR/bilder/.
set -euo pipefail
# The program shows its window on this display, whatever platform the tests before used.
unset QT_QPA_PLATFORM QT_SCALE_FACTOR
hier=$(cd "$(dirname "$0")" && pwd)
# The installer's own files lie one folder up.
windows=$(dirname "$hier")
source "$hier/gemeinsam.sh"
rm -rf "$1/bilder"
pakete_finden "$1"
frisches_praefix installer
programm_pid=""
aufraeumen() {
    [ -n "$programm_pid" ] && kill "$programm_pid" 2>/dev/null || true
    w wineserver -k 2>/dev/null || true
    rm -rf "$ordner"
}
trap aufraeumen EXIT
fehler() {
    echo "installer check: $*" >&2
    import -window root "$bilder/fehler.png" 2>/dev/null || true
    exit 1
}
# Clicks the middle of the form's control at (x, y, width, height) in the main window.
klicken() {
    local x y
    eval "$(xdotool getwindowgeometry --shell "$haupt")"
    x=$((X + $1 + $3 / 2)) y=$((Y + $2 + $4 / 2))
    xdotool mousemove "$x" "$y" click 1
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


echo "-- an older version, silently"
major=${version%%.*}
[ "$major" -gt 0 ] || fehler "version $version: no older version to make"
alt_version="$((major - 1)).99.0"
alt="$heim/alt"
alt_lage="$alt/kunden-$alt_version-windows-x64"
mkdir -p "$alt"
cp -r "$lage" "$alt_lage"
mkdir "$alt_lage/hilfe"
echo "Kunden $alt_version" >"$alt_lage/hilfe/nur-alt.txt"
# Bytes after a program's last section are not loaded: it still runs, and differs.
echo "Kunden $alt_version" >>"$alt_lage/kunden.exe"
cmake -DLAGE="$alt_lage" -DLISTEN="$alt" -P "$windows/dateiliste.cmake"
makensis -V2 -DVERSION="$alt_version" -DQUELLE="$alt_lage" -DLISTEN="$alt" -DAUSGABE="$alt/kunden-$alt_version-setup.exe" \
    "$windows/kunden.nsi" >/dev/null
w "$alt/kunden-$alt_version-setup.exe" /S || fehler "the older version's installer failed"
w wineserver -w
exe=$(find "$heim/prefix/drive_c/users" -path '*AppData/Local/Programs/Kunden/kunden.exe' | head -n 1)
[ -n "$exe" ] || fehler "kunden.exe not installed under AppData\\Local\\Programs\\Kunden"
ziel=$(dirname "$exe")
abweichend=$(wie_lage "$alt_lage") || fehler "the older version's $abweichend is not installed as it ships"
[ "$(eintragswert DisplayVersion)" = "$alt_version" ] || fehler "the programs list does not name $alt_version"

echo "-- this version, while the older one runs"
w "$exe" &
programm_pid=$!
fenster '^Tabrino' >/dev/null || fehler "the older version's window did not open"
status=0
w "$setup" /S || status=$?
[ "$status" -ne 0 ] || fehler "the installer reported success while Kunden ran"
abweichend=$(wie_lage "$alt_lage") || fehler "the installer changed $abweichend while Kunden ran"
[ "$(eintragswert DisplayVersion)" = "$alt_version" ] || fehler "the programs list names another version while the old one runs"
echo "refused while Kunden ran (exit code $status), every file of $alt_version as it was"
# Interactively it asks to end Kunden, and goes on once Kunden has ended and the user
# retries; its welcome page is then left by ending the prefix's programs.
w "$setup" &
einrichten_pid=$!
frage=$(fenster '^Installation von Kunden$') || fehler "no question while Kunden runs"
sleep 1
import -window root "$bilder/0-kunden-laeuft.png"
w taskkill /IM kunden.exe /F >/dev/null
wait "$programm_pid" 2>/dev/null || true
programm_pid=""
xdotool key --window "$frage" Return 2>/dev/null
# The question and the welcome page bear the same name: the page is another window.
seite=""
for _ in $(seq 1 60); do
    seite=$(xdotool search --onlyvisible --name '^Installation von Kunden$' 2>/dev/null | grep -vx "$frage" | head -n 1 || true)
    [ -n "$seite" ] && break
    sleep 0.5
done
[ -n "$seite" ] || fehler "no welcome page after \"Wiederholen\" once Kunden had ended (or no question before it)"
xdotool search --onlyvisible --name '^Installation von Kunden$' 2>/dev/null | grep -qx "$frage" &&
    fehler "the question stayed after \"Wiederholen\" once Kunden had ended"
w wineserver -k
wait "$einrichten_pid" 2>/dev/null || true
echo "interactively: asked to end Kunden (screenshot 0-kunden-laeuft.png), went on once it had ended"

echo "-- this version, silently, once Kunden has ended"
w "$setup" /S || fehler "the installer failed once Kunden had ended"
w wineserver -w
abweichend=$(wie_lage "$lage") || fehler "$abweichend is not this version's after the update"
[ -e "$ziel/hilfe" ] && fehler "left from the older version: $(cd "$ziel" && find hilfe | tr '\n' ' ')"
echo "installed: ${ziel#"$heim/prefix/"}: $(cd "$ziel" && find . -type f | sort | tr '\n' ' ')"
verknuepfung=$(find "$heim/prefix/drive_c/users" -name 'Kunden.lnk' | head -n 1)
[ -n "$verknuepfung" ] || fehler "no Start-menu entry"
w reg query "$eintrag" | tr -d '\r' | grep -E 'DisplayName|DisplayVersion|UninstallString|EstimatedSize' ||
    fehler "no entry in the programs list"
[ "$(eintragswert DisplayVersion)" = "$version" ] || fehler "the programs list does not name $version"
kb=$(( ($(find "$lage" -type f -printf '%s\n' | awk '{ s += $1 } END { print s }') + 1023) / 1024 ))
groesse=$(eintragswert EstimatedSize)
if [ -z "$groesse" ] || [ "$((groesse))" -ne "$kb" ]; then
    fehler "EstimatedSize is \"$groesse\", the files take $kb KiB"
fi

echo "-- what Windows reads of the program, the installer and the shortcut"
manifest=$(python3 "$hier/pe_ressourcen.py" "$exe" manifest) || fehler "kunden.exe has no manifest"
for zeile in '<dpiAwareness[^>]*>PerMonitorV2</dpiAwareness>' '<longPathAware[^>]*>true</longPathAware>' \
             'name="Microsoft.Windows.Common-Controls" version="6.0.0.0"' \
             '<supportedOS Id="\{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a\}"/>'; do
    grep -qE "$zeile" <<<"$manifest" || fehler "kunden.exe's manifest lacks $zeile"
done
groessen=$(python3 "$hier/pe_ressourcen.py" "$exe" symbolgroessen)
[ "$groessen" = "16 24 32 48 256" ] || fehler "kunden.exe's icon has the sizes $groessen"
python3 "$hier/pe_ressourcen.py" "$setup" manifest | grep -qE '<dpiAware[^>]*>true</dpiAware>' ||
    fehler "the installer does not declare itself DPI-aware"
# The shortcut's working folder, from the .lnk's strings (its flags tell which strings
# and lists come before it).
arbeitsordner=$(python3 - "$verknuepfung" <<'PY'
import struct, sys
d = open(sys.argv[1], 'rb').read()
flags, = struct.unpack_from('<I', d, 20)
o = 76
if flags & 0x1:  # the target's ID list
    o += 2 + struct.unpack_from('<H', d, o)[0]
if flags & 0x2:  # the link information
    o += struct.unpack_from('<I', d, o)[0]
breite = 2 if flags & 0x80 else 1
for bit in (0x4, 0x8, 0x10):  # name, relative path, working folder
    if flags & bit:
        n, = struct.unpack_from('<H', d, o)
        text = d[o + 2:o + 2 + n * breite].decode('utf-16-le' if breite == 2 else 'cp1252')
        o += 2 + n * breite
        if bit == 0x10:
            print(text.rstrip('\0'))  # wine counts the terminating zero in
            sys.exit(0)
sys.exit('the shortcut names no working folder')
PY
) || fehler "the Start-menu entry names no working folder"
dokumente=$(w reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\Shell Folders' /v Personal |
            tr -d '\r' | sed -n 's/^ *Personal *REG_SZ *//p')
if [ -z "$dokumente" ] || [ "${arbeitsordner,,}" != "${dokumente,,}" ]; then
    fehler "the Start-menu entry starts Kunden in \"$arbeitsordner\", not the documents folder \"$dokumente\""
fi
echo "manifest, icons of $groessen px, a DPI-aware installer; Kunden starts in $arbeitsordner"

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
# Nor does the uninstaller touch a running Kunden; run in place (_?=), so that its own
# exit code comes back rather than that of the copy it otherwise starts.
status=0
w "$ziel/Deinstallieren.exe" /S "_?=$(eintragswert InstallLocation)" || status=$?
[ "$status" -ne 0 ] || fehler "the uninstaller reported success while Kunden ran"
abweichend=$(wie_lage "$lage") || fehler "the uninstaller removed or changed $abweichend while Kunden ran"
echo "the uninstaller refused while Kunden ran (exit code $status)"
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
