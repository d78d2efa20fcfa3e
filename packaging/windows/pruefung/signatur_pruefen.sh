#!/usr/bin/env bash
# The signed release:  signatur_pruefen.sh BUILD_DIR
# Makes a throwaway code-signing certificate (openssl), packs the Windows build with it
# as a release is packed (the CMake target windows_pakete, with KUNDEN_SIGNATUR_PFX and
# KUNDEN_SIGNATUR_PASSWORT set), and verifies with osslsigncode against that
# certificate the signatures of kunden.exe (in the layout and in the zip), of the
# installer, and of the uninstaller as the installer puts it on disk (installed
# silently under wine, in a prefix of its own). A second certificate must not verify
# them. Then it packs again without a certificate, as every build but a release does,
# and finds the three unsigned.
set -euo pipefail
bau=$(cd "$1" && pwd)
hier=$(cd "$(dirname "$0")/.." && pwd)
ordner=$(mktemp -d "${TMPDIR:-/var/tmp}/kunden-signatur.XXXXXX")
chmod 755 "$ordner"
unsigniert_packen() {
    env -u KUNDEN_SIGNATUR_PFX -u KUNDEN_SIGNATUR_PASSWORT -u KUNDEN_SIGNATUR_ZEITSTEMPEL \
        cmake --build "$bau" --target windows_pakete >"$ordner/packen.log" 2>&1 ||
        { cat "$ordner/packen.log" >&2; return 1; }
}
fertig=""
aufraeumen() {
    # The build's packages are never left signed with the throwaway certificate.
    [ -n "$fertig" ] || unsigniert_packen || true
    if [ -d "$ordner/heim" ]; then KUNDEN_WINE_HEIM="$ordner/heim" bash "$hier/pruefung/unter_wine.sh" wineserver -k 2>/dev/null || true; fi
    rm -rf "$ordner"
}
trap aufraeumen EXIT
fehler() {
    echo "signature check: $*" >&2
    exit 1
}

for name in release fremd; do
    openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Kunden $name (Test)" \
        -addext "extendedKeyUsage=codeSigning" -keyout "$ordner/$name.key" -out "$ordner/$name.pem" 2>/dev/null
done
openssl pkcs12 -export -inkey "$ordner/release.key" -in "$ordner/release.pem" -out "$ordner/release.pfx" \
    -passout pass:"Kunden Test 1"

echo "-- packed with a certificate"
KUNDEN_SIGNATUR_PFX="$ordner/release.pfx" KUNDEN_SIGNATUR_PASSWORT="Kunden Test 1" \
    cmake --build "$bau" --target windows_pakete >"$ordner/packen.log" 2>&1 ||
    { cat "$ordner/packen.log" >&2; fehler "packing with the certificate failed"; }
setup=$(ls "$bau"/kunden-*-setup.exe | head -n 1)
version=${setup##*/kunden-}
version=${version%-setup.exe}
lage="$bau/kunden-$version-windows-x64"
unzip -p "$bau/kunden-$version-windows-x64.zip" "kunden-$version-windows-x64/kunden.exe" >"$ordner/aus-dem-zip.exe"

# The uninstaller exists only once the installer has written it.
heim="$ordner/heim"
mkdir -m 700 "$heim"
[ "$(id -u)" -eq 0 ] && chown 65534:65534 "$heim"
KUNDEN_WINE_HEIM="$heim" bash "$hier/pruefung/unter_wine.sh" "$setup" /S || fehler "the signed installer failed"
KUNDEN_WINE_HEIM="$heim" bash "$hier/pruefung/unter_wine.sh" wineserver -w
deinstallieren=$(find "$heim/prefix/drive_c/users" -path '*AppData/Local/Programs/Kunden/Deinstallieren.exe' | head -n 1)
[ -n "$deinstallieren" ] || fehler "the installer wrote no Deinstallieren.exe"

pruefen() {  # pruefen NAME FILE
    local ausgabe
    ausgabe=$(osslsigncode verify -CAfile "$ordner/release.pem" -in "$2" 2>&1) ||
        { echo "$ausgabe" >&2; fehler "$1 does not verify against the release certificate"; }
    grep -q 'Subject: /CN=Kunden release (Test)$' <<<"$ausgabe" || fehler "$1 names another signer"
    if osslsigncode verify -CAfile "$ordner/fremd.pem" -in "$2" >/dev/null 2>&1; then
        fehler "$1 verifies against a certificate that never signed it"
    fi
    echo "$1: signed, verified against the release certificate"
}
pruefen kunden.exe "$lage/kunden.exe"
pruefen "kunden.exe in the zip" "$ordner/aus-dem-zip.exe"
pruefen "the installer" "$setup"
pruefen "the installed uninstaller" "$deinstallieren"

echo "-- packed without a certificate"
unsigniert_packen || fehler "packing without a certificate failed"
fertig=1
for datei in "$lage/kunden.exe" "$setup"; do
    if osslsigncode extract-signature -in "$datei" -out "$ordner/signatur.der" >/dev/null 2>&1; then
        fehler "${datei##*/} carries a signature, packed without a certificate"
    fi
    rm -f "$ordner/signatur.der"
done
echo "kunden.exe and the installer unsigned"
