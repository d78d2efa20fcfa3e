#!/usr/bin/env bash
# Sets up, builds and runs Kunden on Debian 12; installs with apt-get what is missing.
#   ./build.sh run    build the program and start it
#   ./build.sh test   check the formatting, build and run every test plainly (again as an
#                     unprivileged user when run as root), clang-tidy over the program's
#                     code, the fuzzer for a minute, every test again under
#                     AddressSanitizer and UndefinedBehaviorSanitizer, the Windows build
#                     with its tests under wine and its installer (windows_testen), then
#                     build the Debian package and check it (see paket_pruefen)
#   ./build.sh paket  build the Debian package build-paket/paket/kunden_<version>_amd64.deb
#   ./build.sh windows  cross-build for Windows x64: build-windows/kunden-<version>-windows-x64.zip
#                     and build-windows/kunden-<version>-setup.exe (see windows_bauen)
# The builds are the presets of CMakePresets.json. CMAKE_BUILD_PARALLEL_LEVEL and
# CTEST_PARALLEL_LEVEL limit the jobs on a shared machine (default: every core).
set -euo pipefail
cd "$(dirname "$0")"

pakete=(cmake ninja-build g++ qt6-base-dev libgl-dev qt6-qpa-plugins qt6-translations-l10n acl
        fonts-liberation libbenchmark-dev clang libclang-rt-14-dev clang-tidy clang-format
        xvfb x11-utils dbus at-spi2-core python3 python3-pyatspi
        openssh-server sshfs fuse3 fusefat dosfstools e2fsprogs xfsprogs btrfs-progs util-linux)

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
    cmake -S . -B build-paket -G Ninja -DKUNDEN_TESTS=OFF -DKUNDEN_BENCH=OFF
    cmake --build build-paket --target paket
}

# Validates the package's files, runs lintian on it and, as root, installs it, starts
# the installed program, reinstalls, removes and purges it (packaging/paket_pruefen.sh).
paket_pruefen() {
    echo "== the Debian package, built and checked =="
    paket_bauen
    bash packaging/paket_pruefen.sh build-paket/paket
}

# Windows x64, cross-compiled: mingw-w64, Qt built once per machine from Debian's
# qt6-base source (packaging/windows/qt_bauen.sh, cached outside the tree; the place is
# KUNDEN_QT_WINDOWS), wine for the tests and the installed program, NSIS for the installer.
windows_werkzeuge=(g++-mingw-w64-x86-64-posix mingw-w64-tools dpkg-dev perl wine wine64 nsis zip unzip
                   xvfb xauth x11-utils xdotool openbox imagemagick fonts-liberation osslsigncode openssl)

# A release is signed with Authenticode when KUNDEN_SIGNATUR_PFX names its PKCS#12 file
# (password in KUNDEN_SIGNATUR_PASSWORT, a timestamp server in KUNDEN_SIGNATUR_ZEITSTEMPEL):
# kunden.exe, the uninstaller and the installer (packaging/windows/signieren.sh, called
# by the packing). Without it the build is unsigned.
windows_bauen() {
    pakete_installieren "${pakete[@]}" "${windows_werkzeuge[@]}"
    if [ -n "${KUNDEN_SIGNATUR_PFX:-}" ]; then
        if [ ! -r "$KUNDEN_SIGNATUR_PFX" ]; then
            echo "KUNDEN_SIGNATUR_PFX names $KUNDEN_SIGNATUR_PFX, which cannot be read" >&2
            exit 1
        fi
        echo "Signing kunden.exe, the uninstaller and the installer with $KUNDEN_SIGNATUR_PFX"
    else
        echo "Unsigned: KUNDEN_SIGNATUR_PFX names no certificate"
    fi
    KUNDEN_QT_WINDOWS=$(bash packaging/windows/qt_bauen.sh)
    export KUNDEN_QT_WINDOWS
    bauen windows-cross
    cmake --build --preset windows-cross --target windows_pakete
}

# The Windows suites under wine, then the installer and the installed program
# (packaging/windows/pruefung/windows_pruefen.sh).
windows_testen() {
    echo "== the Windows build, its tests under wine, the installer =="
    windows_bauen
    bash packaging/windows/pruefung/windows_pruefen.sh
}

bauen() {  # bauen PRESET
    cmake --preset "$1"
    cmake --build --preset "$1"
}

testen() {  # testen PRESET [ctest options...]
    local preset=$1
    shift
    ctest --preset "$preset" --parallel "${CTEST_PARALLEL_LEVEL:-$(nproc)}" "$@"
}

