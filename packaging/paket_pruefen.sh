#!/usr/bin/env bash
# Checks the Debian package built by paket_bauen.sh in ORDNER with Debian's own tools:
# the desktop entry, the software-centre metadata and the manual pages as they lie in
# the package, then lintian on the package. As root it also installs the package,
# starts the installed program on a virtual X server and looks for its window,
# reinstalls and upgrades it, removes and purges it, and checks that nothing of it
# is left.
#   bash packaging/paket_pruefen.sh ORDNER
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: $0 PACKAGE_FOLDER" >&2; exit 2; }
ordner=$(cd "$1" && pwd)
paket=$(ls "$ordner"/kunden_*_*.deb)
dbgsym=$(ls "$ordner"/kunden-dbgsym_*_*.deb)
id=org.example.kunden
titel="Tabrino (Array of Record)"

arbeit=$(mktemp -d)
trap 'rm -rf "$arbeit"' EXIT

fehler() {
    echo "package check FAILED: $*" >&2
    exit 1
}

# A tool's output, shown; the check fails when the tool failed or said more than
# the lines `erlaubt` lets through.
ausgabe_pruefen() {  # ausgabe_pruefen NAME ERLAUBT-REGEX COMMAND...
    local name=$1 erlaubt=$2 rc=0
    shift 2
    "$@" >"$arbeit/ausgabe" 2>&1 || rc=$?
    sed "s|^|  $name: |" "$arbeit/ausgabe"
    [ "$rc" -eq 0 ] || fehler "$name exited with status $rc"
    if grep -Ev "$erlaubt" "$arbeit/ausgabe" | grep -q .; then fehler "$name reported the lines above"; fi
    echo "  $name: clean"
}

echo "== the package's files, validated =="
dpkg-deb -x "$paket" "$arbeit/inhalt"
inhalt="$arbeit/inhalt"
for f in usr/bin/kunden "usr/share/applications/$id.desktop" "usr/share/metainfo/$id.metainfo.xml" \
    usr/share/icons/hicolor/48x48/apps/kunden.png usr/share/icons/hicolor/256x256/apps/kunden.png \
    usr/share/icons/hicolor/scalable/apps/kunden.svg usr/share/man/man1/kunden.1.gz \
    usr/share/man/de/man1/kunden.1.gz usr/share/doc/kunden/copyright usr/share/doc/kunden/changelog.gz; do
    [ -f "$inhalt/$f" ] || fehler "the package lacks /$f"
done
for groesse in 48 256; do
    file -b "$inhalt/usr/share/icons/hicolor/${groesse}x$groesse/apps/kunden.png" | grep -q "PNG image data, $groesse x $groesse," ||
        fehler "the ${groesse}x$groesse icon is not a PNG of that size"
done
file -b "$inhalt/usr/bin/kunden" | grep -q ', stripped' || fehler "/usr/bin/kunden is not stripped"
# Qt's German texts are built in (so the package needs no translation package): the
# program's resources hold qtbase_de.qm, its name stored in UTF-16 as Qt's resource
# compiler writes names.
LC_ALL=C grep -qaP '\x00q\x00t\x00b\x00a\x00s\x00e\x00_\x00d\x00e\x00\.\x00q\x00m' "$inhalt/usr/bin/kunden" ||
    fehler "/usr/bin/kunden has no built-in qtbase_de.qm (Debian: qt6-translations-l10n at build time)"

ausgabe_pruefen desktop-file-validate '^$' desktop-file-validate "$inhalt/usr/share/applications/$id.desktop"
ausgabe_pruefen appstreamcli '^(✔ Validation was successful\.)?$' \
    appstreamcli validate --no-net "$inhalt/usr/share/metainfo/$id.metainfo.xml"
ausgabe_pruefen appstreamcli-tree '^(✔ Validation was successful\.)?$' appstreamcli validate-tree --no-net "$inhalt"
# groff's warnings on a manual page, asked for as lintian asks; the page goes nowhere.
man_warnungen() {
    # shellcheck disable=SC2069 # the warnings are the output; the page is thrown away
    LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$1" 2>&1 >/dev/null
}
for seite in usr/share/man/man1/kunden.1.gz usr/share/man/de/man1/kunden.1.gz; do
    ausgabe_pruefen "man /$seite" '^$' man_warnungen "$inhalt/$seite"
done

