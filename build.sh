#!/usr/bin/env bash
# Sets up, builds and runs Kunden on Debian 12; installs with apt-get what is missing.
#   ./build.sh run    build the program and start it
#   ./build.sh test   build and run every test plainly, the fuzzer for a minute, and
#                     every test again under AddressSanitizer and UndefinedBehaviorSanitizer,
#                     then build the Debian package and check it (see paket_pruefen)
#   ./build.sh paket  build the Debian package build-paket/paket/kunden_<version>_amd64.deb
set -euo pipefail
cd "$(dirname "$0")"

pakete=(cmake ninja-build g++ qt6-base-dev libgl-dev qt6-qpa-plugins qt6-translations-l10n
        fonts-liberation libbenchmark-dev clang libclang-rt-14-dev
        xvfb x11-utils dbus at-spi2-core python3 python3-pyatspi)

pakete_installieren() {
    local fehlend=() p
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || fehlend+=("$p")
    done
    [ ${#fehlend[@]} -eq 0 ] && return 0
    local als_root=()
    [ "$(id -u)" -ne 0 ] && als_root=(sudo)
    echo "Installing: ${fehlend[*]}"
    "${als_root[@]}" apt-get update
    DEBIAN_FRONTEND=noninteractive "${als_root[@]}" apt-get install -y --no-install-recommends "${fehlend[@]}"
}

# The Debian package, and the tools that build and check it.
paket_werkzeuge=(build-essential debhelper dpkg-dev lintian appstream desktop-file-utils man-db file
                 xvfb xauth x11-utils)

paket_bauen() {
    pakete_installieren "${pakete[@]}" "${paket_werkzeuge[@]}"
    cmake -S . -B build-paket -G Ninja -DKUNDEN_TESTS=OFF -DKUNDEN_BENCH=OFF >/dev/null
    cmake --build build-paket --target paket
}

# Validates the package's files, runs lintian on it and, as root, installs it, starts
# the installed program, reinstalls, removes and purges it (packaging/paket_pruefen.sh).
paket_pruefen() {
    echo "== the Debian package, built and checked =="
    paket_bauen
    bash packaging/paket_pruefen.sh build-paket/paket
}

bauen() {  # bauen DIR [cmake options...]
    local dir=$1
    shift
    cmake -S . -B "$dir" -G Ninja -DKUNDEN_WERROR=ON "$@" >/dev/null
    cmake --build "$dir" --parallel
}

case "${1:-}" in
run)
    pakete_installieren "${pakete[@]}"
    bauen build -DCMAKE_BUILD_TYPE=Release
    if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
        echo "Kunden needs a graphical desktop, and this session has none (neither DISPLAY nor WAYLAND_DISPLAY is set)." >&2
        exit 1
    fi
    exec build/kunden
    ;;
test)
    pakete_installieren "${pakete[@]}"
    export QT_QPA_PLATFORM=offscreen
    bauen build -DCMAKE_BUILD_TYPE=RelWithDebInfo
    ctest --test-dir build --output-on-failure --parallel "$(nproc)"

    echo "== the fuzzer, for a minute =="
    bash fuzz/run.sh 60

    echo "== the same tests under AddressSanitizer and UndefinedBehaviorSanitizer =="
    bauen build-sanitize -DCMAKE_BUILD_TYPE=Debug -DKUNDEN_SANITIZE=ON -DKUNDEN_BENCH=OFF
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        ctest --test-dir build-sanitize --output-on-failure --parallel "$(nproc)" -LE nosanitize

    paket_pruefen
    ;;
paket)
    paket_bauen
    ;;
*)
    echo "usage: $0 run | test | paket" >&2
    exit 2
    ;;
esac
