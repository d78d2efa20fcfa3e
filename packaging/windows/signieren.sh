#!/usr/bin/env bash
# Signs a Windows program in place with Authenticode (osslsigncode), when the
# environment names the release's certificate; otherwise leaves it unsigned:
#   packaging/windows/signieren.sh PROGRAM.exe
# KUNDEN_SIGNATUR_PFX       the PKCS#12 file with the certificate and its private key
# KUNDEN_SIGNATUR_PASSWORT  its password (may be empty)
# KUNDEN_SIGNATUR_ZEITSTEMPEL  an RFC 3161 timestamp server (optional); with it the
#                           signature stays valid after the certificate expires
# Called by the CMake target windows_pakete for kunden.exe, and by makensis for the
# uninstaller and the installer (kunden.nsi, !uninstfinalize and !finalize).
set -euo pipefail
programm=$1
[ -n "${KUNDEN_SIGNATUR_PFX:-}" ] || exit 0

argumente=(sign -pkcs12 "$KUNDEN_SIGNATUR_PFX" -h sha256 -n Kunden)
[ -n "${KUNDEN_SIGNATUR_ZEITSTEMPEL:-}" ] && argumente+=(-ts "$KUNDEN_SIGNATUR_ZEITSTEMPEL")
# The password through a pipe, not the command line, where every user's ps shows it.
# osslsigncode writes a new file, and only one that is not there yet.
signiert="$programm.signiert"
rm -f "$signiert"
trap 'rm -f "$signiert"' EXIT
osslsigncode "${argumente[@]}" -readpass <(printf '%s' "${KUNDEN_SIGNATUR_PASSWORT:-}") \
    -in "$programm" -out "$signiert" >/dev/null
mv -f "$signiert" "$programm"
echo "signed: ${programm##*/}"
