// A power cut at any moment of a save, and what the next load makes of the file.
//
// How the states are made. Each kind of save runs once, cleanly, on a real file, and
// what it does to the disk is recorded as it happens: the test is linked with
// `--wrap` for the C library's calls that change files (open with O_CREAT, O_TRUNC or
// O_TMPFILE, write, ftruncate, fallocate, fsync, fchmod, fchown, fsetxattr, fremovexattr, linkat,
// renameat, renameat2, unlinkat), so that each such call of the program comes here
// first, with its arguments, and is then made. A file is known by its inode, a name
// by the folder it lies in, both asked of the kernel at the call. The seam of
// storage/linux/systemaufrufe.h names every call as well: a call it names that the
// model does not know, or a call made beside it, fails the test instead of being left
// out of the model. The recording is the save's own, not a list of its steps kept
// here, so it follows the save when the save changes. The seam itself hands on only a
// call's name; --wrap gives the arguments as well, in the test's own process, without
// a tracer (ptrace, which a container may refuse, and its output to parse) or a
// preloaded library (which would catch Qt's calls too), as root and as any user alike.
//
// The model of the disk: writes (in pieces of 512 bytes, a disk's sector), cuts, rights
// and attributes of a file last only once a later fsync of that file has come; names
// (a file created, linked, renamed or unlinked) only once a later fsync of their folder
// has come. A power cut after any recorded call keeps everything made lasting by then
// and any choice of the rest, in the order it was made; every such choice is one
// state (a rename whose source a choice lost does nothing). States that leave the
// same names, contents, rights and attributes are one. The choices at one moment are
// bounded (hoechstens_offen): a save that leaves more unsynced than that fails the
// test rather than take minutes. Owners are not modelled: every file is the test's.
// Each state is then laid out in the folder the save ran in (a file that outlived the
// save is that same inode again, its content reset; a link to it beside the folder
// keeps it between states) and loaded the way "Laden" loads, putting back a copy
// included. Each must give the whole old or the whole new list, or the old one with
// the notice that it was put back; one made after the save reported success must
// give the new list.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "hilfe_dateien.h"
#include "storage/einouterror.h"
#include "storage/kundendatei.h"
#include "storage/linux/systemaufrufe.h"

namespace {

// ---- the model of the disk ----------------------------------------------------------

using Kennung = int;  // a file (an inode) of the model

struct Inhalt {
    QByteArray bytes;
    mode_t rechte = 0600;
    std::map<std::string, QByteArray> attribute;
};

enum class Wirkung {
    schreiben,           // `daten` at `stelle`
    kuerzen,             // to `stelle` bytes
    rechte,              // `stelle` are the permission bits
    attribut_setzen,     // `name` to `daten`
    attribut_entfernen,  // `name`
    datei_syncen,
    name_neu,    // `name` for the file (created or linked)
    umbenennen,  // `name` to `ziel`, replacing it
    name_weg,    // `name` unlinked
    ordner_syncen,
};

struct Schritt {
    Wirkung wirkung;
    Kennung datei = -1;
    std::uint64_t stelle = 0;
    QByteArray daten;
    std::string name, ziel;
    int aufruf = 0;  // the seam's count of calls when it was made
};

bool ist_name(const Schritt &s) {
    return s.wirkung == Wirkung::name_neu || s.wirkung == Wirkung::umbenennen || s.wirkung == Wirkung::name_weg;
}
bool ist_sync(const Schritt &s) { return s.wirkung == Wirkung::datei_syncen || s.wirkung == Wirkung::ordner_syncen; }

// What the folder holds: its names, and the files they name.
struct Zustand {
    std::map<std::string, Kennung> namen;
    std::map<Kennung, Inhalt> dateien;

    void anwenden(const Schritt &s) {
        switch (s.wirkung) {
            case Wirkung::schreiben: {
                QByteArray &b = dateien[s.datei].bytes;
                const auto ende = static_cast<qsizetype>(s.stelle) + s.daten.size();
                if (b.size() < ende) b.resize(ende, '\0');
                b.replace(static_cast<qsizetype>(s.stelle), s.daten.size(), s.daten);
                break;
            }
            case Wirkung::kuerzen: dateien[s.datei].bytes.resize(static_cast<qsizetype>(s.stelle), '\0'); break;
            case Wirkung::rechte: dateien[s.datei].rechte = static_cast<mode_t>(s.stelle); break;
            case Wirkung::attribut_setzen: dateien[s.datei].attribute[s.name] = s.daten; break;
            case Wirkung::attribut_entfernen: dateien[s.datei].attribute.erase(s.name); break;
            case Wirkung::name_neu: namen[s.name] = s.datei; break;
            case Wirkung::umbenennen:
                // A rename whose source the state lacks (its creation was lost) did
                // nothing: the state is the one without it.
                if (const auto von = namen.find(s.name); von != namen.end()) {
                    const Kennung k = von->second;
                    namen.erase(von);
                    namen[s.ziel] = k;
                }
                break;
            case Wirkung::name_weg: namen.erase(s.name); break;
            case Wirkung::datei_syncen:
            case Wirkung::ordner_syncen: break;
        }
    }

