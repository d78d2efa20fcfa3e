# What the checks that run the packed or installed program under wine share; sourced
# by installer_pruefen.sh, herabstufung_pruefen.sh and tastatur_nach_dialog_pruefen.sh.

pruefung=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# A program or wine's own tool in the prefix $KUNDEN_WINE_HEIM.
w() { bash "$pruefung/unter_wine.sh" "$@"; }

# pakete_finden BUILD_DIR: the build's installer and layout. Sets bau, setup, version,
# lage (the unpacked layout) and bilder (for screenshots, made here).
pakete_finden() {
    bau=$(cd "$1" && pwd)
    setup=$(ls "$bau"/kunden-*-setup.exe | head -n 1)
    version=${setup##*/kunden-}
    version=${version%-setup.exe}
    lage="$bau/kunden-$version-windows-x64"
    bilder="$bau/bilder"
    mkdir -p "$bilder"
}

# frisches_praefix NAME: a prefix where Kunden has never been, in a folder of its own
# ($ordner, which the caller removes) that also holds the prefix's lock, so that both
# go with it. The user wine runs as must be able to list the folder: the system's file
# dialog refuses a typed path through a folder it cannot read ("Path does not exist").
# It holds the home (0700, $heim) and what the caller puts there. As root the home and
# the display's key go to the user wine runs as.
frisches_praefix() {
    ordner=$(mktemp -d "${TMPDIR:-/var/tmp}/kunden-$1.XXXXXX")
    chmod 755 "$ordner"
    heim=$ordner/heim
    mkdir -m 700 "$heim"
    export KUNDEN_WINE_HEIM=$heim
    if [ "$(id -u)" -eq 0 ]; then
        chown 65534:65534 "$heim"
        if [ -n "${XAUTHORITY:-}" ] && [ -f "$XAUTHORITY" ]; then
            cp "$XAUTHORITY" "$heim/.Xauthority"
            chown 65534:65534 "$heim/.Xauthority"
            export XAUTHORITY="$heim/.Xauthority"
        fi
    fi
}

# fenster PATTERN: waits up to 60 s for a visible window whose name matches; prints its id.
fenster() {
    local id
    for _ in $(seq 1 120); do
        id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1 || true)
        [ -n "$id" ] && { echo "$id"; return 0; }
        sleep 0.5
    done
    return 1
}

# dateidialog [HALF_SECONDS]: the program's file dialog, the system's own, which wine
# shows as a window of the program without a name: any visible window of it but the
# main one ($haupt), at least 300 px wide (wine keeps small helper windows visible too).
# Waits up to 30 s unless told otherwise; prints its id.
dateidialog() {
    local id
    for _ in $(seq 1 "${1:-60}"); do
        for id in $(xdotool search --onlyvisible --class kunden 2>/dev/null); do
            [ "$id" = "$haupt" ] && continue
            eval "$(xdotool getwindowgeometry --shell "$id")"
            [ "$WIDTH" -ge 300 ] && { echo "$id"; return 0; }
        done
        sleep 0.5
    done
    return 1
}

eintrag='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Kunden'
# The value `$1` of the programs-list entry, as reg prints it; empty where it has none.
eintragswert() { { w reg query "$eintrag" /v "$1" 2>/dev/null || true; } | tr -d '\r' | sed -n "s/^ *$1 *REG_[A-Z_]* *//p"; }
# Whether every file of the layout `$1` is in the installation folder ($ziel) with its
# bytes; prints the first that is not.
wie_lage() {
    local datei
    while IFS= read -r datei; do
        cmp -s "$1/$datei" "$ziel/$datei" || { echo "$datei"; return 1; }
    done < <(cd "$1" && find . -type f)
}
