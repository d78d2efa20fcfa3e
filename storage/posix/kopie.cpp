// The copy a save in place keeps, on POSIX.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "storage/dateinamen.h"
#include "storage/posix/anlage.h"
#include "storage/posix/posix.h"
#include "storage/zuruecknehmen.h"

namespace plattform {
namespace {

constexpr const char *endung = ".sicherung";

// "<name>.sicherung", the name cut where the file system's limit on a name's length
// would not let the ending fit; with `zusatz` ("-" and 16 hex digits) when that name
// is someone else's.
std::string kopiename(const Ziel &z, const std::string &zusatz = {}) {
    const std::string ende = endung + zusatz;
    return z.name.substr(0, dateinamen::name_hoechstens - ende.size()) + ende;
}

bool ist_zusatz(std::string_view rest) {
    return rest.size() == 17 && rest[0] == '-' && dateinamen::ist_zufallsteil(rest.substr(1));
}

}  // namespace

std::optional<Anlage> kopie_finden(const Ziel &z, const Datei &ziel) {
    if (z.name.empty()) return std::nullopt;  // a file of /proc, reached through its link
    struct stat zst {};
    geprueft(sys::fstat(fd(ziel), &zst));
    std::vector<std::string> kandidaten{kopiename(z)};
    // Copies under a name with a random part: where the plain one was someone else's.
    // A folder that cannot be read (a drop box) has only the plain one.
    if (const auto namen = namen_im_ordner(fd(z.ordner))) {
        const std::string vorne = kopiename(z, "-0000000000000000");
        const std::string stamm = vorne.substr(0, vorne.size() - 17);
        for (const std::string &n : *namen)
            if (n.size() == vorne.size() && n.compare(0, stamm.size(), stamm) == 0 &&
                ist_zusatz(n.substr(stamm.size())))
                kandidaten.push_back(n);
    }
    for (const std::string &name : kandidaten) {
        Datei d(sys::openat(fd(z.ordner), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        if (d.griff() < 0) {
            if (errno == ENOENT || errno == ELOOP || errno == EACCES || errno == ENXIO || errno == EWOULDBLOCK)
                continue;
            throw aus_errno(errno);
        }
        struct stat st {};
        geprueft(sys::fstat(fd(d), &st));
        // The program's copy: a regular file of one name on the target's file system,
        // of the target's owner, the user's or root's. Nobody else's file is taken for
        // one, whatever its name.
        // (Or of the target's group, where the group may write the target: a member who
        // saved it in place, and who could have written the file itself anyway.)
        const bool besitzer = st.st_uid == zst.st_uid || st.st_uid == ::geteuid() || st.st_uid == 0 ||
                              (st.st_gid == zst.st_gid && (zst.st_mode & S_IWGRP) != 0);
        if (!S_ISREG(st.st_mode) || st.st_nlink != 1 || st.st_dev != zst.st_dev || !besitzer) continue;
        Anlage k;
        k.ordner = z.ordner.griff();
        k.datei = std::move(d);
        k.name = name;
        k.behalten = true;
        return k;
    }
    return std::nullopt;
}

// A POSIX copy records no identity of its file yet, so none is known to be stale.
std::optional<std::string> veraltete_kopie(const Ziel &, const Datei &) { return std::nullopt; }

Anlage kopie_anlegen(const Ziel &z, const Datei &vorlage) {
    struct stat st {};
    geprueft(sys::fstat(fd(vorlage), &st));
    Anlage k = anlegen(z, O_RDWR, 0600);
    // The owner and group of the file it copies, so that its owner can load the old
    // customers from it; where the user may not give it them, only the user may read it.
    struct stat neu {};
    geprueft(sys::fstat(fd(k.datei), &neu));
    mode_t rechte = st.st_mode & 0666;
    if ((neu.st_uid != st.st_uid || neu.st_gid != st.st_gid) && sys::fchown(fd(k.datei), st.st_uid, st.st_gid) != 0) {
        if (errno != EPERM) throw aus_errno(errno);
        // Who may not give it away may still give it the file's group, as a member of
        // it: then the group reads it as it reads the file; else only the user does.
        const bool gruppe = neu.st_gid == st.st_gid || sys::fchown(fd(k.datei), static_cast<uid_t>(-1), st.st_gid) == 0;
        rechte &= gruppe ? 0660 : 0600;
    }
    // Made 0600, it is never wider than the file; a file system that keeps no rights
    // of its own (vfat) may refuse to change them, and it stays so.
    sys::fchmod(fd(k.datei), rechte);
    return k;
}

void kopie_benennen(const Ziel &z, Anlage &k) {
    for (int versuch = 0;; ++versuch) {
        // The plain name first; a random one where someone else has taken it.
        const std::string name =
            versuch == 0 ? kopiename(z) : kopiename(z, "-" + dateinamen::zufallsteil<char>(zufall()));
        if (benennen(z, k, name)) break;
        if (errno == EEXIST && versuch < 100) continue;
        if (!k.name.empty() || !(errno == EPERM || errno == EOPNOTSUPP || errno == EMLINK || errno == ENOSYS))
            throw aus_errno(errno);
        // A file system that links no unnamed file: the copy is made again under a
        // temporary name, which is then renamed.
        Anlage benannt = anlegen_benannt(z, O_RDWR);
        struct stat st {};
        geprueft(sys::fstat(fd(k.datei), &st));
        if (sys::fchown(fd(benannt.datei), st.st_uid, st.st_gid) != 0 && errno != EPERM) throw aus_errno(errno);
        inhalt_kopieren(k.datei, benannt.datei);
        sys::fchmod(fd(benannt.datei), st.st_mode & 07777);  // as above: 0600 where refused
        k = std::move(benannt);
        versuch = -1;
    }
    // A name the disk may not keep is no copy to rely on: without it the save ends
    // here, the file untouched, and the copy goes.
    const int fehler = ordner_syncen(z);
    if (fehler != 0) throw aus_errno(fehler);
    k.behalten = true;
}

void kopie_entfernen(const Ziel &z, Anlage &k) {
    // Removing the name is the moment the save is done. A name that cannot be removed
    // is changed to one no load takes for a copy, which the next save removes;
    // otherwise the copy would undo the save the next time the file is opened.
    if (sys::unlinkat(fd(z.ordner), k.name.c_str(), 0) != 0) {
        std::string erledigt = dateinamen::tempname<char>(zufall());
        geprueft(sys::renameat(fd(z.ordner), k.name.c_str(), fd(z.ordner), erledigt.c_str()));
        k.name = std::move(erledigt);
        k.behalten = true;  // another unlink would fail as well
        return;
    }
    k.name.clear();
}

}  // namespace plattform
