#!/usr/bin/env bash
# No silent downgrade, on the display this runs on (xvfb-run, from windows_pruefen.sh):
#   herabstufung_pruefen.sh BUILD_DIR
# In a wine prefix of its own, as an ordinary user: a newer version (made here from this
# build's layout, with a file of its own and other bytes in kunden.exe) is installed;
# this version's installer then refuses to replace it, silently (/S: a non-zero exit
# code) and interactively (a question whose default, Return, keeps the newer), and
# every file and the programs list's version stay the newer's. Answered "Ja", it
# replaces the newer. The same version installed again (a repair) goes on silently.
set -euo pipefail
unset QT_QPA_PLATFORM QT_SCALE_FACTOR
hier=$(cd "$(dirname "$0")/.." && pwd)
source "$hier/pruefung/gemeinsam.sh"
pakete_finden "$1"
frisches_praefix herabstufung
aufraeumen() {
    w wineserver -k 2>/dev/null || true
    rm -rf "$ordner"
}
trap aufraeumen EXIT
fehler() {
    echo "downgrade check: $*" >&2
    import -window root "$bilder/herabstufung-fehler.png" 2>/dev/null || true
    exit 1
}
# This version's installer, interactively: waits for the question, shows it in
# `$1`.png, presses `$2` (xdotool key names) in it, and returns the installer's exit
# code.
interaktiv() {
    local pid frage status=0
    w "$setup" &
    pid=$!
    frage=$(fenster '^Installation von Kunden$') || fehler "no question before the newer version is replaced"
    sleep 1
    import -window root "$bilder/$1.png"
    xdotool key --window "$frage" "$2"
    wait "$pid" || status=$?
    return $status
}

major=${version%%.*}
neu_version="$((major + 1)).0.0"
neu="$heim/neu"
neu_lage="$neu/kunden-$neu_version-windows-x64"
mkdir -p "$neu"
cp -r "$lage" "$neu_lage"
mkdir "$neu_lage/hilfe"
echo "Kunden $neu_version" >"$neu_lage/hilfe/nur-neu.txt"
# Bytes after a program's last section are not loaded: it still runs, and differs.
echo "Kunden $neu_version" >>"$neu_lage/kunden.exe"
cmake -DLAGE="$neu_lage" -DLISTEN="$neu" -P "$hier/dateiliste.cmake"
makensis -V2 -DVERSION="$neu_version" -DQUELLE="$neu_lage" -DLISTEN="$neu" -DAUSGABE="$neu/kunden-$neu_version-setup.exe" \
    "$hier/kunden.nsi" >/dev/null

echo "-- a newer version ($neu_version), then this one ($version) over it"
w "$neu/kunden-$neu_version-setup.exe" /S || fehler "the newer version's installer failed"
w wineserver -w
exe=$(find "$heim/prefix/drive_c/users" -path '*AppData/Local/Programs/Kunden/kunden.exe' | head -n 1)
[ -n "$exe" ] || fehler "the newer version is not installed"
ziel=$(dirname "$exe")
unveraendert() {  # unveraendert WHEN
    local abweichend
    abweichend=$(wie_lage "$neu_lage") || fehler "$1: the newer version's $abweichend changed"
    [ "$(eintragswert DisplayVersion)" = "$neu_version" ] || fehler "$1: the programs list names another version"
}
unveraendert "newer installed"

status=0
w "$setup" /S || status=$?
w wineserver -w
[ "$status" -ne 0 ] || fehler "the older installer replaced $neu_version silently, with exit code 0"
unveraendert "after the older installer with /S"
echo "silently: refused with exit code $status, $neu_version as it was"

status=0
interaktiv herabstufung-frage Return || status=$?
w wineserver -w
[ "$status" -ne 0 ] || fehler "Return on the question went on (exit code 0)"
unveraendert "after Return on the question"
echo "interactively: asked (screenshot herabstufung-frage.png), Return kept $neu_version (exit code $status)"

# "Ja" goes on to the welcome page, which bears the same name as the question; it is
# left by ending the prefix's programs, so the newer version stays.
w "$setup" &
einrichten_pid=$!
frage=$(fenster '^Installation von Kunden$') || fehler "no question the second time"
sleep 1
# Tab takes the focus from "Nein" to "Ja", whatever language the buttons speak.
xdotool key --window "$frage" Tab Return 2>/dev/null
seite=""
for _ in $(seq 1 60); do
    seite=$(xdotool search --onlyvisible --name '^Installation von Kunden$' 2>/dev/null | grep -vx "$frage" | head -n 1 || true)
    [ -n "$seite" ] && break
    sleep 0.5
done
[ -n "$seite" ] || fehler "\"Ja\" on the question did not go on to the welcome page"
w wineserver -k
wait "$einrichten_pid" 2>/dev/null || true
unveraendert "after \"Ja\" and leaving the welcome page"
echo "interactively: \"Ja\" goes on to the setup pages"

echo "-- the same version again (a repair)"
w "$ziel/Deinstallieren.exe" /S "_?=$(eintragswert InstallLocation)" || fehler "the newer version's uninstaller failed"
rm -f "$ziel/Deinstallieren.exe"
w "$setup" /S || fehler "this version's installer failed on a clean prefix"
w wineserver -w
w "$setup" /S || fehler "this version installed over itself ended non-zero"
w wineserver -w
abweichend=$(wie_lage "$lage") || fehler "after the repair $abweichend is not this version's"
[ "$(eintragswert DisplayVersion)" = "$version" ] || fehler "after the repair the programs list names another version"
echo "repair: $version over $version went on, every file this version's"
