// The save by replacement on POSIX, and the removal of what killed saves left.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "storage/dateinamen.h"
#include "storage/linux/anlage.h"
#include "storage/linux/fehler.h"
#include "storage/linux/intern.h"
#include "storage/zuruecknehmen.h"

namespace plattform {
namespace {

// The error numbers with which a file system says it cannot link or rename this file
// at all (no hard links, a sticky folder, a bind-mounted file): then the save writes
// in place. Every other failure is a failure of the save.
bool ersetzen_unmoeglich(int fehler) {
    return fehler == EPERM || fehler == EOPNOTSUPP || fehler == ENOSYS || fehler == EMLINK || fehler == EXDEV ||
           fehler == EBUSY;
}

// Whether a refused change of mode or owner only says that the file system cannot hold
// it (FAT, exFAT, many shares): then there is nothing to keep. EPERM counts so only on a
// file the user owns, where the rights would allow the change.
bool nicht_haltbar(int fehler, int d) {
    if (fehler == ENOSYS || fehler == EOPNOTSUPP) return true;
    struct stat st {};
    return fehler == EPERM && sys::fstat(d, &st) == 0 && st.st_uid == ::geteuid();
}

// Gives the new file the mode `modus`, where its file system keeps modes at all.
void rechte_geben(int d, mode_t modus) {
    if (sys::fchmod(d, modus) != 0) {
        const int fehler = errno;
        if (!nicht_haltbar(fehler, d)) throw aus_errno(fehler);
    }
}

// The umask, read without changing it: umask() can only be asked by setting it, and a
// thread of the toolkit that creates a file in between would get the wrong mode.
mode_t umask_lesen() {
    const Datei d(sys::open("/proc/self/status", O_RDONLY | O_CLOEXEC));
    if (d.griff() >= 0) {
        std::string text(4096, '\0');
        const ssize_t n = sys::read(fd(d), text.data(), text.size());
        if (n > 0) {
            text.resize(static_cast<std::size_t>(n));
            const auto stelle = text.find("\nUmask:");
            if (stelle != std::string::npos) return static_cast<mode_t>(std::strtoul(&text[stelle + 7], nullptr, 8));
        }
    }
    // Without /proc: ask it by setting it; the kernel call cannot fail.
    const mode_t maske = ::umask(022);
    ::umask(maske);
    return maske;
}

bool xattrs_uebertragen(int von, int nach);

// The old content once more under the target's name, in a new file, where a failed
// rename has left the name empty. False where that cannot be done either.
bool alten_stand_zurueck(const Ziel &z, const Datei &alt) {
    try {
        struct stat st {};
        geprueft(sys::fstat(fd(alt), &st));
        Anlage zurueck = anlegen(z, O_RDWR, 0600);
        inhalt_kopieren(alt, zurueck.datei);
        // The old file's owner and attributes as far as the user may give them: the
        // content is what must not be lost here.
        sys::fchown(fd(zurueck.datei), st.st_uid, st.st_gid);
        xattrs_uebertragen(fd(alt), fd(zurueck.datei));
        rechte_geben(fd(zurueck.datei), st.st_mode & 0777);
        syncen(zurueck.datei);
        if (!benennen(z, zurueck, z.ort->name)) return false;
        zurueck.verbleib->behalten = true;
        ordner_syncen(z);
        return true;
    } catch (const EInOutError &) {
        return false;
    }
}

// After the rename over the target failed with `fehler`. Some file systems move the
// target aside before they rename over it (FUSE moves a file that is still open to
// ".fuse_hidden…", as sshfs does) and leave it there when the rename fails; that name
// goes as soon as the file is closed. So the name must hold a whole file again: the new
// content where it can still take the name, else the old content. Returns where the new
// content is in place; throws in every other case, with a message that says what
// became of the file.
void nach_gescheitertem_umbenennen(const Ziel &z, Anlage &t, const Datei &alt, int fehler) {
    // ENOENT is the new content gone from the folder (taken by another save's cleanup),
    // never a missing customer file.
    const std::string ursache = fehler == ENOENT ? std::string() : aus_errno(fehler).what();
    struct stat st {};
    if (sys::fstatat(fd(z.ort->ordner), z.ort->name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        // The file is there as it was: the error's own message says enough, but for
        // ENOENT, whose "Datei nicht gefunden" would speak of the file that is there.
        if (fehler != ENOENT) throw aus_errno(fehler);
        throw EInOutError::nicht_ersetzt(z.ort->name, ursache, Bestand::alt);
    }
    const std::string verborgen = t.name;
    if (benennen(z, t, z.ort->name)) {
        t.name.clear();  // it is the target now
        ordner_syncen(z);
        return;
    }
    if (alten_stand_zurueck(z, alt)) throw EInOutError::nicht_ersetzt(z.ort->name, ursache, Bestand::alt);
    // Neither: what was written stays where it is, for the user to be told of.
    struct stat neu {};
    if (sys::fstatat(fd(z.ort->ordner), verborgen.c_str(), &neu, AT_SYMLINK_NOFOLLOW) == 0) {
        t.verbleib->behalten = true;
        throw EInOutError::nicht_ersetzt(z.ort->name, ursache, Bestand::verborgen, verborgen);
    }
    throw EInOutError::nicht_ersetzt(z.ort->name, ursache, Bestand::weg);
}

// Puts the complete temporary file in the target's place. A new target is linked
// under its own name directly, so that even a kill in between leaves nothing;
// otherwise under a hidden name that is then renamed over it.
Weg an_die_stelle(const Ziel &z, Anlage &t, const Datei *alt) {
    const bool vorhanden = alt != nullptr;
    if (t.name.empty()) {
        if (!vorhanden) {
            if (benennen(z, t, z.ort->name)) {
                t.verbleib->behalten = true;
                return Weg::fertig;
            }
            if (errno != EEXIST) {
                if (ersetzen_unmoeglich(errno)) return Weg::an_ort_und_stelle;
                throw aus_errno(errno);
            }
            // Someone created the target meanwhile: replace it as any other.
        }
        for (int versuch = 0; !benennen(z, t, eigener_restname()); ++versuch) {
            if (errno == EEXIST && versuch < 100) continue;
            if (ersetzen_unmoeglich(errno)) return Weg::an_ort_und_stelle;
            throw aus_errno(errno);
        }
    }
    if (sys::renameat(fd(z.ort->ordner), t.name.c_str(), fd(z.ort->ordner), z.ort->name.c_str()) != 0) {
        const int fehler = errno;
        // Refused as such, with both names as they were: written in place instead.
        if (ersetzen_unmoeglich(fehler) && alt && benennt_noch(z, *alt)) return Weg::an_ort_und_stelle;
        if (!alt) throw aus_errno(fehler);
        nach_gescheitertem_umbenennen(z, t, *alt, fehler);
        return Weg::fertig;
    }
    t.name.clear();  // it is the target now
    return Weg::fertig;
}

// The names of a file's extended attributes; nullopt when they cannot be listed. A file
// system without extended attributes has none.
std::optional<std::vector<std::string>> xattr_namen(int d) {
    std::vector<char> liste;
    for (;;) {
        const ssize_t groesse = sys::flistxattr(d, nullptr, 0);
        if (groesse < 0) {
            if (errno == EOPNOTSUPP) return std::vector<std::string>{};
            return std::nullopt;
        }
        liste.resize(static_cast<std::size_t>(groesse));
        const ssize_t n = sys::flistxattr(d, liste.data(), liste.size());
        if (n >= 0) {
            liste.resize(static_cast<std::size_t>(n));
            break;
        }
        if (errno != ERANGE) return std::nullopt;  // ERANGE: the list grew meanwhile
    }
    std::vector<std::string> namen;
    for (std::size_t i = 0; i < liste.size();) {
        const std::string name(&liste[i]);
        i += name.size() + 1;
        namen.push_back(name);
    }
    return namen;
}

// File capabilities act like a set-user-ID bit and are never carried over.
bool wird_uebernommen(const std::string &name) { return name != "security.capability"; }

// Gives `nach` exactly the extended attributes of `von` (ACLs are among them), also
// removing those it got on its own (a folder's default ACL). False when any of it
// fails. Only the attributes the user can see are carried: trusted.* ones, which only
// root sees, are not there for anyone else to copy.
bool xattrs_uebertragen(int von, int nach) {
    const auto namen = xattr_namen(von);
    if (!namen) return false;
    std::vector<char> wert;
    for (const std::string &name : *namen) {
        if (!wird_uebernommen(name)) continue;
        ssize_t n = 0;
        for (;;) {
            n = sys::fgetxattr(von, name.c_str(), nullptr, 0);
            if (n < 0) return false;
            wert.resize(static_cast<std::size_t>(n));
            n = sys::fgetxattr(von, name.c_str(), wert.data(), wert.size());
            if (n >= 0) break;
            if (errno != ERANGE) return false;
        }
        if (sys::fsetxattr(nach, name.c_str(), wert.data(), static_cast<std::size_t>(n), 0) != 0) return false;
    }
    const auto eigene = xattr_namen(nach);
    if (!eigene) return false;
    for (const std::string &name : *eigene) {
        if (std::find(namen->begin(), namen->end(), name) != namen->end()) continue;
        if (sys::fremovexattr(nach, name.c_str()) != 0) return false;
    }
    return true;
}

}  // namespace

void neu_anlegen(const Ziel &z, std::span<const char> inhalt) {
    // Unnamed, nobody can open it: it gets the mode a new file gets (0666 less the
    // umask, or what a default ACL of the folder gives) from the kernel itself.
    Anlage t = anlegen(z, O_WRONLY, 0666);
    const bool unbenannt = t.name.empty();
    schreiben(t.datei, inhalt);
    if (!unbenannt) rechte_geben(fd(t.datei), 0666 & ~umask_lesen());
    syncen(t.datei);
    // A file system that links nothing still renames the named file of the fallback.
    if (an_die_stelle(z, t, nullptr) == Weg::an_ort_und_stelle) throw aus_errno(EPERM);
    ordner_syncen(z);
}

Weg ersetzen(const Ziel &z, const Datei &alt, std::span<const char> inhalt) {
    struct stat st {};
    geprueft(sys::fstat(fd(alt), &st));
    if (st.st_nlink > 1) return Weg::an_ort_und_stelle;
    // A folder that takes no new file from the user (a share of files the user may
    // write): the file itself can still be written.
    if (sys::faccessat(fd(z.ort->ordner), ".", W_OK, AT_EACCESS) != 0 && errno == EACCES) return Weg::an_ort_und_stelle;

    Anlage t = anlegen(z, O_WRONLY, 0600);
    // The owner first, while the file is empty: who may not give it the old owner and
    // group (only root may give a file away) finds out before writing anything.
    struct stat neu {};
    geprueft(sys::fstat(fd(t.datei), &neu));
    if ((neu.st_uid != st.st_uid || neu.st_gid != st.st_gid) && sys::fchown(fd(t.datei), st.st_uid, st.st_gid) != 0) {
        // A file system that keeps no owners shows every file alike: nothing to keep.
        if (errno == ENOSYS || errno == EOPNOTSUPP) {
        } else if (errno == EPERM) {
            return Weg::an_ort_und_stelle;
        } else {
            throw aus_errno(errno);
        }
    }
    schreiben(t.datei, inhalt);
    if (!xattrs_uebertragen(fd(alt), fd(t.datei))) return Weg::an_ort_und_stelle;
    rechte_geben(fd(t.datei), st.st_mode & 0777);
    syncen(t.datei);
    if (an_die_stelle(z, t, &alt) == Weg::an_ort_und_stelle) return Weg::an_ort_und_stelle;
    // After the rename the save has happened, whatever the folder's sync says.
    ordner_syncen(z);
    return Weg::fertig;
}

int ordner_syncen(const Ziel &z) {
    const Datei d(sys::openat(fd(z.ort->ordner), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (d.griff() < 0 || sys::fsync(fd(d)) == 0 || errno == EINVAL) return 0;
    return errno;
}

void reste_entfernen(const Ziel &z) {
    const auto namen = namen_im_ordner(fd(z.ort->ordner));
    if (!namen) return;
    struct stat ziel {};
    const bool mit_ziel = sys::fstatat(fd(z.ort->ordner), z.ort->name.c_str(), &ziel, 0) == 0;
    for (const std::string &name : *namen) {
        // A file named with its maker is taken only where that process is gone; one
        // with a plain temporary name is no running save's (a copy put out of use).
        if (const auto herkunft = dateinamen::herkunft_von<char>(name)) {
            if (!dateinamen::ist_verlassen(*herkunft, dieser_rechner(), laeuft_noch)) continue;
        } else if (!dateinamen::ist_tempname<char>(name)) {
            continue;
        }
        const Datei rest(
            sys::openat(fd(z.ort->ordner), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        struct stat st {};
        if (rest.griff() < 0 || sys::fstat(fd(rest), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        // Only the user's own leftovers, or those a save gave the target's owner.
        if (st.st_uid != ::geteuid() && !(mit_ziel && st.st_uid == ziel.st_uid)) continue;
        // A save that is still running holds its file locked; the lock is held here
        // while the name goes, and the name must still be the file that was locked.
        if (sys::sperre(fd(rest), F_RDLCK, 0) != 0 && errno != ENOLCK) continue;
        struct stat jetzt {};
        if (sys::fstatat(fd(z.ort->ordner), name.c_str(), &jetzt, AT_SYMLINK_NOFOLLOW) != 0 ||
            jetzt.st_dev != st.st_dev || jetzt.st_ino != st.st_ino)
            continue;
        sys::unlinkat(fd(z.ort->ordner), name.c_str(), 0);
    }
}

}  // namespace plattform
