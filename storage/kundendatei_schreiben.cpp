// Saving the customer list: which way a save takes, and why.
//
// A save must leave the target holding either its old content or the new one, whole,
// and must keep the file what it was: owner, group, permission bits, extended
// attributes (ACLs among them) and its hard links. It must also show the new customers
// to nobody who could not read the old file. So:
//
// 1. Replacement (the usual way). The new content goes to an unnamed file in the
//    target's folder (O_TMPFILE, mode 0600), which nobody can open and which vanishes
//    with the process if the save is killed. Once complete it gets the old file's
//    extended attributes and permission bits (never set-user-ID, set-group-ID or
//    sticky) and its owner and group, is synced, linked under a hidden name
//    (".kunden-<random>.tmp") and renamed over the target. Where the file system has no
//    O_TMPFILE the file is created under that hidden name instead, mode 0600 until it
//    is complete. A new target (none existed) ends as any new file: 0666 less the umask.
// 2. In place, when the replacement could not be the same file: the target has more
//    than one hard link, the user may not give a new file the target's owner or group,
//    an extended attribute cannot be set, or the file system refuses the link or the
//    rename (a bind-mounted file, a sticky folder, a file system without hard links).
//    Then a complete copy of the old file is written and synced beside it first, as
//    "<name>.sicherung" (mode 0600; "<name>.sicherung-2", "-3" ... when that name is
//    taken, so that an earlier copy is never overwritten), the new content is written
//    into the target itself, cut to its length and synced, and the copy is removed.
//    When that write fails, the old content is put back from the copy. When the program
//    is killed half-way, the copy stays beside the target: that is where the user finds
//    the old customers (README, "The customer file"). A copy that cannot be removed
//    once the new content is synced also stays: the save is done, and the copy only
//    holds the customers from before.
//
// All names are used relative to the opened folder (openat, linkat, renameat), so that
// a path near the system's length limit that loads also saves.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <optional>
#include <random>
#include <vector>

#include "storage/deskriptor.h"
#include "storage/einouterror.h"
#include "storage/kundenbytes.h"
#include "storage/kundendatei.h"
#include "storage/pfad.h"