    // What tells two states apart: each name with its content, and which names share
    // a file.
    QByteArray schluessel() const {
        QByteArray s;
        std::map<Kennung, std::string> erster_name;
        for (const auto &[name, k] : namen) {
            s += QByteArray::fromStdString(name) + '\0';
            if (const auto e = erster_name.find(k); e != erster_name.end()) {
                s += "= " + QByteArray::fromStdString(e->second) + '\0';
                continue;
            }
            erster_name[k] = name;
            const Inhalt &i = dateien.at(k);
            s += QByteArray::number(i.bytes.size()) + ':' + i.bytes + QByteArray::number(i.rechte, 8) + '\0';
            for (const auto &[a, w] : i.attribute)
                s += QByteArray::fromStdString(a) + '=' + QByteArray::number(w.size()) + ':' + w;
            s += '\0';
        }
        return s;
    }
};

// ---- the recording -------------------------------------------------------------------

// What the save did to its folder, as the wrapped calls below saw it.
struct Aufnahme {
    dev_t geraet = 0;
    ino_t ordner = 0;
    std::map<ino_t, Kennung> kennungen;  // the files as they are known now
    Zustand vorher;                      // the folder before the save, all of it lasting
    std::vector<Schritt> schritte;
    std::vector<std::string> abweichungen;  // what the model cannot follow
    std::map<std::string, int> gekapselt;   // the wrapped calls made, by name
    std::map<std::string, int> naht;        // the seam's calls passed on to the kernel
    int naht_aufrufe = 0;
    std::map<Kennung, std::string> bezeichnung;  // a name to tell a file by in messages
    Kennung naechste = 100000;                   // past those of the folder before

    Kennung neue_datei(ino_t ino, mode_t rechte) {
        const Kennung k = naechste++;
        kennungen[ino] = k;
        vorher.dateien[k] = Inhalt{{}, rechte, {}};
        bezeichnung[k] = "(unnamed " + std::to_string(k) + ")";
        return k;
    }

    void abweichung(const std::string &text) { abweichungen.push_back(text); }

    void schritt(Schritt s) {
        s.aufruf = naht_aufrufe;
        if (s.wirkung == Wirkung::name_neu && bezeichnung[s.datei].starts_with('(')) bezeichnung[s.datei] = s.name;
        schritte.push_back(std::move(s));
    }

    // The model's file behind a descriptor: nullopt for what the model leaves alone (a
    // pipe, /proc, another file system) and for a folder.
    std::optional<Kennung> datei_von(int fd) {
        struct stat st {};
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_dev != geraet) return std::nullopt;
        const auto k = kennungen.find(st.st_ino);
        if (k == kennungen.end()) {
            abweichung("a file the save did not create and the folder did not hold: inode " +
                       std::to_string(st.st_ino));
            return std::nullopt;
        }
        return k->second;
    }

    bool ist_der_ordner(const struct stat &st) const {
        return S_ISDIR(st.st_mode) && st.st_dev == geraet && st.st_ino == ordner;
    }

    // The name of `pfad` (relative to `dirfd`) in the folder; nullopt, and noted, for a
    // name elsewhere, which the model does not follow.
    std::optional<std::string> name_von(int dirfd, const char *pfad) {
        const std::string p = pfad;
        const auto schnitt = p.find_last_of('/');
        struct stat st {};
        const int r = schnitt == std::string::npos ? (dirfd == AT_FDCWD ? ::stat(".", &st) : ::fstat(dirfd, &st))
                                                   : ::fstatat(dirfd, p.substr(0, schnitt).c_str(), &st, 0);
        if (r == 0 && ist_der_ordner(st)) return schnitt == std::string::npos ? p : p.substr(schnitt + 1);
        abweichung("a name changed outside the save's folder: " + p);
        return std::nullopt;
    }

    void geoeffnet(int dirfd, const char *pfad, int flags, bool hatte_namen, int ergebnis) {
        if (ergebnis < 0) return;
        struct stat st {};
        if (::fstat(ergebnis, &st) != 0 || st.st_dev != geraet || !S_ISREG(st.st_mode)) return;
        if ((flags & O_TMPFILE) == O_TMPFILE) {
            neue_datei(st.st_ino, st.st_mode & 07777);
            return;
        }
        if ((flags & O_CREAT) != 0 && !hatte_namen) {
            const auto name = name_von(dirfd, pfad);
            if (!name) return;
            const Kennung k = neue_datei(st.st_ino, st.st_mode & 07777);
            schritt({Wirkung::name_neu, k, 0, {}, *name, {}});
            return;
        }
        if ((flags & O_TRUNC) != 0 && (flags & O_ACCMODE) != O_RDONLY)
            if (const auto k = datei_von(ergebnis)) schritt({Wirkung::kuerzen, *k, 0, {}, {}, {}});
    }
};

Aufnahme *aufnahme = nullptr;  // set while a save is recorded

// The errno of the wrapped call, kept across what the recording asks of the kernel.
class ErrnoBleibt {
public:
    ErrnoBleibt() : fehler_(errno) {}
    ~ErrnoBleibt() { errno = fehler_; }
    ErrnoBleibt(const ErrnoBleibt &) = delete;
    ErrnoBleibt &operator=(const ErrnoBleibt &) = delete;

private:
    int fehler_;
};

// The mode argument of open: there only with O_CREAT or O_TMPFILE.
bool mit_modus(int flags) { return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE; }

bool hat_namen(int dirfd, const char *pfad) {
    struct stat st {};
    return ::fstatat(dirfd, pfad, &st, AT_SYMLINK_NOFOLLOW) == 0;
}

}  // namespace

// ---- the wrapped calls (the linker's --wrap, see tests/CMakeLists.txt) ----------------