echo "== the package's relations =="
abhaengig=$(dpkg-deb -f "$paket" Depends)
empfohlen=$(dpkg-deb -f "$paket" Recommends)
echo "  Depends: $abhaengig"
echo "  Recommends: $empfohlen"
# Computed from the binary by dpkg-shlibdeps: the Qt libraries it links, no translation.
grep -q 'libqt6widgets6' <<<"$abhaengig" || fehler "Depends lacks the Qt Widgets library"
if grep -q 'qt6-translations-l10n' <<<"$abhaengig"; then fehler "Depends names the Qt translations, which are built in"; fi
[ "$empfohlen" = fonts-liberation ] || fehler "Recommends is '$empfohlen', not fonts-liberation"

echo "== lintian =="
# Info lines (I:) are let through; errors and warnings fail. A warning that has to
# stay is overridden, with its reason, in debian/kunden.lintian-overrides.
ausgabe_pruefen lintian '^(I: |N: |running with root privileges is not recommended!$|$)' \
    lintian --fail-on error,warning --display-info "$paket" "$dbgsym"

echo "== installed, started, reinstalled, upgraded, removed =="
if [ "$(id -u)" -ne 0 ]; then
    echo "  not root: the install round (apt-get install, start, reinstall, upgrade, remove, purge) is skipped"
    exit 0
fi
if [ "$(dpkg-query -W -f='${Status}' kunden 2>/dev/null || true)" = "install ok installed" ]; then
    echo "  kunden is installed on this machine already: the install round, which would remove it, is skipped"
    exit 0
fi

# dpkg's state of kunden: "install ok installed", "deinstall ok config-files", ...,
# or nothing once dpkg has forgotten it.
stand() { dpkg-query -W -f='${Status}' kunden 2>/dev/null || true; }

apt() {
    DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 -y "$@" </dev/null >"$arbeit/apt" 2>&1 ||
        { cat "$arbeit/apt"; fehler "apt-get $* failed"; }
}
entfernen_zum_schluss() {
    local jetzt
    jetzt=$(stand)
    if [ -n "$jetzt" ] && [ "${jetzt##* }" != not-installed ]; then
        DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 -y purge kunden </dev/null >/dev/null 2>&1 || true
    fi
    rm -rf "$arbeit"
}
trap entfernen_zum_schluss EXIT

# Everything under /usr, before; compared with what is there after the purge.
usr_liste() { find /usr -xdev -printf '%p\n' | LC_ALL=C sort; }
usr_liste >"$arbeit/usr-vorher"

# Starts the installed program on a virtual X server (there is no display here) and
# waits for its main window to be mapped: the X server says so, not the program.
# The window must belong to the started process, carry the window class the desktop
# entry names, and the program must still run a moment later.
fenster_pruefen() {
    local klasse
    klasse=$(sed -n 's/^StartupWMClass=//p' "/usr/share/applications/$id.desktop")
    mkdir -m 700 "$arbeit/laufzeit"
    local rc=0
    # shellcheck disable=SC2016 # the script runs inside the X session, with its own arguments
    env -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY -u DISPLAY XDG_RUNTIME_DIR="$arbeit/laufzeit" \
        timeout 120 xvfb-run -a -s '-screen 0 1280x1024x24' bash -c '
        titel=$1 klasse=$2
        /usr/bin/kunden </dev/null & pid=$!
        info=
        for _ in $(seq 150); do
            if ! kill -0 "$pid" 2>/dev/null; then
                wait "$pid" && rc=0 || rc=$?
                echo "kunden ended (status $rc) before its window was shown"; exit 1
            fi
            info=$(xwininfo -name "$titel" 2>/dev/null) && grep -q "Map State: IsViewable" <<<"$info" && break
            info=
            sleep 0.2
        done
        [ -n "$info" ] || { echo "no window \"$titel\" shown within 30 s"; kill "$pid"; exit 1; }
        fenster=$(sed -n "s/.*Window id: \(0x[0-9a-f]*\).*/\1/p" <<<"$info")
        echo "window $fenster \"$titel\": $(grep -E "Width|Height" <<<"$info" | tr -s " " | tr "\n" " ")"
        prozess=$(xprop -id "$fenster" _NET_WM_PID | sed -n "s/.* = //p")
        [ "$prozess" = "$pid" ] || { echo "the window belongs to process $prozess, not to kunden ($pid)"; kill "$pid"; exit 1; }
        wm_class=$(xprop -id "$fenster" WM_CLASS)
        echo "$wm_class"
        grep -q "\"$klasse\"" <<<"$wm_class" || { echo "WM_CLASS does not name \"$klasse\" (StartupWMClass)"; kill "$pid"; exit 1; }
        sleep 1
        kill -0 "$pid" 2>/dev/null || { echo "kunden ended after showing its window"; exit 1; }
        kill -TERM "$pid"
        wait "$pid" && rc=0 || rc=$?
        [ "$rc" -eq 143 ] || { echo "kunden ended with status $rc on SIGTERM"; exit 1; }
    ' _ "$titel" "$klasse" >"$arbeit/fenster" 2>&1 || rc=$?
    sed 's/^/  /' "$arbeit/fenster"
    [ "$rc" -eq 0 ] || fehler "the installed program did not show its window (status $rc)"
    rm -rf "$arbeit/laufzeit"
}

