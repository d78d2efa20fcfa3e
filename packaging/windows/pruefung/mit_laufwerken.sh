#!/usr/bin/env bash
# Runs a command (the Windows suites) with drives of an office in the wine prefix the
# suites share: packaging/windows/pruefung/mit_laufwerken.sh COMMAND [ARGS...]
# - a network drive of two PCs: one folder of a "server", reached over an ssh server
#   this script starts on 127.0.0.1 (a free port, keys made in its temporary folder,
#   its own configuration), mounted twice through sshfs; each mount is a drive letter of
#   its own, as two PCs map one share;
# - a FAT stick: an image through fusefat, a drive letter of its own.
# The command learns them from KUNDEN_NETZLAUFWERKE (as "N:;O:", the server's folder in
# KUNDEN_NETZ_SERVER) and KUNDEN_FAT_LAUFWERK; where a part is missing or this user may
# not mount, KUNDEN_NETZLAUFWERKE_FEHLT or KUNDEN_FAT_LAUFWERK_FEHLT say why, and the
# cases that need it skip with that reason. Everything started here is stopped and the
# drive letters are removed when the command ends, however it ends.
set -euo pipefail
hier=$(cd "$(dirname "$0")" && pwd)

arbeit=$(mktemp -d "${TMPDIR:-/tmp}/kunden-laufwerke.XXXXXX")
chmod 755 "$arbeit"
sshd_pid=""
einhaengepunkte=()
buchstaben=()
buchstabe=""
laufwerke=""
aufraeumen() {
    local ort b
    for b in "${buchstaben[@]}"; do rm -f "$laufwerke/$b"; done
    for ort in "${einhaengepunkte[@]}"; do fusermount3 -u -z "$ort" 2>/dev/null || true; done
    if [ -n "$sshd_pid" ]; then
        kill "$sshd_pid" 2>/dev/null || true
        wait "$sshd_pid" 2>/dev/null || true
    fi
    rm -rf "$arbeit"
}
trap aufraeumen EXIT
# Ended from outside: the command first, then what it used.
kind=""
beenden() {
    if [ -n "$kind" ]; then
        kill "$kind" 2>/dev/null || true
        wait "$kind" 2>/dev/null || true
    fi
    exit "$1"
}
trap 'beenden 130' INT
trap 'beenden 143' TERM

# The prefix the suites run in, made now under its lock if it is not there yet (so that
# suites started side by side afterwards find it whole), and its drive letters.
prefix=$(bash "$hier/unter_wine.sh" --prefix)
laufwerke=$prefix/dosdevices
als_root=false
[ "$(id -u)" -eq 0 ] && als_root=true

# The wine user (uid 65534 when this runs as root) reaches the mounts of root only
# where they allow other users; as that user itself a mount needs /dev/fuse.
fuse_grund() {
    if [ ! -e /dev/fuse ]; then
        echo "/dev/fuse is missing"
    elif ! $als_root && [ ! -r /dev/fuse -o ! -w /dev/fuse ]; then
        echo "this user may not use /dev/fuse"
    fi
}
mount_optionen=""
$als_root && mount_optionen=allow_other,uid=65534,gid=65534

# A free drive letter mapped onto TARGET for the wine user, in $buchstabe ("N:"). Taken
# with a link that is not there yet (ln without -f, not into a linked folder), so that runs side by side in the
# shared prefix each get letters of their own and remove only those.
laufwerk() {  # laufwerk TARGET
    local b
    for b in n o p q r s t u v w x y f g h i j k l m; do
        if ln -sn "$1" "$laufwerke/$b:" 2>/dev/null; then
            $als_root && chown -h 65534:65534 "$laufwerke/$b:"
            buchstaben+=("$b:")
            buchstabe="${b^^}:"
            return 0
        fi
    done
    return 1
}

