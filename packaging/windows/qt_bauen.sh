#!/usr/bin/env bash
# Builds Qt for 64-bit Windows from Debian's own qt6-base source, once per machine and
# Qt version, and prints the folder it is installed in:
#   packaging/windows/qt_bauen.sh [TOOLCHAIN_FILE]
# The folder is $KUNDEN_QT_WINDOWS when set, else
# ${XDG_CACHE_HOME:-~/.cache}/kunden/qt6-windows-<version>, outside the work tree so
# that every clone on the machine shares it; it is used as it is when it holds a
# finished build, and built afresh when it does not. The version is that of the
# installed qt6-base-dev, whose tools (moc, rcc, uic) the cross build runs.
# Progress goes to stderr, so that the caller can take the folder from stdout.
set -euo pipefail
quelle=$(cd "$(dirname "$0")/../.." && pwd)
werkzeugkette=${1:-$quelle/cmake/mingw-w64-x86_64.cmake}

deb_version=$(dpkg-query -W -f='${Version}' qt6-base-dev)
qt_version=${deb_version%%+*}
ziel=${KUNDEN_QT_WINDOWS:-${XDG_CACHE_HOME:-$HOME/.cache}/kunden/qt6-windows-$qt_version}

if [ -f "$ziel/kunden-fertig" ] && [ "$(cat "$ziel/kunden-fertig")" = "$deb_version" ]; then
    echo "$ziel"
    exit 0
fi

als_root=()
[ "$(id -u)" -ne 0 ] && als_root=(sudo)

# apt-get source needs a deb-src entry; a fresh Debian has none. It is made from the
# machine's own entry for the suite, so the same mirror serves the source.
quellen_eintragen() {
    if apt-cache showsrc qt6-base 2>/dev/null | grep -q '^Package: qt6-base'; then
        return 0
    fi
    local uri suite
    suite=$(. /etc/os-release && echo "$VERSION_CODENAME")
    uri=$(grep -h -E '^[[:space:]]*URIs:' /etc/apt/sources.list.d/*.sources 2>/dev/null |
          awk '{print $2}' | grep -v -- '-security' | head -n 1 || true)
    if [ -z "$uri" ]; then
        uri=$(grep -h -E "^[[:space:]]*deb[[:space:]]" /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null |
              grep -w "$suite" | grep -v -- '-security' | sed -E 's/^[[:space:]]*deb[[:space:]]+(\[[^]]*\][[:space:]]+)?//' |
              awk '{print $1}' | head -n 1 || true)
    fi
    if [ -z "$uri" ]; then
        echo "no Debian mirror found in /etc/apt/sources.list*: add a deb-src entry for $suite by hand" >&2
        exit 1
    fi
    echo "Adding a deb-src entry for $suite from $uri" >&2
    printf 'Types: deb-src\nURIs: %s\nSuites: %s\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
        "$uri" "$suite" | "${als_root[@]}" tee /etc/apt/sources.list.d/kunden-deb-src.sources >/dev/null
    "${als_root[@]}" apt-get update >&2
}
quellen_eintragen

arbeit=$(mktemp -d "${TMPDIR:-/tmp}/kunden-qt-windows.XXXXXX")
trap 'rm -rf "$arbeit"' EXIT
echo "Building Qt $deb_version for Windows into $ziel (a few minutes, once)" >&2
(cd "$arbeit" && apt-get source --download-only "qt6-base=$deb_version" >&2 &&
 dpkg-source --no-check -x qt6-base_*.dsc qtbase >&2)

rm -rf "$ziel.neu"
# Only what the program and its tests use. tabletevent needs the wintab headers,
# which Debian's source leaves out.
cmake -S "$arbeit/qtbase" -B "$arbeit/bau" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$werkzeugkette" \
    -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$ziel.neu" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
    -DFEATURE_tabletevent=OFF -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_dbus=OFF \
    -DFEATURE_opengl=OFF -DINPUT_opengl=no -DFEATURE_printsupport=OFF -DFEATURE_xml=OFF \
    -DFEATURE_concurrent=OFF -DFEATURE_testlib=ON -DFEATURE_widgets=ON >&2
cmake --build "$arbeit/bau" --parallel "${KUNDEN_QT_PARALLEL:-$(nproc)}" >&2
cmake --install "$arbeit/bau" >&2
echo "$deb_version" >"$ziel.neu/kunden-fertig"
rm -rf "$ziel"
mv "$ziel.neu" "$ziel"
echo "$ziel"