// NOLINTBEGIN(bugprone-reserved-identifier): the names the linker's --wrap gives.
extern "C" {
int __real_open(const char *pfad, int flags, ...);
int __real_openat(int dirfd, const char *pfad, int flags, ...);
ssize_t __real_write(int fd, const void *puffer, size_t anzahl);
int __real_ftruncate(int fd, off_t laenge);
int __real_fallocate(int fd, int art, off_t anfang, off_t laenge);
int __real_fsync(int fd);
int __real_fchmod(int fd, mode_t modus);
int __real_fchown(int fd, uid_t besitzer, gid_t gruppe);
int __real_fsetxattr(int fd, const char *name, const void *wert, size_t groesse, int flags);
int __real_fremovexattr(int fd, const char *name);
int __real_linkat(int von_ordner, const char *von, int nach_ordner, const char *nach, int flags);
int __real_renameat(int von_ordner, const char *von, int nach_ordner, const char *nach);
int __real_renameat2(int von_ordner, const char *von, int nach_ordner, const char *nach, unsigned int flags);
int __real_unlinkat(int dirfd, const char *pfad, int flags);

int __wrap_open(const char *pfad, int flags, ...) {
    mode_t modus = 0;
    if (mit_modus(flags)) {
        va_list argumente;
        va_start(argumente, flags);
        modus = static_cast<mode_t>(va_arg(argumente, int));
        va_end(argumente);
    }
    if (!aufnahme) return __real_open(pfad, flags, modus);
    ++aufnahme->gekapselt["open"];
    const bool vorher = (flags & O_CREAT) != 0 && hat_namen(AT_FDCWD, pfad);
    const int r = __real_open(pfad, flags, modus);
    const ErrnoBleibt e;
    aufnahme->geoeffnet(AT_FDCWD, pfad, flags, vorher, r);
    return r;
}

int __wrap_openat(int dirfd, const char *pfad, int flags, ...) {
    mode_t modus = 0;
    if (mit_modus(flags)) {
        va_list argumente;
        va_start(argumente, flags);
        modus = static_cast<mode_t>(va_arg(argumente, int));
        va_end(argumente);
    }
    if (!aufnahme) return __real_openat(dirfd, pfad, flags, modus);
    ++aufnahme->gekapselt["openat"];
    const bool vorher = (flags & O_CREAT) != 0 && hat_namen(dirfd, pfad);
    const int r = __real_openat(dirfd, pfad, flags, modus);
    const ErrnoBleibt e;
    aufnahme->geoeffnet(dirfd, pfad, flags, vorher, r);
    return r;
}

ssize_t __wrap_write(int fd, const void *puffer, size_t anzahl) {
    if (!aufnahme) return __real_write(fd, puffer, anzahl);
    ++aufnahme->gekapselt["write"];
    std::optional<Kennung> k;
    off_t stelle = 0;
    {
        const ErrnoBleibt e;
        k = aufnahme->datei_von(fd);
        struct stat st {};
        stelle =
            (::fcntl(fd, F_GETFL) & O_APPEND) != 0 && ::fstat(fd, &st) == 0 ? st.st_size : ::lseek(fd, 0, SEEK_CUR);
    }
    const ssize_t r = __real_write(fd, puffer, anzahl);
    if (r <= 0 || !k) return r;
    const ErrnoBleibt e;
    // In sectors: a power cut may keep some of them and lose others.
    constexpr std::uint64_t sektor = 512;
    const auto *bytes = static_cast<const char *>(puffer);
    for (std::uint64_t von = static_cast<std::uint64_t>(stelle), ende = von + static_cast<std::uint64_t>(r);
         von < ende;) {
        const std::uint64_t bis = std::min(ende, (von / sektor + 1) * sektor);
        const std::uint64_t ab = von - static_cast<std::uint64_t>(stelle);
        aufnahme->schritt(
            {Wirkung::schreiben, *k, von, QByteArray(bytes + ab, static_cast<qsizetype>(bis - von)), {}, {}});
        von = bis;
    }
    return r;
}

int __wrap_ftruncate(int fd, off_t laenge) {
    if (!aufnahme) return __real_ftruncate(fd, laenge);
    ++aufnahme->gekapselt["ftruncate"];
    const int r = __real_ftruncate(fd, laenge);
    const ErrnoBleibt e;
    if (r == 0)
        if (const auto k = aufnahme->datei_von(fd))
            aufnahme->schritt({Wirkung::kuerzen, *k, static_cast<std::uint64_t>(laenge), {}, {}, {}});
    return r;
}

// Growing a file by fallocate is a change of its length, lost like a truncation; with
// FALLOC_FL_KEEP_SIZE only room is taken, which no state shows.
int __wrap_fallocate(int fd, int art, off_t anfang, off_t laenge) {
    if (!aufnahme) return __real_fallocate(fd, art, anfang, laenge);
    ++aufnahme->gekapselt["fallocate"];
    struct stat st {};
    const bool vorher = ::fstat(fd, &st) == 0;
    const int r = __real_fallocate(fd, art, anfang, laenge);
    const ErrnoBleibt e;
    if (r == 0 && vorher && (art & FALLOC_FL_KEEP_SIZE) == 0 && anfang + laenge > st.st_size)
        if (const auto k = aufnahme->datei_von(fd))
            aufnahme->schritt({Wirkung::kuerzen, *k, static_cast<std::uint64_t>(anfang + laenge), {}, {}, {}});
    return r;
}

int __wrap_fsync(int fd) {
    if (!aufnahme) return __real_fsync(fd);
    ++aufnahme->gekapselt["fsync"];
    const int r = __real_fsync(fd);
    const ErrnoBleibt e;
    struct stat st {};
    if (r != 0 || ::fstat(fd, &st) != 0) return r;
    if (aufnahme->ist_der_ordner(st))
        aufnahme->schritt({Wirkung::ordner_syncen, -1, 0, {}, {}, {}});
    else if (const auto k = aufnahme->datei_von(fd))
        aufnahme->schritt({Wirkung::datei_syncen, *k, 0, {}, {}, {}});
    return r;
}

int __wrap_fchmod(int fd, mode_t modus) {
    if (!aufnahme) return __real_fchmod(fd, modus);
    ++aufnahme->gekapselt["fchmod"];
    const int r = __real_fchmod(fd, modus);
    const ErrnoBleibt e;
    if (r == 0)
        if (const auto k = aufnahme->datei_von(fd))
            aufnahme->schritt({Wirkung::rechte, *k, modus & 07777u, {}, {}, {}});
    return r;
}

int __wrap_fchown(int fd, uid_t besitzer, gid_t gruppe) {
    if (!aufnahme) return __real_fchown(fd, besitzer, gruppe);
    ++aufnahme->gekapselt["fchown"];
    const int r = __real_fchown(fd, besitzer, gruppe);
    const ErrnoBleibt e;
    // Every file of the test is the test's own: a save gives its files the owner and
    // group of the file it saves, which are these, so owners need no model.
    if (r == 0 && ((besitzer != static_cast<uid_t>(-1) && besitzer != ::geteuid()) ||
                   (gruppe != static_cast<gid_t>(-1) && gruppe != ::getegid())))
        aufnahme->abweichung("a file given another owner or group");
    return r;
}

int __wrap_fsetxattr(int fd, const char *name, const void *wert, size_t groesse, int flags) {
    if (!aufnahme) return __real_fsetxattr(fd, name, wert, groesse, flags);
    ++aufnahme->gekapselt["fsetxattr"];
    const int r = __real_fsetxattr(fd, name, wert, groesse, flags);
    const ErrnoBleibt e;
    if (r == 0)
        if (const auto k = aufnahme->datei_von(fd))
            aufnahme->schritt({Wirkung::attribut_setzen,
                               *k,
                               0,
                               QByteArray(static_cast<const char *>(wert), static_cast<qsizetype>(groesse)),
                               name,
                               {}});
    return r;
}

int __wrap_fremovexattr(int fd, const char *name) {
    if (!aufnahme) return __real_fremovexattr(fd, name);
    ++aufnahme->gekapselt["fremovexattr"];
    const int r = __real_fremovexattr(fd, name);
    const ErrnoBleibt e;
    if (r == 0)
        if (const auto k = aufnahme->datei_von(fd))
            aufnahme->schritt({Wirkung::attribut_entfernen, *k, 0, {}, name, {}});
    return r;
}

int __wrap_linkat(int von_ordner, const char *von, int nach_ordner, const char *nach, int flags) {
    if (!aufnahme) return __real_linkat(von_ordner, von, nach_ordner, nach, flags);
    ++aufnahme->gekapselt["linkat"];
    std::optional<Kennung> k;
    {
        const ErrnoBleibt e;
        // The file linked: the descriptor itself, or what the name leads to (a /proc
        // link to an unnamed file is followed with AT_SYMLINK_FOLLOW).
        const int fd = (flags & AT_EMPTY_PATH) != 0 && *von == '\0'
                           ? ::dup(von_ordner)
                           : __real_openat(von_ordner, von,
                                           O_PATH | O_CLOEXEC | ((flags & AT_SYMLINK_FOLLOW) != 0 ? 0 : O_NOFOLLOW));
        if (fd >= 0) {
            k = aufnahme->datei_von(fd);
            ::close(fd);
        }
    }
    const int r = __real_linkat(von_ordner, von, nach_ordner, nach, flags);
    const ErrnoBleibt e;
    if (r == 0 && k)
        if (const auto name = aufnahme->name_von(nach_ordner, nach))
            aufnahme->schritt({Wirkung::name_neu, *k, 0, {}, *name, {}});
    return r;
}

namespace {
void umbenannt(int von_ordner, const char *von, int nach_ordner, const char *nach) {
    const auto alt = aufnahme->name_von(von_ordner, von);
    const auto neu = aufnahme->name_von(nach_ordner, nach);
    if (alt && neu) aufnahme->schritt({Wirkung::umbenennen, -1, 0, {}, *alt, *neu});
}
}  // namespace

int __wrap_renameat(int von_ordner, const char *von, int nach_ordner, const char *nach) {
    if (!aufnahme) return __real_renameat(von_ordner, von, nach_ordner, nach);
    ++aufnahme->gekapselt["renameat"];
    const int r = __real_renameat(von_ordner, von, nach_ordner, nach);
    const ErrnoBleibt e;
    if (r == 0) umbenannt(von_ordner, von, nach_ordner, nach);
    return r;
}

int __wrap_renameat2(int von_ordner, const char *von, int nach_ordner, const char *nach, unsigned int flags) {
    if (!aufnahme) return __real_renameat2(von_ordner, von, nach_ordner, nach, flags);
    ++aufnahme->gekapselt["renameat2"];
    const int r = __real_renameat2(von_ordner, von, nach_ordner, nach, flags);
    const ErrnoBleibt e;
    if (r != 0) return r;
    if ((flags & RENAME_EXCHANGE) != 0)
        aufnahme->abweichung("two names exchanged");
    else
        umbenannt(von_ordner, von, nach_ordner, nach);
    return r;
}

int __wrap_unlinkat(int dirfd, const char *pfad, int flags) {
    if (!aufnahme) return __real_unlinkat(dirfd, pfad, flags);
    ++aufnahme->gekapselt["unlinkat"];
    const int r = __real_unlinkat(dirfd, pfad, flags);
    const ErrnoBleibt e;
    if (r != 0) return r;
    if ((flags & AT_REMOVEDIR) != 0)
        aufnahme->abweichung("a folder removed");
    else if (const auto name = aufnahme->name_von(dirfd, pfad))
        aufnahme->schritt({Wirkung::name_weg, -1, 0, {}, *name, {}});
    return r;
}
}  // extern "C"
// NOLINTEND(bugprone-reserved-identifier)

