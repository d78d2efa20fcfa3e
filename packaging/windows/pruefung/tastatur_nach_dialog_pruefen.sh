#!/usr/bin/env bash
# The keyboard after a file dialog, as a keyboard user meets it, on the display this
# runs on (xvfb-run), under a window manager (openbox):
#   tastatur_nach_dialog_pruefen.sh BUILD_WINDOWS windows          Kunden for Windows under wine
#   tastatur_nach_dialog_pruefen.sh BUILD_WINDOWS linux PROGRAM    the Linux build, Qt's dialogs
# "Laden" and "Speichern" are clicked, their dialog is closed by Escape, and by a name
# and Return; then the main window must get the keyboard back, and Return alone, sent
# to whatever window has the keyboard, must press the button that had the focus, so
# that its dialog opens again. Escape closes it. Saving onto an existing file asks
# first, and after "Nein" the dialog opens again (runde_nein). The window ends on
# "Ende" and Return. Screenshots go to BUILD_WINDOWS/bilder/. windows_pruefen.sh runs
# it for both builds (docs/windows.md).
set -euo pipefail
unset QT_QPA_PLATFORM QT_SCALE_FACTOR
art=$2
linux=${3:-}
hier=$(cd "$(dirname "$0")/.." && pwd)
source "$hier/pruefung/gemeinsam.sh"
pakete_finden "$1"
exe="$lage/kunden.exe"
frisches_praefix tastatur
daten=$ordner/daten
mkdir -m 777 "$daten"
programm_pid=""
wm_pid=""
aufraeumen() {
    [ -n "$programm_pid" ] && kill "$programm_pid" 2>/dev/null || true
    [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null || true
    w wineserver -k 2>/dev/null || true
    rm -rf "$ordner"
}
trap aufraeumen EXIT
fehler() {
    echo "keyboard after a dialog ($art): $*" >&2
    import -window root "$bilder/tastatur-fehler-$art.png" 2>/dev/null || true
    exit 1
}
# Waits until the dialog `$1` is gone.
dialog_zu() {
    for _ in $(seq 1 60); do
        xdotool search --onlyvisible --class kunden 2>/dev/null | grep -qx "$1" || return 0
        sleep 0.5
    done
    fehler "the dialog stayed open"
}
# Waits up to 20 s until the window `$1` has the keyboard (X's input focus); fails
# with `$2` without it.
bei_tastatur() {
    local f
    for _ in $(seq 1 40); do
        f=$(xdotool getwindowfocus 2>/dev/null || true)
        [ "$f" = "$1" ] && return 0
        sleep 0.5
    done
    fehler "$2 (focus: $(xdotool getwindowfocus getwindowname 2>/dev/null || echo none))"
}
# Clicks the middle of the form's control at (x, y, width, height) in the main window,
# relative to the window itself (a window manager's frame offsets what
# getwindowgeometry reports).
klicken() {
    xdotool mousemove --window "$haupt" $(($1 + $3 / 2)) $(($2 + $4 / 2)) click 1
}

# One round: clicks the button at `$2` (the form's x, y, width, height), closes its
# dialog as `$1` says, and presses Return: the same dialog must open again.
runde() {
    local wie=$1 d
    shift
    klicken "$@"
    d=$(dateidialog 60) || fehler "no dialog on the click"
    sleep 1
    case "$wie" in
    escape) xdotool key Escape ;;
    name)
        xdotool type --delay 20 "$dateiname"
        xdotool key Return
        ;;
    esac
    dialog_zu "$d"
    # The dialog's window may be gone before the window system has handed the keyboard
    # on (wine learns of the new focus from the window manager, after the unmap): keys
    # typed in between go nowhere, on any program. So the main window must get the
    # keyboard back, of itself; a keyboard user goes on from there.
    bei_tastatur "$haupt" "after the dialog closed ($wie), the main window did not get the keyboard back"
    xdotool key Return
    d=$(dateidialog 20) ||
        fehler "after the dialog closed ($wie), Return did not reach the window (active: $(xdotool getactivewindow getwindowname 2>/dev/null || echo none))"
    sleep 1
    xdotool key Escape
    dialog_zu "$d"
}

