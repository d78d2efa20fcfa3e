#!/usr/bin/env bash
# What ./build.sh test checks of the Windows build, after the Linux passes: programs
# under wine started side by side with no prefix yet (wine_gleichzeitig_pruefen.sh), the
# Windows suites under wine (CTest preset windows-cross), counted (the count itself
# checked first, zusammenfassung_pruefen.sh), a signed release's signatures
# (pruefung/signatur_pruefen.sh), and then the installer and the installed program on
# a virtual screen (installer_pruefen.sh), and an older version's installer over a
# newer one (pruefung/herabstufung_pruefen.sh), and the keyboard after a file dialog
# (pruefung/tastatur_nach_dialog_pruefen.sh). Run from the source root once
# build-windows/ is built (build.sh's windows_bauen).
set -euo pipefail
cd "$(dirname "$0")/../../.."

# A full disk for the file suite: a tmpfs of 1 MiB, which only root can mount; seen by
# the program under wine through its Z: drive. Without it that one case is skipped and
# says why.
voll=""
fremd=""
aufraeumen() {
    if [ -n "$voll" ]; then
        umount "$voll" 2>/dev/null || true
        rmdir "$voll" 2>/dev/null || true
    fi
    if [ -n "$fremd" ]; then rm -rf "$fremd"; fi
}
trap aufraeumen EXIT
if [ "$(id -u)" -eq 0 ]; then
    voll=$(mktemp -d "${TMPDIR:-/tmp}/kunden-voll.XXXXXX")
    if mount -t tmpfs -o size=1m,mode=0700,uid=65534,gid=65534 tmpfs "$voll"; then
        export KUNDEN_VOLLER_ORDNER=$voll
    else
        echo "(no tmpfs could be mounted here: the full-disk case is skipped)"
    fi
else
    echo "(not root: no tmpfs can be mounted, the full-disk case is skipped)"
fi

# Another user's file for the file suite to plant as a copy: root's, writable by all
# (so that only its owner tells it apart), in a folder of the user wine runs as.
if [ "$(id -u)" -eq 0 ]; then
    fremd=$(mktemp -d "${TMPDIR:-/tmp}/kunden-fremd.XXXXXX")
    chown 65534:65534 "$fremd"
    head -c 400 /dev/zero | tr '\0' 'C' >"$fremd/fremd.dat"
    chmod 0666 "$fremd/fremd.dat"
    export KUNDEN_FREMDER_ORDNER=$fremd
else
    echo "(not root: no file of another user can be made, the planted-copy case is skipped)"
fi
bash packaging/windows/pruefung/zusammenfassung_pruefen.sh
bash packaging/windows/pruefung/wine_gleichzeitig_pruefen.sh

status=0
# With a network drive of two PCs and a FAT stick mapped into the suites' prefix
# (mit_laufwerken.sh; where it cannot, the cases that need them skip and say why).
bash packaging/windows/pruefung/mit_laufwerken.sh \
    ctest --preset windows-cross --parallel "${CTEST_PARALLEL_LEVEL:-$(nproc)}" || status=$?

# One line for all Windows suites, from CTest's log.
protokoll=build-windows/Testing/Temporary/LastTest.log
[ -f "$protokoll" ] && awk -f packaging/windows/pruefung/zusammenfassung.awk "$protokoll"
[ $status -eq 0 ] || exit $status

# A release's signatures, with a throwaway certificate; the packages are left unsigned.
bash packaging/windows/pruefung/signatur_pruefen.sh build-windows

xvfb-run -a -s "-screen 0 1280x1024x24" bash packaging/windows/pruefung/installer_pruefen.sh build-windows
xvfb-run -a -s "-screen 0 1280x1024x24" bash packaging/windows/pruefung/herabstufung_pruefen.sh build-windows
# The keyboard after a file dialog: Windows' own dialogs under wine, and Qt's in the
# Linux build (the development build of the passes before).
xvfb-run -a -s "-screen 0 1280x1024x24" bash packaging/windows/pruefung/tastatur_nach_dialog_pruefen.sh build-windows windows
xvfb-run -a -s "-screen 0 1280x1024x24" bash packaging/windows/pruefung/tastatur_nach_dialog_pruefen.sh build-windows linux build/kunden
