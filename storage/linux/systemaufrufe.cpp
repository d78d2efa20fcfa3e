/*
 * Thin wrappers around Linux system calls that share one error convention: a negative result with
 * the reason in errno. A call passes through a retry loop that first asks an optional fault hook,
 * then makes the real call, and starts again on EINTR; close and the waiting lock handle this
 * themselves. Reads and writes also ask a second hook that can shorten the transfer. Both hooks
 * are process-wide and unlocked, so they have to be set while no other thread is inside a wrapper.
 * The lock with a time limit builds its timeout from a per-thread timer whose signal breaks the
 * wait.
 */
#include "storage/linux/systemaufrufe.h"

#include <dirent.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <utility>

namespace sys {
namespace {

// Held inside the function, so it is constructed on first use, even if a wrapper runs during
// static initialisation.
Stoerung &stoerung() {
    static Stoerung s;
    return s;
}

// The errno a test asks for, or 0 to make the call.
int gestoert(std::string_view aufruf) {
    const Stoerung &s = stoerung();
    // An empty hook must not be called (std::function would throw), so it counts as no fault.
    return s ? s(aufruf) : 0;
}

Kuerzung &kuerzung() {
    static Kuerzung k;
    return k;
}

// How many of `anzahl` bytes a read or write may move.
std::size_t zugelassen(std::string_view aufruf, std::size_t anzahl) {
    const Kuerzung &k = kuerzung();
    // A request for 0 bytes must stay 0: raised to 1 below, it would move a byte the caller's
    // buffer has no room for.
    if (!k || anzahl == 0) return anzahl;
    const std::size_t n = k(aufruf, anzahl);
    // Clamped to 1..anzahl. Of 100 bytes asked for, an answer of 0 gives 1, 30 gives 30 and 500
    // gives 100. A read cut to 0 would look like the end of the file.
    return n < 1 ? 1 : n < anzahl ? n : anzahl;
}

// Makes the call, or fails it as the test asks, and repeats it while a signal
// interrupts it (an interruption the test asks for too).
template <class Aufruf>
auto wiederholt(std::string_view name, Aufruf aufruf) {
    for (;;) {
        // The call's own result type is kept, so an off_t or ssize_t is not narrowed to int.
        decltype(aufruf()) r;
        // Asked again on each round, so a hook that answers EINTR every time keeps the loop
        // running; it has to change its answer at some point.
        if (const int fehler = gestoert(name)) {
            errno = fehler;
            r = -1;
        } else {
            r = aufruf();
        }
        // errno means something only after a failure, so the result is tested first.
        if (r >= 0 || errno != EINTR) return r;
    }
}

}  // namespace

// Setting an empty function brings back the plain calls.
void stoerung_setzen(Stoerung s) { stoerung() = std::move(s); }
void kuerzung_setzen(Kuerzung k) { kuerzung() = std::move(k); }

int open(const char *pfad, int flags, mode_t modus) {
    return wiederholt("open", [&] { return ::open(pfad, flags, modus); });
}
int openat(int ordner, const char *pfad, int flags, mode_t modus) {
    return wiederholt("openat", [&] { return ::openat(ordner, pfad, flags, modus); });
}
int close(int fd) {
    if (const int fehler = gestoert("close")) {
        ::close(fd);  // a failing close has released the descriptor all the same
        // Set after the real close, which may change errno itself.
        errno = fehler;
        return -1;
    }
    return ::close(fd);
}
ssize_t read(int fd, void *puffer, std::size_t anzahl) {
    // The length is worked out inside the lambda, so a repeated call asks the hook anew and a call
    // failed by the fault hook does not ask it at all.
    return wiederholt("read", [&] { return ::read(fd, puffer, zugelassen("read", anzahl)); });
}
ssize_t write(int fd, const void *puffer, std::size_t anzahl) {
    return wiederholt("write", [&] { return ::write(fd, puffer, zugelassen("write", anzahl)); });
}
int fstat(int fd, struct stat *st) {
    return wiederholt("fstat", [&] { return ::fstat(fd, st); });
}
int fstatat(int ordner, const char *pfad, struct stat *st, int flags) {
    return wiederholt("fstatat", [&] { return ::fstatat(ordner, pfad, st, flags); });
}
int fstatfs(int fd, struct statfs *st) {
    return wiederholt("fstatfs", [&] { return ::fstatfs(fd, st); });
}

int ioctl_lesen(int fd, unsigned long anfrage, void *wert) {
    return wiederholt("ioctl_lesen", [&] { return ::ioctl(fd, anfrage, wert); });
}

int fstatx(int fd, unsigned int maske, struct statx *st) {
    // With AT_EMPTY_PATH the empty name stands for the descriptor itself.
    return wiederholt("fstatx", [&] { return ::statx(fd, "", AT_EMPTY_PATH, maske, st); });
}
int fsync(int fd) {
    return wiederholt("fsync", [&] { return ::fsync(fd); });
}
int ftruncate(int fd, off_t laenge) {
    return wiederholt("ftruncate", [&] { return ::ftruncate(fd, laenge); });
}
int fallocate(int fd, int art, off_t anfang, off_t laenge) {
    return wiederholt("fallocate", [&] { return ::fallocate(fd, art, anfang, laenge); });
}
int fchmod(int fd, mode_t modus) {
    return wiederholt("fchmod", [&] { return ::fchmod(fd, modus); });
}
int fchown(int fd, uid_t besitzer, gid_t gruppe) {
    return wiederholt("fchown", [&] { return ::fchown(fd, besitzer, gruppe); });
}
ssize_t flistxattr(int fd, char *liste, std::size_t groesse) {
    return wiederholt("flistxattr", [&] { return ::flistxattr(fd, liste, groesse); });
}
ssize_t fgetxattr(int fd, const char *name, void *wert, std::size_t groesse) {
    return wiederholt("fgetxattr", [&] { return ::fgetxattr(fd, name, wert, groesse); });
}
int fsetxattr(int fd, const char *name, const void *wert, std::size_t groesse, int flags) {
    return wiederholt("fsetxattr", [&] { return ::fsetxattr(fd, name, wert, groesse, flags); });
}
int fremovexattr(int fd, const char *name) {
    return wiederholt("fremovexattr", [&] { return ::fremovexattr(fd, name); });
}
ssize_t readlinkat(int ordner, const char *pfad, char *puffer, std::size_t groesse) {
    return wiederholt("readlinkat", [&] { return ::readlinkat(ordner, pfad, puffer, groesse); });
}
int renameat(int von_ordner, const char *von, int nach_ordner, const char *nach) {
    return wiederholt("renameat", [&] { return ::renameat(von_ordner, von, nach_ordner, nach); });
}
int renameat_ohne_ersetzen(int von_ordner, const char *von, int nach_ordner, const char *nach) {
    return wiederholt("renameat_ohne_ersetzen",
                      [&] { return ::renameat2(von_ordner, von, nach_ordner, nach, RENAME_NOREPLACE); });
}
int linkat(int von_ordner, const char *von, int nach_ordner, const char *nach, int flags) {
    return wiederholt("linkat", [&] { return ::linkat(von_ordner, von, nach_ordner, nach, flags); });
}
int unlinkat(int ordner, const char *pfad, int flags) {
    return wiederholt("unlinkat", [&] { return ::unlinkat(ordner, pfad, flags); });
}
int mkdirat(int ordner, const char *pfad, mode_t modus) {
    return wiederholt("mkdirat", [&] { return ::mkdirat(ordner, pfad, modus); });
}
int faccessat(int ordner, const char *pfad, int modus, int flags) {
    return wiederholt("faccessat", [&] { return ::faccessat(ordner, pfad, modus, flags); });
}
off_t lseek(int fd, off_t stelle, int woher) {
    return wiederholt("lseek", [&] { return ::lseek(fd, stelle, woher); });
}
int open_tmpfile(int ordner, int flags, mode_t modus) {
    // `flags` must include O_WRONLY or O_RDWR, since the kernel refuses O_TMPFILE without write
    // access.
    return wiederholt("open_tmpfile", [&] { return ::openat(ordner, ".", O_TMPFILE | flags, modus); });
}
ssize_t getdents64(int ordner, void *puffer, std::size_t groesse) {
    return wiederholt("getdents64", [&] { return ::getdents64(ordner, puffer, groesse); });
}

namespace {
// The timer's signal only interrupts the waiting lock call; it does nothing itself.
void wecker_klingelt(int) {}

// A real-time signal the program uses for nothing else, its handler installed once
// and without SA_RESTART, so that it ends a waiting fcntl with EINTR.
int wecksignal() {
    static const int signal = [] {
        const int s = SIGRTMIN + 4;
        struct sigaction neu {};
        neu.sa_handler = wecker_klingelt;
        sigemptyset(&neu.sa_mask);
        ::sigaction(s, &neu, nullptr);
        return s;
    }();
    return signal;
}
}  // namespace

int sperre(int fd, short art, int frist_ms) {
    // Zeroed as a whole because l_pid must be 0 for open file description locks, or the kernel
    // answers EINVAL.
    struct flock f {};
    f.l_type = art;
    f.l_whence = SEEK_SET;  // l_start and l_len 0: the whole file, however long it grows
    // Unlocking has nothing to wait for. A lock held elsewhere gives EAGAIN here, the same number
    // on Linux as the EWOULDBLOCK of an expired wait.
    if (frist_ms <= 0 || art == F_UNLCK) return wiederholt("sperre", [&] { return ::fcntl(fd, F_OFD_SETLK, &f); });

    // F_OFD_SETLKW has no timeout of its own: a timer of this thread interrupts it.
    struct timespec ende {};
    ::clock_gettime(CLOCK_MONOTONIC, &ende);
    ende.tv_sec += frist_ms / 1000;
    ende.tv_nsec += static_cast<long>(frist_ms % 1000) * 1'000'000L;
    // One carry is enough, as both parts are below a second: 2500 ms from 10.7 s gives 12 s and
    // 1,200,000,000 ns, carried to 13 s and 200,000,000 ns.
    if (ende.tv_nsec >= 1'000'000'000L) {
        ++ende.tv_sec;
        ende.tv_nsec -= 1'000'000'000L;
    }
    struct sigevent ereignis {};
    // Sent to this thread alone: a signal for the whole process could land in another thread and
    // leave this one waiting.
    ereignis.sigev_notify = SIGEV_THREAD_ID;
    // Installs the handler before the timer is armed; unhandled, a real-time signal ends the
    // process.
    ereignis.sigev_signo = wecksignal();
    ereignis._sigev_un._tid = static_cast<pid_t>(::syscall(SYS_gettid));
    timer_t wecker{};
    const bool mit_wecker = ::timer_create(CLOCK_MONOTONIC, &ereignis, &wecker) == 0;
    if (mit_wecker) {
        struct itimerspec zeit {};
        zeit.it_value = ende;
        zeit.it_interval.tv_nsec = 50'000'000L;  // again, should a signal come just before the call
        ::timer_settime(wecker, TIMER_ABSTIME, &zeit, nullptr);
    }
    int r = 0;
    for (;;) {
        if (const int fehler = gestoert("sperre")) {
            errno = fehler;
            r = -1;
        } else {
            // Without a timer nothing would end the wait, so the lock is then only tried once.
            r = ::fcntl(fd, mit_wecker ? F_OFD_SETLKW : F_OFD_SETLK, &f);
        }
        if (r == 0 || errno != EINTR) break;
        struct timespec jetzt {};
        ::clock_gettime(CLOCK_MONOTONIC, &jetzt);
        // Some other signal may have interrupted the call, so only the clock decides whether time
        // is up; before that, the wait resumes towards the same deadline.
        if (jetzt.tv_sec > ende.tv_sec || (jetzt.tv_sec == ende.tv_sec && jetzt.tv_nsec >= ende.tv_nsec)) {
            errno = EWOULDBLOCK;
            break;
        }
    }
    // Kept across timer_delete, which may overwrite the errno the caller is to see.
    const int fehler = errno;
    if (mit_wecker) ::timer_delete(wecker);
    errno = fehler;
    return r;
}

}  // namespace sys