# Every C++ file as clang-format lays it out; tables that keep a layout of their own
# say so in the file (// clang-format off).
format_pruefen() {
    local dateien
    if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
        mapfile -t dateien < <(git ls-files '*.cpp' '*.h')
    else
        mapfile -t dateien < <(find . -path './build*' -prune -o \( -name '*.cpp' -o -name '*.h' \) -print)
    fi
    clang-format --dry-run --Werror "${dateien[@]}"
}

# clang-tidy (.clang-tidy) over the program's own code, with the development build's
# compile_commands.json. Only its findings are shown, not its count of the warnings
# it suppressed in Qt's headers.
tidy_pruefen() {
    run-clang-tidy -p build -quiet -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" \
        "$PWD/(customers|storage|window)/.*\.cpp\$" "$PWD/main\.cpp\$" 2>&1 |
        { grep -v -E '^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$|^clang-tidy(-[0-9]+)? ' || true; }
}

# The plain tests once more as an ordinary user (uid 65534, nobody): a developer who
# is not root must find them green as well. Only root can change its uid; an ordinary
# user has run them as such already. The slow fault tests are left out: they take
# the same way as root but for the rights, which the faster suites cover. A checkout
# in a folder others may not enter is made reachable for the pass alone
# (tests/fuer_nutzer_erreichbar.sh).
als_gewoehnlicher_nutzer_testen() {
    if [ "$(id -u)" -ne 0 ]; then
        echo "(not root: the run above was already an ordinary user's)"
        return 0
    fi
    local nutzer=65534
    local als_nutzer=(bash tests/fuer_nutzer_erreichbar.sh "$PWD" setpriv --reuid=$nutzer --regid=$nutzer --clear-groups)
    if ! "${als_nutzer[@]}" test -r "$PWD/build/CTestTestfile.cmake" -a -x "$PWD/build/tests"; then
        echo "uid $nutzer cannot read the build in $PWD/build (made with a umask that shuts others out?)" >&2
        return 1
    fi
    # A home, temporary folder and test record of its own; the build tree stays root's
    # and is only read.
    local heim status=0
    heim=$(mktemp -d)
    mkdir -p "$heim/ctest" "$heim/laufzeit"
    echo "subdirs(\"$PWD/build\")" >"$heim/ctest/CTestTestfile.cmake"
    chmod 700 "$heim/laufzeit"
    chown -R $nutzer:$nutzer "$heim"
    "${als_nutzer[@]}" \
        env HOME="$heim" TMPDIR="$heim" XDG_CONFIG_HOME="$heim/.config" XDG_CACHE_HOME="$heim/.cache" \
        XDG_DATA_HOME="$heim/.local/share" XDG_RUNTIME_DIR="$heim/laufzeit" \
        ctest --test-dir "$heim/ctest" --output-on-failure --parallel "${CTEST_PARALLEL_LEVEL:-$(nproc)}" \
        -LE langsam || status=$?
    rm -rf "$heim"
    return $status
}

case "${1:-}" in
run)
    pakete_installieren "${pakete[@]}"
    bauen release
    if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
        echo "Kunden needs a graphical desktop, and this session has none (neither DISPLAY nor WAYLAND_DISPLAY is set)." >&2
        exit 1
    fi
    exec build-release/kunden
    ;;
test)
    pakete_installieren "${pakete[@]}" "${paket_werkzeuge[@]}"
    export QT_QPA_PLATFORM=offscreen
    echo "== formatting (clang-format) =="
    format_pruefen

    bauen development
    testen development

    echo "== the same tests as an ordinary user, but for the slow ones =="
    als_gewoehnlicher_nutzer_testen

    # Every preset README names must build: release (at -O3, where GCC warns of more
    # than at -O2) with all its targets, and the benchmark, which is the same build.
    echo "== the release build, and the benchmark in it =="
    bauen release
    bauen benchmark

    echo "== clang-tidy over the program's code =="
    tidy_pruefen

    echo "== the fuzzer, for a minute =="
    bash fuzz/run.sh 60

    echo "== the same tests under AddressSanitizer and UndefinedBehaviorSanitizer =="
    bauen sanitizers
    testen sanitizers

    windows_testen

    paket_pruefen
    ;;
paket)
    paket_bauen
    ;;
windows)
    windows_bauen
    ;;
*)
    echo "usage: $0 run | test | paket | windows" >&2
    exit 2
    ;;
esac