# The save dialog onto an existing file that this window has not loaded: the program
# asks before it replaces it, Return takes the default "Nein", and the dialog opens
# again for another name; Escape ends the command, the file untouched, and the main
# window must have the keyboard as after any other dialog.
runde_nein() {
    local d box
    klicken "$@"
    d=$(dateidialog 60) || fehler "no save dialog on the click"
    sleep 1
    # The name field offers the name last saved: a user types over it.
    xdotool key ctrl+a
    xdotool type --delay 20 "$vorhanden_name"
    xdotool key Return
    dialog_zu "$d"
    box=$(fenster '^Speichern unter$') || fehler "no question before an existing file was replaced"
    bei_tastatur "$box" "the question before the replacement did not get the keyboard"
    xdotool key Return
    dialog_zu "$box"
    d=$(dateidialog 60) || fehler "after \"Nein\" the save dialog did not open again"
    sleep 1
    xdotool key Escape
    dialog_zu "$d"
    cmp -s "$daten/vorhanden.dat" "$ordner/vorhanden.dat" || fehler "the existing file was changed after \"Nein\""
    bei_tastatur "$haupt" "after \"Nein\" and the dialog closed, the main window did not get the keyboard back"
    xdotool key Return
    d=$(dateidialog 20) || fehler "after \"Nein\" and the dialog closed, Return did not reach the window"
    sleep 1
    xdotool key Escape
    dialog_zu "$d"
}

pruefen() {  # pruefen ART COMMAND...
    art=$1
    shift
    "$@" &
    programm_pid=$!
    haupt=$(fenster '^Tabrino') || fehler "the window did not open"
    sleep 1
    runde escape 520 192 97 33  # Laden, cancelled
    dateiname=$laden_name
    runde name 520 192 97 33    # Laden, a file loaded
    runde escape 520 144 97 33  # Speichern, cancelled
    dateiname=$speichern_name
    runde name 520 144 97 33    # Speichern, a file saved
    [ -f "$daten/gespeichert.dat" ] || fehler "the save went nowhere"
    runde_nein 520 144 97 33    # Speichern onto an existing file, "Nein"
    import -window root "$bilder/tastatur-$art.png"
    klicken 520 320 97 33       # Ende
    fenster '^Information$' >/dev/null || fehler "no question on \"Ende\""
    sleep 1
    xdotool key Return
    wait "$programm_pid" 2>/dev/null || true
    programm_pid=""
    echo "$art: after each file dialog, closed by Escape or by a name, Return pressed the focused button"
}

# One customer record, 80 bytes.
python3 - "$daten/kunde.dat" <<'PY'
import struct, sys
def feld(text, n):
    b = text.encode('cp1252')
    return bytes([len(b)]) + b + b'\0' * (n - len(b))
open(sys.argv[1], 'wb').write(feld('Anna', 10) + feld('Müller', 30) + feld('Weg 1', 25) + feld('12345', 5) + b'\0\0' + struct.pack('<i', 1))
PY
chmod 666 "$daten/kunde.dat"
# An existing file the window has not loaded, and its copy to compare it with.
head -c 160 /dev/zero | tr '\0' 'V' >"$daten/vorhanden.dat"
cp "$daten/vorhanden.dat" "$ordner/vorhanden.dat"
chmod 666 "$daten/vorhanden.dat"

openbox >/dev/null 2>&1 &
wm_pid=$!
# The window manager is ready once it has claimed the screen's selection.
for _ in $(seq 1 60); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break; sleep 0.25; done

case "$art" in
windows)
    laden_name="Z:${daten//\//\\}\\kunde.dat"
    vorhanden_name="Z:${daten//\//\\}\\vorhanden.dat"
    speichern_name="Z:${daten//\//\\}\\gespeichert.dat"
    pruefen windows bash "$pruefung/unter_wine.sh" "$exe"
    ;;
linux)
    laden_name="$daten/kunde.dat"
    vorhanden_name="$daten/vorhanden.dat"
    speichern_name="$daten/gespeichert.dat"
    pruefen linux env QT_QPA_PLATFORM=xcb "$linux"
    ;;
*)
    echo "usage: $0 BUILD_WINDOWS windows | linux PROGRAM" >&2
    exit 2
    ;;
esac