namespace {

// ---- the saves -----------------------------------------------------------------------

// The kinds of save: replacement by an unnamed temporary file (O_TMPFILE), or by a
// named one where the file system has no unnamed files; in place behind a copy (the
// file has a second hard link), the copy unnamed or named; a new file.
enum class Weg { ersetzen, ersetzen_benannt, an_ort_und_stelle, an_ort_und_stelle_benannt, neu };
constexpr Weg alle_wege[] = {Weg::ersetzen, Weg::ersetzen_benannt, Weg::an_ort_und_stelle,
                             Weg::an_ort_und_stelle_benannt, Weg::neu};

const char *name_von(Weg w) {
    switch (w) {
        case Weg::ersetzen: return "ersetzen";
        case Weg::ersetzen_benannt: return "ersetzen, ohne O_TMPFILE";
        case Weg::an_ort_und_stelle: return "an ort und stelle";
        case Weg::an_ort_und_stelle_benannt: return "an ort und stelle, ohne O_TMPFILE";
        case Weg::neu: return "neue datei";
    }
    return "?";
}

bool ohne_tmpfile(Weg w) { return w == Weg::ersetzen_benannt || w == Weg::an_ort_und_stelle_benannt; }
bool an_ort(Weg w) { return w == Weg::an_ort_und_stelle || w == Weg::an_ort_und_stelle_benannt; }

// Customers whose every field tells the old list from the new one, so that no sector
// of the one is the same as the other's.
KundenListe liste(int anzahl, const std::string &art) {
    KundenListe l;
    for (int i = 0; i < anzahl; ++i) {
        const std::string n = std::to_string(i);
        l.kunde_anhaengen(art + n, "Nach" + art + n, "Weg " + art + n, art.substr(0, 1) + n);
    }
    return l;
}

// Nine old customers, seven new ones: each fills two sectors, and a file cut too late
// or written only in part holds a mix of both.
const Bytes alt = bytes_von(liste(9, "alt"));
const KundenListe neu = liste(7, "neu");

// The seam's calls that change nothing on the disk, and those the wrapped calls
// record (with the wrapped call each one makes).
const std::set<std::string> ohne_wirkung = {"close",      "read",      "fstat",      "fstatat",    "fstatx",
                                            "flistxattr", "fgetxattr", "readlinkat", "faccessat",  "lseek",
                                            "getdents64", "sperre",    "fstatfs",    "ioctl_lesen"};
const std::map<std::string, std::string> aufgezeichnet = {{"open", "open"},
                                                          {"openat", "openat"},
                                                          {"open_tmpfile", "openat"},
                                                          {"write", "write"},
                                                          {"ftruncate", "ftruncate"},
                                                          {"fallocate", "fallocate"},
                                                          {"fsync", "fsync"},
                                                          {"fchmod", "fchmod"},
                                                          {"fchown", "fchown"},
                                                          {"fsetxattr", "fsetxattr"},
                                                          {"fremovexattr", "fremovexattr"},
                                                          {"linkat", "linkat"},
                                                          {"renameat", "renameat"},
                                                          {"renameat_ohne_ersetzen", "renameat2"},
                                                          {"unlinkat", "unlinkat"}};

// The folder as it is on the disk now, in the model's terms: `kennungen` tells the
// files apart by inode, new ones get a Kennung of their own.
Zustand zustand_lesen(const std::string &ordner, std::map<ino_t, Kennung> &kennungen) {
    Zustand z;
    for (const std::string &name : eintraege(ordner)) {
        const std::string pfad = ordner + "/" + name;
        struct stat st {};
        if (::lstat(pfad.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) qFatal("%s is no regular file", pfad.c_str());
        auto k = kennungen.find(st.st_ino);
        if (k == kennungen.end()) k = kennungen.emplace(st.st_ino, static_cast<Kennung>(kennungen.size()) + 1000).first;
        z.namen[name] = k->second;
        Inhalt &i = z.dateien[k->second];
        i.bytes = datei_bytes(pfad).inhalt;
        i.rechte = st.st_mode & 07777;
        std::vector<char> attributnamen(65536);
        const ssize_t n = ::llistxattr(pfad.c_str(), attributnamen.data(), attributnamen.size());
        for (ssize_t stelle = 0; stelle < n;) {
            const std::string a(&attributnamen[static_cast<std::size_t>(stelle)]);
            stelle += static_cast<ssize_t>(a.size()) + 1;
            std::vector<char> wert(65536);
            const ssize_t w = ::lgetxattr(pfad.c_str(), a.c_str(), wert.data(), wert.size());
            if (w >= 0) i.attribute[a] = QByteArray(wert.data(), static_cast<qsizetype>(w));
        }
    }
    return z;
}

// One state a power cut may leave, and how it comes about.
struct Absturz {
    Zustand zustand;
    std::string wie;           // after which call, and what was lost
    bool nach_erfolg = false;  // one way to it is after the save had reported success
};

// The largest number of unsynced steps at one moment whose every choice is built.
constexpr std::size_t hoechstens_offen = 14;

// A save, recorded, and every state a power cut during it may leave.
struct Lauf {
    std::string ordner, ziel, lager;
    Aufnahme aufnahme;
    Ausgang ausgang;
    QByteArray modell_nachher, wirklich_nachher;  // the full replay and the disk, after
    std::vector<Absturz> zustaende;
    int zeitpunkte = 0;
    std::set<Kennung> im_lager;  // files that outlived the save, linked into `lager`
};

// A name with the random part of a save's file told as such, so that a row keeps its
// name from run to run.
std::string ohne_zufall(const std::string &name) {
    static const std::regex zufall("[0-9a-f]{16}");
    return std::regex_replace(name, zufall, "<random>");
}

std::string beschreibung(const Aufnahme &a, const Schritt &s) {
    const auto datei = [&] { return ohne_zufall(a.bezeichnung.at(s.datei)); };
    switch (s.wirkung) {
        case Wirkung::schreiben:
            return "write " + datei() + " " + std::to_string(s.stelle) + "+" + std::to_string(s.daten.size());
        case Wirkung::kuerzen: return "cut " + datei() + " to " + std::to_string(s.stelle);
        case Wirkung::rechte: return "chmod " + datei();
        case Wirkung::attribut_setzen: return "setxattr " + datei() + " " + s.name;
        case Wirkung::attribut_entfernen: return "removexattr " + datei() + " " + s.name;
        case Wirkung::name_neu: return "name " + ohne_zufall(s.name);
        case Wirkung::umbenennen: return "rename " + ohne_zufall(s.name) + " to " + ohne_zufall(s.ziel);
        case Wirkung::name_weg: return "unlink " + ohne_zufall(s.name);
        case Wirkung::datei_syncen: return "fsync " + datei();
        case Wirkung::ordner_syncen: return "fsync folder";
    }
    return "?";
}

// Every state: for each moment after a step, each choice of the steps not yet made
// lasting, applied in their order over the folder as it was.
void zustaende_bilden(Lauf &l) {
    const auto &schritte = l.aufnahme.schritte;
    std::map<QByteArray, std::size_t> gesehen;
    for (std::size_t bis = 0; bis <= schritte.size(); ++bis) {
        // After the last step the save has returned: it had reported success.
        const bool nach_erfolg = bis == schritte.size() && l.ausgang.code == 0;
        if (bis > 0 && ist_sync(schritte[bis - 1]) && !nach_erfolg) continue;  // a sync alone changes no choice
        ++l.zeitpunkte;
        std::vector<std::size_t> offen;
        std::vector<bool> bleibt(bis, false);
        for (std::size_t i = 0; i < bis; ++i) {
            const Schritt &s = schritte[i];
            if (ist_sync(s)) continue;
            for (std::size_t j = i + 1; j < bis && !bleibt[i]; ++j)
                bleibt[i] = ist_name(s) ? schritte[j].wirkung == Wirkung::ordner_syncen
                                        : schritte[j].wirkung == Wirkung::datei_syncen && schritte[j].datei == s.datei;
            if (!bleibt[i]) offen.push_back(i);
        }
        if (offen.size() > hoechstens_offen) {
            l.aufnahme.abweichung("after step " + std::to_string(bis) + ", " + std::to_string(offen.size()) +
                                  " steps not yet lasting: more choices than the test builds");
            continue;
        }
        for (std::uint32_t verloren = 0; verloren < (1u << offen.size()); ++verloren) {
            Zustand z = l.aufnahme.vorher;
            std::string wie = bis == 0 ? "before the first call"
                                       : "after call " + std::to_string(schritte[bis - 1].aufruf) + " (" +
                                             beschreibung(l.aufnahme, schritte[bis - 1]) + ")";
            std::string weg;
            for (std::size_t i = 0, o = 0; i < bis; ++i) {
                const bool ist_offen = o < offen.size() && offen[o] == i;
                if (ist_offen && (verloren & (1u << o++)) != 0) {
                    weg += (weg.empty() ? "" : ", ") + beschreibung(l.aufnahme, schritte[i]);
                    continue;
                }
                z.anwenden(schritte[i]);
            }
            if (!weg.empty()) wie += ", lost: " + weg;
            const QByteArray schluessel = z.schluessel();
            if (const auto g = gesehen.find(schluessel); g != gesehen.end()) {
                Absturz &a = l.zustaende[g->second];
                // Of the ways to a state, the one after success is the one told.
                if (nach_erfolg && !a.nach_erfolg) {
                    a.nach_erfolg = true;
                    a.wie = wie;
                }
                continue;
            }
            gesehen.emplace(schluessel, l.zustaende.size());
            l.zustaende.push_back({std::move(z), std::move(wie), nach_erfolg});
        }
    }
}

Lauf aufnehmen(Weg weg, const std::string &ordner) {
    Lauf l;
    l.ordner = ordner;
    l.ziel = ordner + "/kunden";
    l.lager = ordner + "-lager";
    QDir().mkpath(QString::fromStdString(ordner));
    QDir().mkpath(QString::fromStdString(l.lager));
    if (weg != Weg::neu) datei_schreiben(l.ziel, alt);
    if (an_ort(weg)) ::link(l.ziel.c_str(), (ordner + "/zweit").c_str());

    Aufnahme &a = l.aufnahme;
    struct stat st {};
    if (::stat(ordner.c_str(), &st) != 0) qFatal("no folder %s", ordner.c_str());
    a.geraet = st.st_dev;
    a.ordner = st.st_ino;
    a.vorher = zustand_lesen(ordner, a.kennungen);
    for (const auto &[name, k] : a.vorher.namen) a.bezeichnung.emplace(k, name);

    sys::stoerung_setzen([&a, weg](std::string_view aufruf) {
        ++a.naht_aufrufe;
        const std::string name(aufruf);
        if (ohne_tmpfile(weg) && name == "open_tmpfile") return EOPNOTSUPP;
        if (!ohne_wirkung.contains(name) && !aufgezeichnet.contains(name))
            a.abweichung("the save calls " + name + ", which the model does not know");
        ++a.naht[name];
        return 0;
    });
    aufnahme = &a;
    l.ausgang = ausfuehren([&] { kundendatei_schreiben(l.ziel, neu); });
    aufnahme = nullptr;
    sys::stoerung_setzen({});

    // Every call the seam passed on was seen here, and nothing came past it.
    std::map<std::string, int> erwartet;
    for (const auto &[name, n] : a.naht)
        if (const auto g = aufgezeichnet.find(name); g != aufgezeichnet.end()) erwartet[g->second] += n;
    if (erwartet != a.gekapselt) {
        std::string text = "calls passed by the seam / seen by the recording:";
        std::set<std::string> namen;
        for (const auto &[name, n] : erwartet) namen.insert(name);
        for (const auto &[name, n] : a.gekapselt) namen.insert(name);
        for (const std::string &name : namen)
            text += " " + name + " " + std::to_string(erwartet[name]) + "/" + std::to_string(a.gekapselt[name]);
        a.abweichung(text);
    }

    // The model's replay of everything against what the disk holds.
    Zustand ganz = a.vorher;
    for (const Schritt &s : a.schritte) ganz.anwenden(s);
    l.modell_nachher = ganz.schluessel();
    std::map<ino_t, Kennung> kennungen = a.kennungen;
    l.wirklich_nachher = zustand_lesen(ordner, kennungen).schluessel();

    // The files that outlived the save are kept, to be those files again in each state.
    for (const auto &[name, k] : ganz.namen)
        if (!l.im_lager.contains(k) &&
            ::link((ordner + "/" + name).c_str(), (l.lager + "/" + std::to_string(k)).c_str()) == 0)
            l.im_lager.insert(k);

    zustaende_bilden(l);
    return l;
}

// Lays the state out in the save's folder.
void auslegen(const Lauf &l, const Zustand &z) {
    for (const std::string &name : eintraege(l.ordner))
        QVERIFY2(::unlink((l.ordner + "/" + name).c_str()) == 0, name.c_str());
    std::map<Kennung, std::string> angelegt;
    for (const auto &[name, k] : z.namen) {
        const std::string pfad = l.ordner + "/" + name;
        if (const auto schon = angelegt.find(k); schon != angelegt.end()) {
            QVERIFY2(::link(schon->second.c_str(), pfad.c_str()) == 0, pfad.c_str());
            continue;
        }
        angelegt[k] = pfad;
        if (l.im_lager.contains(k)) {
            const std::string lager = l.lager + "/" + std::to_string(k);
            QVERIFY2(::link(lager.c_str(), pfad.c_str()) == 0, pfad.c_str());
        }
        const Inhalt &i = z.dateien.at(k);
        const int fd = ::open(pfad.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        QVERIFY2(fd >= 0, pfad.c_str());
        const bool geschrieben = ::write(fd, i.bytes.constData(), static_cast<std::size_t>(i.bytes.size())) ==
                                 static_cast<ssize_t>(i.bytes.size());
        bool attribute = true;
        std::vector<char> attributnamen(65536);
        const ssize_t n = ::flistxattr(fd, attributnamen.data(), attributnamen.size());
        for (ssize_t stelle = 0; stelle < n;) {
            const std::string a(&attributnamen[static_cast<std::size_t>(stelle)]);
            stelle += static_cast<ssize_t>(a.size()) + 1;
            if (!i.attribute.contains(a)) attribute = attribute && ::fremovexattr(fd, a.c_str()) == 0;
        }
        for (const auto &[a, w] : i.attribute)
            attribute =
                attribute && ::fsetxattr(fd, a.c_str(), w.constData(), static_cast<std::size_t>(w.size()), 0) == 0;
        const bool rechte = ::fchmod(fd, i.rechte) == 0;
        ::close(fd);
        QVERIFY2(geschrieben && rechte, pfad.c_str());
        QVERIFY2(attribute, pfad.c_str());
    }
}

// What a load gave: how it ended, the list, and whether it told of a save put right.
struct Geladen {
    Ausgang ausgang;
    Bytes liste;
    std::string hinweis;
};

Geladen laden(const std::string &ziel) {
    Geladen g;
    KundenSpeicher liste;
    Hinweis hinweis;
    g.ausgang = ausfuehren([&] { liste = kundendatei_lesen(ziel, &hinweis); });
    g.liste = bytes_von(std::span<const TKunde>(liste.data(), liste.size()));
    g.hinweis = hinweis;
    return g;
}

QString text(const Geladen &g) {
    QString s = g.ausgang.code == 0
                    ? QStringLiteral("%1 customers").arg(g.liste.size() / 80)
                    : QStringLiteral("error %1 \"%2\"").arg(g.ausgang.code).arg(g.ausgang.meldung.c_str());
    if (!g.hinweis.empty()) s += QStringLiteral(", notice \"%1\"").arg(QString::fromStdString(g.hinweis));
    return s;
}

}  // namespace

Q_DECLARE_METATYPE(Weg)

class TestStromausfall : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void aufnahme_stimmt_data();
    void aufnahme_stimmt();
    void jeder_zustand_laedt_ganz_data();
    void jeder_zustand_laedt_ganz();
    void cleanupTestCase();

private:
    QTemporaryDir temp;
    std::map<Weg, Lauf> laeufe;
    std::map<Weg, Geladen> vorher, nachher;  // the loads of the folder before and after
    int geladen = 0, zurueckgenommen = 0;
};

void TestStromausfall::initTestCase() {
    QVERIFY(temp.isValid());
    kundendatei_vorbereiten();
    for (const Weg weg : alle_wege) {
        Lauf &l = laeufe[weg] = aufnehmen(weg, temp.filePath(QString::fromLatin1(name_von(weg))).toStdString());
        if (l.zustaende.empty()) qFatal("no states for \"%s\"", name_von(weg));
        // The first state is the folder before the save, the full replay one of the
        // last moment's.
        auslegen(l, l.aufnahme.vorher);
        vorher[weg] = laden(l.ziel);
        Zustand ganz = l.aufnahme.vorher;
        for (const Schritt &s : l.aufnahme.schritte) ganz.anwenden(s);
        auslegen(l, ganz);
        nachher[weg] = laden(l.ziel);
    }
}

void TestStromausfall::cleanupTestCase() {
    int zustaende = 0, zeitpunkte = 0;
    for (const auto &[weg, l] : laeufe) {
        zustaende += static_cast<int>(l.zustaende.size());
        zeitpunkte += l.zeitpunkte;
    }
    qInfo("power cuts: %d moments, %d distinct states, %d loaded, %d of them put back from the copy", zeitpunkte,
          zustaende, geladen, zurueckgenommen);
}

void TestStromausfall::aufnahme_stimmt_data() {
    QTest::addColumn<Weg>("weg");
    for (const Weg weg : alle_wege) QTest::newRow(name_von(weg)) << weg;
}

// The recording is what the save did: the model follows every call, its replay of
// them is the folder the save left, and the folder before and after load as the old
// and the new list. Without this, the states below would test a wrong model.
void TestStromausfall::aufnahme_stimmt() {
    QFETCH(Weg, weg);
    const Lauf &l = laeufe.at(weg);
    QVERIFY2(l.ausgang.code == 0, l.ausgang.meldung.c_str());
    QStringList abweichungen;
    for (const std::string &a : l.aufnahme.abweichungen) abweichungen << QString::fromStdString(a);
    QVERIFY2(abweichungen.isEmpty(), qPrintable(abweichungen.join("; ")));
    QVERIFY2(l.modell_nachher == l.wirklich_nachher, "the replay of the recorded calls differs from the disk");
    QVERIFY2(l.aufnahme.gekapselt.contains("fsync"), "no fsync recorded");

    const Geladen &alt_geladen = vorher.at(weg);
    if (weg == Weg::neu) {
        QCOMPARE(alt_geladen.ausgang.code, int(datei_nicht_gefunden));
    } else {
        QCOMPARE(text(alt_geladen), QStringLiteral("9 customers"));
        QCOMPARE(alt_geladen.liste, alt);
    }
    QCOMPARE(text(nachher.at(weg)), QStringLiteral("7 customers"));
    QCOMPARE(nachher.at(weg).liste, bytes_von(neu));
    // A save that names or removes a copy has more than the old and the new state.
    QVERIFY2(l.zustaende.size() >= (an_ort(weg) ? 4u : 2u), qPrintable(QString::number(l.zustaende.size())));
    if (!an_ort(weg)) return;
    // In place, the file's own mark is set and synced before the copy gets its name
    // and before the first byte in place, and removed after the copy is gone: the
    // states above then include every moment between these steps.
    const Kennung datei = l.aufnahme.vorher.namen.at(l.ziel.substr(l.ziel.rfind('/') + 1));
    const auto &schritte = l.aufnahme.schritte;
    const auto finden = [&](auto von, auto passt) { return std::find_if(von, schritte.end(), passt); };
    const auto gesetzt = finden(schritte.begin(), [&](const Schritt &s) {
        return s.wirkung == Wirkung::attribut_setzen && s.datei == datei && s.name == "user.kunden.sicherung";
    });
    QVERIFY2(gesetzt != schritte.end(), "the file's mark is never set");
    const auto gesynct =
        finden(gesetzt, [&](const Schritt &s) { return s.wirkung == Wirkung::datei_syncen && s.datei == datei; });
    const auto kopie_benannt = finden(schritte.begin(), [&](const Schritt &s) {
        return ist_name(s) && s.wirkung != Wirkung::name_weg &&
               (s.wirkung == Wirkung::umbenennen ? s.ziel : s.name).find(".sicherung-") != std::string::npos;
    });
    const auto erstes_byte =
        finden(schritte.begin(), [&](const Schritt &s) { return s.wirkung == Wirkung::schreiben && s.datei == datei; });
    QVERIFY2(gesynct < kopie_benannt && kopie_benannt < erstes_byte,
             "the mark is not synced before the copy's name and the first byte in place");
    const auto kopie_weg = finden(erstes_byte, [&](const Schritt &s) {
        return s.wirkung == Wirkung::name_weg && s.name.find(".sicherung-") != std::string::npos;
    });
    const auto entfernt = finden(kopie_weg, [&](const Schritt &s) {
        return s.wirkung == Wirkung::attribut_entfernen && s.datei == datei && s.name == "user.kunden.sicherung";
    });
    QVERIFY2(kopie_weg != schritte.end() && entfernt != schritte.end(), "the mark is not removed after the copy");
}

void TestStromausfall::jeder_zustand_laedt_ganz_data() {
    QTest::addColumn<Weg>("weg");
    QTest::addColumn<int>("nummer");
    for (const auto &[weg, l] : laeufe)
        for (std::size_t i = 0; i < l.zustaende.size(); ++i)
            QTest::addRow("%s, %zu: %s%s", name_von(weg), i + 1, l.zustaende[i].wie.c_str(),
                          l.zustaende[i].nach_erfolg ? " (after success)" : "")
                << weg << static_cast<int>(i);
}

// Each state loads as the whole old list, the whole new one, or the old one put back
// from the copy with a notice, after which the file holds it; after success, as the
// new list.
void TestStromausfall::jeder_zustand_laedt_ganz() {
    QFETCH(Weg, weg);
    QFETCH(int, nummer);
    const Lauf &l = laeufe.at(weg);
    const Absturz &a = l.zustaende.at(static_cast<std::size_t>(nummer));
    auslegen(l, a.zustand);
    if (QTest::currentTestFailed()) return;
    const Geladen g = laden(l.ziel);
    ++geladen;

    const auto gleich = [](const Geladen &x, const Geladen &y) { return x.ausgang == y.ausgang && x.liste == y.liste; };
    const Geladen &alt_geladen = vorher.at(weg);
    const Geladen &neu_geladen = nachher.at(weg);
    if (a.nach_erfolg) {
        QVERIFY2(gleich(g, neu_geladen) && g.hinweis.empty(),
                 qPrintable(QStringLiteral("after the save had reported success, the load gave ") + text(g)));
        return;
    }
    if (!g.hinweis.empty()) {
        ++zurueckgenommen;
        QVERIFY2(weg != Weg::neu && gleich(g, alt_geladen),
                 qPrintable(QStringLiteral("a notice with other than the old list: ") + text(g)));
        QCOMPARE(datei_bytes(l.ziel), alt);
        return;
    }
    QVERIFY2(gleich(g, alt_geladen) || gleich(g, neu_geladen),
             qPrintable(QStringLiteral("neither the old nor the new list: ") + text(g)));
}

QTEST_MAIN(TestStromausfall)
#include "test_stromausfall.moc"