installiert_pruefen() {
    [ "$(stand)" = "install ok installed" ] || fehler "kunden is not installed: $(stand)"
    dpkg -L kunden >"$arbeit/dateien"
    while read -r f; do
        [ -e "$f" ] || fehler "$f, listed by dpkg -L, is missing"
    done <"$arbeit/dateien"
    [ -x /usr/bin/kunden ] || fehler "/usr/bin/kunden is not installed"
    if command -v man >/dev/null; then
        [ "$(man -w kunden)" = /usr/share/man/man1/kunden.1.gz ] || fehler "man does not find kunden(1)"
        [ "$(man -L de -w kunden)" = /usr/share/man/de/man1/kunden.1.gz ] || fehler "man does not find the German kunden(1)"
    fi
}

cd "$ordner"
apt install "./$(basename "$paket")"
installiert_pruefen
cp "$arbeit/dateien" "$arbeit/dateien-erst"
echo "  installed: $(dpkg-query -W -f='${Package} ${Version}' kunden), $(wc -l <"$arbeit/dateien") paths listed by dpkg -L"
fenster_pruefen

apt install --reinstall "./$(basename "$paket")"
installiert_pruefen
echo "  reinstalled"
fenster_pruefen

# An upgrade: the same package under a higher version, as the next release will
# come. It shows that apt replaces the installed package in place, file for file.
version=$(dpkg-deb -f "$paket" Version)
dpkg-deb -R "$paket" "$arbeit/neu"
sed -i "s/^Version: .*/Version: $version+1/" "$arbeit/neu/DEBIAN/control"
dpkg-deb --root-owner-group -b "$arbeit/neu" "$arbeit/kunden_${version}+1_amd64.deb" >/dev/null
apt install "$arbeit/kunden_${version}+1_amd64.deb"
installiert_pruefen
[ "$(dpkg-query -W -f='${Version}' kunden)" = "$version+1" ] || fehler "the upgrade to $version+1 was not installed"
cmp -s "$arbeit/dateien-erst" "$arbeit/dateien" || fehler "the upgrade lists other paths than the first install"
echo "  upgraded to $version+1: $(wc -l <"$arbeit/dateien") paths listed by dpkg -L"

cp "$arbeit/dateien" "$arbeit/dateien-installiert"
apt remove kunden
while read -r f; do
    # Folders the package shares with others (/usr/share/man/man1 ...) stay.
    [ -d "$f" ] && [ ! -L "$f" ] && continue
    if [ -e "$f" ] || [ -L "$f" ]; then fehler "$f is left after apt-get remove"; fi
done <"$arbeit/dateien-installiert"
echo "  removed: every file dpkg -L listed is gone"
# The package has no configuration files, so dpkg forgets it on removal already and
# apt-get would not find it to purge; dpkg --purge then has nothing to do, quietly.
if dpkg-query -W kunden >/dev/null 2>&1; then apt purge kunden; else dpkg --purge kunden >/dev/null 2>&1; fi
jetzt=$(stand)
if [ -n "$jetzt" ] && [ "${jetzt##* }" != not-installed ]; then fehler "dpkg still holds kunden after purge: $jetzt"; fi
if compgen -G '/var/lib/dpkg/info/kunden.*' >/dev/null; then fehler "dpkg's records of kunden are left"; fi
usr_liste >"$arbeit/usr-nachher"
# The menu's and the icon theme's caches belong to the tools whose triggers write them
# (desktop-file-utils, gtk-update-icon-cache); on a machine that had none yet, the
# first package with a desktop entry or icons makes them appear. Nothing else may.
diff "$arbeit/usr-vorher" "$arbeit/usr-nachher" |
    grep -E '^[<>] ' |
    grep -Ev '^> /usr/share/(applications/mimeinfo\.cache|icons/hicolor/icon-theme\.cache)$' >"$arbeit/usr-diff" || true
if [ -s "$arbeit/usr-diff" ]; then
    sed 's/^/  /' "$arbeit/usr-diff"
    fehler "/usr differs after install and purge from before (< gone, > new)"
fi
echo "  purged: dpkg knows no kunden, /usr holds the same paths as before the install"
