/*
 * Passes the file layer's system calls on to the kernel, each after asking a hook whether it
 * should fail instead. A second hook can cut the byte count of a read or write, so that tests can
 * play through errors and partial transfers. Both hooks are shared by the whole process and
 * changed without a lock, so they are set while no other thread is making calls.
 */
#include "storage/systemaufrufe.h"

#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <utility>

namespace sys {
namespace {

// Made on first use, so a hook can be set even while other files' statics are still being
// initialised.
Stoerung &stoerung() {
    static Stoerung s;
    return s;
}

// The errno a test asks for, or 0 to make the call.
int gestoert(std::string_view aufruf) {
    const Stoerung &s = stoerung();
    return s ? s(aufruf) : 0;
}

Kuerzung &kuerzung() {
    static Kuerzung k;
    return k;
}

// How many of `anzahl` bytes a read or write may move.
std::size_t zugelassen(std::string_view aufruf, std::size_t anzahl) {
    const Kuerzung &k = kuerzung();
    // A count of 0 stays 0 without asking the hook: raised to 1, it would run past the caller's
    // buffer.
    if (!k || anzahl == 0) return anzahl;
    // Held between 1 and `anzahl`: of 100 bytes, an answer of 0 gives 1, 40 gives 40 and 500 gives
    // 100. A 0 let through would look like the end of the file to a reader.
    const std::size_t n = k(aufruf, anzahl);
    return n < 1 ? 1 : n < anzahl ? n : anzahl;
}

}  // namespace

void stoerung_setzen(Stoerung s) { stoerung() = std::move(s); }
void kuerzung_setzen(Kuerzung k) { kuerzung() = std::move(k); }

// A macro because it must return from the wrapper itself; `#name` is the text the hook is asked
// with. On a failure the real call is not made, so nothing changes on disk.
#define KUNDEN_STOERBAR(name)                 \
    if (const int fehler = gestoert(#name)) { \
        errno = fehler;                       \
        return -1;                            \
    }

int open(const char *pfad, int flags, mode_t modus) {
    KUNDEN_STOERBAR(open)
    return ::open(pfad, flags, modus);
}
int openat(int ordner, const char *pfad, int flags, mode_t modus) {
    KUNDEN_STOERBAR(openat)
    return ::openat(ordner, pfad, flags, modus);
}
int close(int fd) {
    if (const int fehler = gestoert("close")) {
        ::close(fd);  // a failing close has released the descriptor all the same
        // Set after the real close, which may overwrite errno.
        errno = fehler;
        return -1;
    }
    return ::close(fd);
}
ssize_t read(int fd, void *puffer, std::size_t anzahl) {
    KUNDEN_STOERBAR(read)
    return ::read(fd, puffer, zugelassen("read", anzahl));
}
ssize_t write(int fd, const void *puffer, std::size_t anzahl) {
    KUNDEN_STOERBAR(write)
    return ::write(fd, puffer, zugelassen("write", anzahl));
}
int fstat(int fd, struct stat *st) {
    KUNDEN_STOERBAR(fstat)
    return ::fstat(fd, st);
}
int fstatat(int ordner, const char *pfad, struct stat *st, int flags) {
    KUNDEN_STOERBAR(fstatat)
    return ::fstatat(ordner, pfad, st, flags);
}
int fsync(int fd) {
    KUNDEN_STOERBAR(fsync)
    return ::fsync(fd);
}
int ftruncate(int fd, off_t laenge) {
    KUNDEN_STOERBAR(ftruncate)
    return ::ftruncate(fd, laenge);
}
int fchmod(int fd, mode_t modus) {
    KUNDEN_STOERBAR(fchmod)
    return ::fchmod(fd, modus);
}
int fchown(int fd, uid_t besitzer, gid_t gruppe) {
    KUNDEN_STOERBAR(fchown)
    return ::fchown(fd, besitzer, gruppe);
}
ssize_t flistxattr(int fd, char *liste, std::size_t groesse) {
    KUNDEN_STOERBAR(flistxattr)
    return ::flistxattr(fd, liste, groesse);
}
ssize_t fgetxattr(int fd, const char *name, void *wert, std::size_t groesse) {
    KUNDEN_STOERBAR(fgetxattr)
    return ::fgetxattr(fd, name, wert, groesse);
}
int fsetxattr(int fd, const char *name, const void *wert, std::size_t groesse, int flags) {
    KUNDEN_STOERBAR(fsetxattr)
    return ::fsetxattr(fd, name, wert, groesse, flags);
}
int fremovexattr(int fd, const char *name) {
    KUNDEN_STOERBAR(fremovexattr)
    return ::fremovexattr(fd, name);
}
// The kernel writes no terminating zero, and a result equal to `groesse` may be a text cut short.
ssize_t readlinkat(int ordner, const char *pfad, char *puffer, std::size_t groesse) {
    KUNDEN_STOERBAR(readlinkat)
    return ::readlinkat(ordner, pfad, puffer, groesse);
}
int renameat(int von_ordner, const char *von, int nach_ordner, const char *nach) {
    KUNDEN_STOERBAR(renameat)
    return ::renameat(von_ordner, von, nach_ordner, nach);
}
int linkat(int von_ordner, const char *von, int nach_ordner, const char *nach, int flags) {
    KUNDEN_STOERBAR(linkat)
    return ::linkat(von_ordner, von, nach_ordner, nach, flags);
}
int unlinkat(int ordner, const char *pfad, int flags) {
    KUNDEN_STOERBAR(unlinkat)
    return ::unlinkat(ordner, pfad, flags);
}
int faccessat(int ordner, const char *pfad, int modus, int flags) {
    KUNDEN_STOERBAR(faccessat)
    return ::faccessat(ordner, pfad, modus, flags);
}
off_t lseek(int fd, off_t stelle, int woher) {
    KUNDEN_STOERBAR(lseek)
    return ::lseek(fd, stelle, woher);
}

// Asks the hook under its own name, not "openat", so that unnamed files can fail alone. `flags`
// must include write access, which O_TMPFILE demands.
int open_tmpfile(int ordner, int flags, mode_t modus) {
    KUNDEN_STOERBAR(open_tmpfile)
    return ::openat(ordner, ".", O_TMPFILE | flags, modus);
}

#undef KUNDEN_STOERBAR

}  // namespace sys
