// The copy a save in place keeps, as the POSIX suites see it: the copies in a folder,
// the old content in one (the bytes before its mark), and a save killed half-way,
// which is how a test gets a copy: the program's own, with its mark.
#pragma once

#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "hilfe_dateien.h"
#include "hilfe_prozesse.h"
#include "storage/dateinamen.h"
#include "storage/kopiemarke.h"
#include "storage/kundendatei.h"
#include "storage/linux/systemaufrufe.h"

// The names in `ordner` that are named as copies ("<name>.sicherung-<16 hex digits>").
inline std::vector<std::string> kopien_in(const std::string &ordner) {
    std::vector<std::string> kopien;
    for (const std::string &n : eintraege(ordner)) {
        const auto stelle = n.rfind(".sicherung-");
        if (stelle != std::string::npos && n.size() == stelle + 11 + 16) kopien.push_back(n);
    }
    return kopien;
}

// The mark a copy ends in, read as the program reads it; nullopt for none.
inline std::optional<Kopiemarke> marke_von(const Bytes &kopie) {
    if (kopie.fehlt || kopie.size() < qsizetype(markenblock_groesse)) return std::nullopt;
    const auto groesse = static_cast<std::uint64_t>(kopie.size());
    auto block = markenblock_lesen(
        std::string_view(kopie.inhalt.constData() + kopie.size() - markenblock_groesse, markenblock_groesse), groesse);
    if (!block) return std::nullopt;
    block->marke.name.assign(kopie.inhalt.constData() + block->marke.laenge, block->namenslaenge);
    return block->marke;
}

// The old content a copy holds: its bytes before the mark ("(no file)" without one).
inline Bytes inhalt_der_kopie(const std::string &pfad) {
    const Bytes b = datei_bytes(pfad);
    const auto marke = marke_von(b);
    if (!marke) return Bytes::keine_datei();
    return Bytes(b.inhalt.left(static_cast<qsizetype>(marke->laenge)));
}

// Saves `liste` to `ziel` in a forked child that, after `vorbereiten` (becoming another
// user), is killed right before the `nummer`-th call `aufruf` of the file layer, through
// its seam. In place, the 2nd "ftruncate" comes once the new content is in the file,
// the 2nd "write" before any of it is.
inline Kindergebnis speichern_getoetet(const std::string &ziel, const KundenListe &liste, std::string_view aufruf,
                                       int nummer, const std::function<void()> &vorbereiten = keine_vorbereitung) {
    const std::string name(aufruf);
    return im_geforkten_kind(
        [&] {
            vorbereiten();
            sys::stoerung_setzen([&, zaehler = 0](std::string_view a) mutable {
                if (a == name && ++zaehler == nummer) ::kill(::getpid(), SIGKILL);
                return 0;
            });
        },
        [&] {
            // A save that fails instead reports so, and the child ends all the same.
            const Ausgang a = ausfuehren([&] { kundendatei_schreiben(ziel, liste); });
            return a.code == 0 ? std::string("fertig") : a.meldung;
        });
}

// The mark a copy of the file `pfad` carries, as the program makes it (its content's
// length 0): the file's name, its file system (the UUID, btrfs's fsid, else the
// device), inode and birth time (else the inode's generation).
inline Kopiemarke marke_der_datei(const std::string &pfad) {
    struct stat st {};
    struct statx sx {};
    Kopiemarke m;
    if (::stat(pfad.c_str(), &st) != 0) return m;
    m.name = pfad.substr(pfad.rfind('/') + 1);
    m.geraet = st.st_dev;
    m.nummer = st.st_ino;
    const int fd = ::open(pfad.c_str(), O_RDONLY | O_CLOEXEC);
    struct statfs sf {};
    std::uint64_t fsid = 0;
    struct {
        std::uint8_t laenge = 16;
        std::uint8_t uuid[16] = {};
    } u;
    if (fd >= 0 && ::fstatfs(fd, &sf) == 0) std::memcpy(&fsid, &sf.f_fsid, sizeof fsid);
    if (fd >= 0 && sf.f_type == 0x9123683e && fsid != 0) {
        m.geraet = fsid;
    } else if (fd >= 0 && ::ioctl(fd, _IOR(0x15, 0, decltype(u)), &u) == 0 && u.laenge > 0 && u.laenge <= 16) {
        std::uint64_t h = 0xcbf29ce484222325u;
        for (std::size_t i = 0; i < u.laenge; ++i) h = (h ^ u.uuid[i]) * 0x100000001b3u;
        m.geraet = h;
    }
    int generation = 0;
    if (::statx(AT_FDCWD, pfad.c_str(), 0, STATX_BTIME, &sx) == 0 && (sx.stx_mask & STATX_BTIME) != 0)
        m.geburt = static_cast<std::uint64_t>(sx.stx_btime.tv_sec) * 1'000'000'000u + sx.stx_btime.tv_nsec;
    else if (fd >= 0 && ::ioctl(fd, FS_IOC_GETVERSION, &generation) == 0)
        m.geburt = (std::uint64_t{1} << 63) | static_cast<std::uint32_t>(generation);
    if (fd >= 0) ::close(fd);
    return m;
}

// The name the program gives the copy of the file `pfad` where that name is free: its
// name and ending, and the digits of the file's identity.
inline std::string kopiename_der_datei(const std::string &pfad) {
    const Kopiemarke m = marke_der_datei(pfad);
    return dateinamen::kopiename<char>(m.name, kennung(m));
}