# sshd on a free port (in $port); ready once its log says it listens (read as it is
# written).
sshd_starten() {
    local ordner=$arbeit/ssh versuch zeile fd tail_pid
    mkdir -p "$ordner"
    ssh-keygen -q -t ed25519 -N "" -f "$ordner/rechner"
    ssh-keygen -q -t ed25519 -N "" -f "$ordner/nutzer"
    cp "$ordner/nutzer.pub" "$ordner/zugelassen"
    $als_root && mkdir -p /run/sshd
    for versuch in 1 2 3 4 5; do
        port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
        cat >"$ordner/sshd_config" <<EOF
Port $port
ListenAddress 127.0.0.1
HostKey $ordner/rechner
PidFile $ordner/sshd.pid
AuthorizedKeysFile $ordner/zugelassen
PasswordAuthentication no
KbdInteractiveAuthentication no
UsePAM no
StrictModes no
PermitRootLogin prohibit-password
Subsystem sftp internal-sftp
LogLevel INFO
EOF
        : >"$ordner/sshd.log"
        # It goes with this script, even where the script is killed.
        setpriv --pdeathsig TERM /usr/sbin/sshd -D -E "$ordner/sshd.log" -f "$ordner/sshd_config" \
            </dev/null >/dev/null 2>&1 &
        sshd_pid=$!
        exec {fd}< <(tail -n +1 -f --pid="$sshd_pid" "$ordner/sshd.log")
        tail_pid=$!
        zeile=""
        while IFS= read -r -t 60 -u "$fd" zeile; do
            case "$zeile" in *"Server listening"*) break ;; esac
        done
        kill "$tail_pid" 2>/dev/null || true
        exec {fd}<&-
        [[ "$zeile" == *"Server listening"* ]] && return 0
        kill "$sshd_pid" 2>/dev/null || true
        wait "$sshd_pid" 2>/dev/null || true
        sshd_pid=""
        grep -q "Address already in use" "$ordner/sshd.log" || break
    done
    netz_grund="sshd did not start: $(tr '\n' ' ' <"$ordner/sshd.log")"
    return 1
}

netz_grund=$(fuse_grund)
if [ -z "$netz_grund" ]; then
    for p in sshfs /usr/sbin/sshd ssh-keygen python3; do
        command -v "$p" >/dev/null || netz_grund="$p is not installed (openssh-server, sshfs)"
    done
fi
if [ -z "$netz_grund" ]; then
    if sshd_starten; then
        server=$arbeit/geteilt
        mkdir -m 777 "$server"
        $als_root && chown 65534:65534 "$server"
        # As root the share is the wine user's (uid 65534) on the server as well, as a
        # share of one's own is: the suites then read what the server holds directly.
        ich=$(id -un)
        $als_root && ich=$(getent passwd 65534 | cut -d: -f1)
        for pc in a b; do
            mkdir "$arbeit/pc_$pc"
            # No client caches: each PC sees at once what the other did.
            optionen="IdentityFile=$arbeit/ssh/nutzer,IdentitiesOnly=yes,BatchMode=yes,StrictHostKeyChecking=no"
            optionen+=",UserKnownHostsFile=/dev/null,LogLevel=ERROR,dir_cache=no,attr_timeout=0,entry_timeout=0"
            optionen+=",negative_timeout=0${mount_optionen:+,$mount_optionen}"
            if ! fehler=$(sshfs -p "$port" -o "$optionen" "$ich@127.0.0.1:$server" "$arbeit/pc_$pc" 2>&1); then
                netz_grund="sshfs could not mount: $fehler"
                break
            fi
            einhaengepunkte+=("$arbeit/pc_$pc")
        done
        if [ -z "$netz_grund" ]; then
            if laufwerk "$arbeit/pc_a" && a=$buchstabe && laufwerk "$arbeit/pc_b"; then
                export KUNDEN_NETZLAUFWERKE="$a;$buchstabe" KUNDEN_NETZ_SERVER="$server"
            else
                netz_grund="no free drive letter in the wine prefix"
            fi
        fi
    fi
fi
[ -n "$netz_grund" ] && export KUNDEN_NETZLAUFWERKE_FEHLT="$netz_grund"

fat_grund=$(fuse_grund)
if [ -z "$fat_grund" ]; then
    command -v fusefat >/dev/null && command -v mkfs.fat >/dev/null ||
        fat_grund="fusefat or mkfs.fat (dosfstools) is not installed"
fi
if [ -z "$fat_grund" ]; then
    mkdir "$arbeit/stick"
    if fehler=$(mkfs.fat -C "$arbeit/stick.img" 16384 2>&1 &&
        fusefat -o "rw+${mount_optionen:+,$mount_optionen}" "$arbeit/stick.img" "$arbeit/stick" 2>&1); then
        einhaengepunkte+=("$arbeit/stick")
        if laufwerk "$arbeit/stick"; then
            export KUNDEN_FAT_LAUFWERK="$buchstabe"
        else
            fat_grund="no free drive letter in the wine prefix"
        fi
    else
        fat_grund="the FAT image could not be mounted: $fehler"
    fi
fi
[ -n "$fat_grund" ] && export KUNDEN_FAT_LAUFWERK_FEHLT="$fat_grund"

# In the background and waited for, so that a signal to this script is acted on at once.
"$@" &
kind=$!
status=0
wait "$kind" || status=$?
kind=""
exit $status
