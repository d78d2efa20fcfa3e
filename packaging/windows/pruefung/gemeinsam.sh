# What the checks that run the packed or installed program under wine share; sourced
# by installer_pruefen.sh, herabstufung_pruefen.sh and tastatur_nach_dialog_pruefen.sh.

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