namespace {

std::string name_von(const std::string &pfad) {
    const auto schnitt = pfad.find_last_of('/');
    std::string name = schnitt == std::string::npos ? pfad : pfad.substr(schnitt + 1);
    // "folder/" names the folder itself, which is refused as a target below.
    return name.empty() && !pfad.empty() ? "." : name;
}

// The file a save is to write: the folder it lies in, opened, and its name there.
struct Ziel {
    std::string pfad;  // the whole name, for the messages' missing-folder rule
    Deskriptor ordner;
    std::string name;
    bool vorhanden = false;
    struct stat st {};
};

int ordner_oeffnen(int basis, const std::string &ordner, const std::string &pfad_fuer_meldung) {
    const int fd = wiederholt([&] { return sys::openat(basis, ordner.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC); });
    if (fd < 0) throw EInOutError::aus_errno(errno, pfad_fuer_meldung);
    return fd;
}

// Follows symbolic links to the file the save replaces, so that a link stays a link.
// A dangling link gives the name it points to (a new file there); when the folder of
// that name is missing, the message says so ("Ungültiger Dateiname").
Ziel ziel_finden(const std::string &pfad) {
    Ziel z;
    z.pfad = pfad;
    z.ordner = Deskriptor(ordner_oeffnen(AT_FDCWD, ordner_von(pfad), pfad));
    z.name = name_von(pfad);
    for (int tiefe = 0; tiefe < 40; ++tiefe) {
        if (wiederholt([&] { return sys::fstatat(z.ordner.get(), z.name.c_str(), &z.st, AT_SYMLINK_NOFOLLOW); }) != 0) {
            if (errno != ENOENT) throw EInOutError::aus_errno(errno, z.pfad);
            z.vorhanden = false;
            return z;
        }
        if (!S_ISLNK(z.st.st_mode)) {
            z.vorhanden = true;
            return z;
        }
        std::string verweis(PATH_MAX, '\0');
        const ssize_t n =
            wiederholt([&] { return sys::readlinkat(z.ordner.get(), z.name.c_str(), verweis.data(), verweis.size()); });
        if (n < 0) throw EInOutError::aus_errno(errno, z.pfad);
        if (static_cast<std::size_t>(n) >= verweis.size()) throw EInOutError::aus_errno(ENAMETOOLONG, z.pfad);
        verweis.resize(static_cast<std::size_t>(n));
        const bool absolut = !verweis.empty() && verweis[0] == '/';
        z.pfad = absolut ? verweis : ordner_von(z.pfad) + "/" + verweis;
        // A relative link counts from the link's own folder, which is open already.
        Deskriptor naechster(ordner_oeffnen(absolut ? AT_FDCWD : z.ordner.get(), ordner_von(verweis), z.pfad));
        z.ordner = std::move(naechster);
        z.name = name_von(verweis);
    }
    throw EInOutError::aus_errno(ELOOP, pfad);
}

// Opens the existing target (a regular file, as checked). O_NONBLOCK first, so that a
// FIFO put in its place meanwhile cannot block the save; a file under a lease answers
// EWOULDBLOCK to that and is then opened as any reader does, waiting for the lease.
int ziel_oeffnen(const Ziel &z, int zugriff) {
    const int flags = zugriff | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC;
    int fd = wiederholt([&] { return sys::openat(z.ordner.get(), z.name.c_str(), flags | O_NONBLOCK); });
    if (fd < 0 && errno == EWOULDBLOCK)
        fd = wiederholt([&] { return sys::openat(z.ordner.get(), z.name.c_str(), flags); });
    return fd;
}

void pruefen(const struct stat &st, const Ziel &z) {
    // Renaming over a folder or a device would not write a file.
    if (S_ISDIR(st.st_mode)) throw EInOutError::aus_errno(EISDIR, z.pfad);
    if (!S_ISREG(st.st_mode)) throw EInOutError(zugriff_verweigert);
}

// Syncs the folder so that a rename or a new name survives a power cut. A folder the
// user may write but not read (a drop box) cannot be opened for it; that is no fault.
// Returns 0, or the errno of a sync that failed (EINVAL: the file system cannot sync a
// folder, which counts as done). After a rename the caller ignores it: the save has
// happened, whatever the sync says.
int ordner_syncen(const Ziel &z) {
    Deskriptor d(wiederholt([&] { return sys::openat(z.ordner.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
    if (d.get() < 0 || wiederholt([&] { return sys::fsync(d.get()); }) == 0 || errno == EINVAL) return 0;
    return errno;
}

// The umask, read without changing it: umask() can only be asked by setting it, and a
// thread of the toolkit that creates a file in between would get the wrong mode.
mode_t umask_lesen() {
    Deskriptor d(wiederholt([] { return sys::open("/proc/self/status", O_RDONLY | O_CLOEXEC); }));
    if (d.get() >= 0) {
        std::string text(4096, '\0');
        const ssize_t n = wiederholt([&] { return sys::read(d.get(), text.data(), text.size()); });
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

std::string zufallsname() {
    static std::mt19937_64 zufall = [] {
        std::random_device quelle;
        return std::mt19937_64((std::uint64_t{quelle()} << 32) ^ quelle() ^ static_cast<std::uint64_t>(::getpid()));
    }();
    static const char ziffern[] = "0123456789abcdef";
    std::string name = ".kunden-";
    auto z = zufall();
    for (int i = 0; i < 16; ++i, z >>= 4) name += ziffern[z & 0xf];
    return name + ".tmp";
}

// The file the new content is written to before it replaces the target. Unnamed where
// the file system allows; a name it has is removed unless the save took it over.
struct Temp {
    int ordner = -1;
    Deskriptor fd;
    bool unbenannt = false;
    std::string name;
    ~Temp() {
        if (!name.empty()) wiederholt([&] { return sys::unlinkat(ordner, name.c_str(), 0); });
    }
};

// Creates the file. `modus` is the mode an unnamed file gets; a named one is 0600
// until it holds its final mode, since others could open it by its name meanwhile.
void temp_anlegen(const Ziel &z, mode_t modus, Temp &t) {
    t.ordner = z.ordner.get();
    const int fd = wiederholt([&] { return sys::open_tmpfile(z.ordner.get(), O_WRONLY | O_CLOEXEC, modus); });
    if (fd >= 0) {
        t.fd = Deskriptor(fd);
        t.unbenannt = true;
        return;
    }
    // File systems without O_TMPFILE say so in one of these ways.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) throw EInOutError::aus_errno(errno, z.pfad);
    for (int versuch = 0; versuch < 100; ++versuch) {
        std::string name = zufallsname();
        const int benannt = wiederholt([&] {
            return sys::openat(z.ordner.get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                               0600);
        });
        if (benannt >= 0) {
            t.fd = Deskriptor(benannt);
            t.name = std::move(name);
            return;
        }
        if (errno != EEXIST) throw EInOutError::aus_errno(errno, z.pfad);
    }
    throw EInOutError::aus_errno(EEXIST, z.pfad);
}

// The error numbers with which a file system says it cannot link or rename this file
// at all (no hard links, a sticky folder, a bind-mounted file): then the save writes
// in place. Every other failure is a failure of the save.
bool ersetzen_unmoeglich(int fehler) {
    return fehler == EPERM || fehler == EOPNOTSUPP || fehler == ENOSYS || fehler == EMLINK || fehler == EXDEV ||
           fehler == EBUSY;
}

enum class Ausgang { fertig, in_place };

// Gives the complete temporary file a name in the folder and puts it in the target's
// place. A new target is linked under its own name directly, so that even a kill in
// between leaves nothing; otherwise under a hidden name that is then renamed over it.
Ausgang sichtbar_machen(const Ziel &z, Temp &t) {
    if (t.unbenannt) {
        const std::string proc = "/proc/self/fd/" + std::to_string(t.fd.get());
        auto verknuepfen = [&](const std::string &name) {
            int r = wiederholt(
                [&] { return sys::linkat(AT_FDCWD, proc.c_str(), z.ordner.get(), name.c_str(), AT_SYMLINK_FOLLOW); });
            // Without /proc the descriptor itself can be linked, where the user may.
            if (r != 0 && errno == ENOENT)
                r = wiederholt(
                    [&] { return sys::linkat(t.fd.get(), "", z.ordner.get(), name.c_str(), AT_EMPTY_PATH); });
            return r;
        };
        if (!z.vorhanden) {
            if (verknuepfen(z.name) == 0) return Ausgang::fertig;
            if (errno != EEXIST) {
                if (ersetzen_unmoeglich(errno)) return Ausgang::in_place;
                throw EInOutError::aus_errno(errno, z.pfad);
            }
            // Someone created the target meanwhile: replace it as any other.
        }
        for (int versuch = 0;; ++versuch) {
            std::string name = zufallsname();
            if (verknuepfen(name) == 0) {
                t.name = std::move(name);
                break;
            }
            if (errno == EEXIST && versuch < 100) continue;
            if (ersetzen_unmoeglich(errno)) return Ausgang::in_place;
            throw EInOutError::aus_errno(errno, z.pfad);
        }
    }
    if (wiederholt([&] { return sys::renameat(z.ordner.get(), t.name.c_str(), z.ordner.get(), z.name.c_str()); }) !=
        0) {
        if (ersetzen_unmoeglich(errno)) return Ausgang::in_place;
        throw EInOutError::aus_errno(errno, z.pfad);
    }
    t.name.clear();  // it is the target now
    return Ausgang::fertig;
}

// The names of a file's extended attributes; nullopt when they cannot be listed. A file
// system without extended attributes has none.
std::optional<std::vector<std::string>> xattr_namen(int fd) {
    std::vector<char> liste;
    for (;;) {
        const ssize_t groesse = wiederholt([&] { return sys::flistxattr(fd, nullptr, 0); });
        if (groesse < 0) {
            if (errno == EOPNOTSUPP) return std::vector<std::string>{};
            return std::nullopt;
        }
        liste.resize(static_cast<std::size_t>(groesse));
        const ssize_t n = wiederholt([&] { return sys::flistxattr(fd, liste.data(), liste.size()); });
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
// removing those it got on its own (a folder's default ACL). False when any of it fails.
bool xattrs_uebertragen(int von, int nach) {
    const auto namen = xattr_namen(von);
    if (!namen) return false;
    std::vector<char> wert;
    for (const std::string &name : *namen) {
        if (!wird_uebernommen(name)) continue;
        ssize_t n = 0;
        for (;;) {
            n = wiederholt([&] { return sys::fgetxattr(von, name.c_str(), nullptr, 0); });
            if (n < 0) return false;
            wert.resize(static_cast<std::size_t>(n));
            n = wiederholt([&] { return sys::fgetxattr(von, name.c_str(), wert.data(), wert.size()); });
            if (n >= 0) break;
            if (errno != ERANGE) return false;
        }
        if (wiederholt(
                [&] { return sys::fsetxattr(nach, name.c_str(), wert.data(), static_cast<std::size_t>(n), 0); }) != 0)
            return false;
    }
    const auto eigene = xattr_namen(nach);
    if (!eigene) return false;
    for (const std::string &name : *eigene) {
        if (std::find(namen->begin(), namen->end(), name) != namen->end()) continue;
        if (wiederholt([&] { return sys::fremovexattr(nach, name.c_str()); }) != 0) return false;
    }
    return true;
}

// Way 1 for an existing target. Returns in_place, with nothing left behind, where the
// new file could not be the old one's equal.
Ausgang ersetzen(const Ziel &z, const std::span<const char> inhalt) {
    // Opened for its extended attributes. A file the user may write but not read
    // yields them all the same through a descriptor opened for writing.
    Deskriptor alt(ziel_oeffnen(z, O_RDONLY));
    if (alt.get() < 0 && errno == EACCES) alt = Deskriptor(ziel_oeffnen(z, O_WRONLY));
    if (alt.get() < 0) throw EInOutError::aus_errno(errno, z.pfad);
    struct stat st {};
    if (wiederholt([&] { return sys::fstat(alt.get(), &st); }) != 0) throw EInOutError::aus_errno(errno, z.pfad);
    pruefen(st, z);
    if (st.st_nlink > 1) return Ausgang::in_place;

    Temp t;
    temp_anlegen(z, 0600, t);
    // The owner first, while the file is empty: who may not give it the old owner and
    // group (only root may give a file away) finds out before writing anything.
    struct stat neu {};
    if (wiederholt([&] { return sys::fstat(t.fd.get(), &neu); }) != 0) throw EInOutError::aus_errno(errno, z.pfad);
    if ((neu.st_uid != st.st_uid || neu.st_gid != st.st_gid) &&
        wiederholt([&] { return sys::fchown(t.fd.get(), st.st_uid, st.st_gid); }) != 0) {
        if (errno == EPERM) return Ausgang::in_place;
        throw EInOutError::aus_errno(errno, z.pfad);
    }
    alles_schreiben(t.fd.get(), inhalt.data(), inhalt.size(), z.pfad);
    if (!xattrs_uebertragen(alt.get(), t.fd.get())) return Ausgang::in_place;
    if (wiederholt([&] { return sys::fchmod(t.fd.get(), st.st_mode & 0777); }) != 0)
        throw EInOutError::aus_errno(errno, z.pfad);
    if (wiederholt([&] { return sys::fsync(t.fd.get()); }) != 0) throw EInOutError::aus_errno(errno, z.pfad);
    if (sichtbar_machen(z, t) == Ausgang::in_place) return Ausgang::in_place;
    ordner_syncen(z);
    return Ausgang::fertig;
}

// Way 1 for a new target.
void neu_anlegen(const Ziel &z, const std::span<const char> inhalt) {
    Temp t;
    // Unnamed, nobody can open it: it gets the mode a new file gets (0666 less the
    // umask, or what a default ACL of the folder gives) from the kernel itself.
    temp_anlegen(z, 0666, t);
    alles_schreiben(t.fd.get(), inhalt.data(), inhalt.size(), z.pfad);
    if (!t.unbenannt && wiederholt([&] { return sys::fchmod(t.fd.get(), 0666 & ~umask_lesen()); }) != 0)
        throw EInOutError::aus_errno(errno, z.pfad);
    if (wiederholt([&] { return sys::fsync(t.fd.get()); }) != 0) throw EInOutError::aus_errno(errno, z.pfad);
    // A file system that links nothing still renames the named file of the fallback.
    if (sichtbar_machen(z, t) == Ausgang::in_place) throw EInOutError::aus_errno(EPERM, z.pfad);
    ordner_syncen(z);
}

// The copy of the old file that an in-place save keeps until it is done.
struct Sicherung {
    int ordner = -1;
    Deskriptor fd;
    std::string name;
    bool behalten = false;
    ~Sicherung() {
        if (!name.empty() && !behalten) wiederholt([&] { return sys::unlinkat(ordner, name.c_str(), 0); });
    }
};

// "<name>.sicherung", or with "-2", "-3" ... when taken; the name is cut where the
// file system's limit on a name's length would not let the suffix fit.
void sicherung_anlegen(const Ziel &z, Sicherung &s) {
    s.ordner = z.ordner.get();
    for (int nummer = 1; nummer <= 100; ++nummer) {
        const std::string endung = nummer == 1 ? ".sicherung" : ".sicherung-" + std::to_string(nummer);
        const std::string name = z.name.substr(0, NAME_MAX - endung.size()) + endung;
        const int fd = wiederholt([&] {
            return sys::openat(z.ordner.get(), name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        });
        if (fd >= 0) {
            s.fd = Deskriptor(fd);
            s.name = name;
            return;
        }
        if (errno != EEXIST) throw EInOutError::aus_errno(errno, z.pfad);
    }
    throw EInOutError::aus_errno(EEXIST, z.pfad);
}

// Copies all of `von` from its start to `nach` at its start; the number of bytes.
// Reads to the end rather than trusting a size asked before.
std::uint64_t kopieren(int von, int nach, const std::string &pfad) {
    if (wiederholt([&] { return sys::lseek(von, 0, SEEK_SET); }) < 0 ||
        wiederholt([&] { return sys::lseek(nach, 0, SEEK_SET); }) < 0)
        throw EInOutError::aus_errno(errno, pfad);
    std::vector<char> puffer(std::size_t{1} << 20);
    std::uint64_t gesamt = 0;
    for (;;) {
        const ssize_t n = wiederholt([&] { return sys::read(von, puffer.data(), puffer.size()); });
        if (n < 0) throw EInOutError::aus_errno(errno, pfad);
        if (n == 0) return gesamt;
        alles_schreiben(nach, puffer.data(), static_cast<std::size_t>(n), pfad);
        gesamt += static_cast<std::uint64_t>(n);
    }
}

// Writes the new content and nothing else into `fd`: cut to its length, set-user-ID
// and set-group-ID bits dropped (a writer other than root has them dropped by the
// kernel anyway), synced.
void hineinschreiben(int fd, const struct stat &st, std::span<const char> inhalt, const std::string &pfad) {
    if (wiederholt([&] { return sys::lseek(fd, 0, SEEK_SET); }) < 0) throw EInOutError::aus_errno(errno, pfad);
    alles_schreiben(fd, inhalt.data(), inhalt.size(), pfad);
    if (wiederholt([&] { return sys::ftruncate(fd, static_cast<off_t>(inhalt.size())); }) != 0)
        throw EInOutError::aus_errno(errno, pfad);
    if ((st.st_mode & 07000) != 0 && wiederholt([&] { return sys::fchmod(fd, st.st_mode & 0777); }) != 0)
        throw EInOutError::aus_errno(errno, pfad);
    if (wiederholt([&] { return sys::fsync(fd); }) != 0) throw EInOutError::aus_errno(errno, pfad);
}

// Way 2: the file stays the same file.
void in_place_schreiben(const Ziel &z, std::span<const char> inhalt) {
    Deskriptor d(ziel_oeffnen(z, O_RDWR));
    if (d.get() < 0) throw EInOutError::aus_errno(errno, z.pfad);
    struct stat st {};
    if (wiederholt([&] { return sys::fstat(d.get(), &st); }) != 0) throw EInOutError::aus_errno(errno, z.pfad);
    pruefen(st, z);

    Sicherung s;
    sicherung_anlegen(z, s);
    const std::uint64_t alte_laenge = kopieren(d.get(), s.fd.get(), z.pfad);
    if (wiederholt([&] { return sys::fsync(s.fd.get()); }) != 0) throw EInOutError::aus_errno(errno, z.pfad);
    // The copy's name must be on the disk before the target is touched: a power cut
    // during the write in place would otherwise leave neither old nor new content.
    if (const int fehler = ordner_syncen(z)) throw EInOutError::aus_errno(fehler, z.pfad);

    try {
        hineinschreiben(d.get(), st, inhalt, z.pfad);
    } catch (...) {
        // Put the old content back. Where even that fails, the copy stays for the user.
        try {
            kopieren(s.fd.get(), d.get(), z.pfad);
            if (wiederholt([&] { return sys::ftruncate(d.get(), static_cast<off_t>(alte_laenge)); }) != 0 ||
                wiederholt([&] { return sys::fsync(d.get()); }) != 0)
                s.behalten = true;
        } catch (const EInOutError &) {
            s.behalten = true;
        }
        throw;
    }
    // The target holds the new content, synced: the save is done. A copy that cannot be
    // removed now only holds the old customers beside it.
    s.fd.schliessen();
}

}  // namespace

void kundendatei_schreiben(const std::string &pfad, const KundenListe &liste) {
    const Ziel z = ziel_finden(pfad);
    const auto inhalt = bytes_der_liste(liste);
    if (!z.vorhanden) {
        neu_anlegen(z, inhalt);
        return;
    }
    pruefen(z.st, z);
    // A file the user may not write must not be replaced just because its folder allows.
    if (wiederholt([&] { return sys::faccessat(z.ordner.get(), z.name.c_str(), W_OK, AT_EACCESS); }) != 0)
        throw EInOutError::aus_errno(errno, z.pfad);
    if (ersetzen(z, inhalt) == Ausgang::in_place) in_place_schreiben(z, inhalt);
}
