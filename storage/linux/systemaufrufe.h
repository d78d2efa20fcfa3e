// Every call into the kernel that the customer file makes goes through these thin
// wrappers, so that a test can make any one of them fail with any error number, or
// kill the process right before it, and check that the file and the list survive.
// Without a fault set they are the plain calls. Each wrapper but close() repeats a
// call that a signal interrupted, so that no caller has to.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string_view>

namespace sys {

// Called before each wrapped call with the call's name; a non-zero answer is the
// errno the call then fails with, without being made. Only tests set one.
using Stoerung = std::function<int(std::string_view aufruf)>;
void stoerung_setzen(Stoerung stoerung);

// Called before each read() and write() that is made, with the call's name and the
// bytes asked for; the answer is how many the call may move (at most those asked, at
// least 1). A test uses it to show that a short transfer is carried on, not taken for
// the end of the file or a full disk.
using Kuerzung = std::function<std::size_t(std::string_view aufruf, std::size_t anzahl)>;
void kuerzung_setzen(Kuerzung kuerzung);

int open(const char *pfad, int flags, mode_t modus = 0);
int openat(int ordner, const char *pfad, int flags, mode_t modus = 0);
// Never repeated: the descriptor is released whatever close answers.
int close(int fd);
ssize_t read(int fd, void *puffer, std::size_t anzahl);
ssize_t write(int fd, const void *puffer, std::size_t anzahl);
int fstat(int fd, struct stat *st);
int fstatat(int ordner, const char *pfad, struct stat *st, int flags);
// statx of an open file (AT_EMPTY_PATH), for what fstat does not give (the birth time).
int fstatx(int fd, unsigned int maske, struct statx *st);
// The file system's status (statfs) of an open file.
int fstatfs(int fd, struct statfs *st);
// An ioctl that only reads what the kernel knows of a file into `wert`.
int ioctl_lesen(int fd, unsigned long anfrage, void *wert);
int fsync(int fd);
int ftruncate(int fd, off_t laenge);
int fallocate(int fd, int art, off_t anfang, off_t laenge);
int fchmod(int fd, mode_t modus);
int fchown(int fd, uid_t besitzer, gid_t gruppe);
ssize_t flistxattr(int fd, char *liste, std::size_t groesse);
ssize_t fgetxattr(int fd, const char *name, void *wert, std::size_t groesse);
int fsetxattr(int fd, const char *name, const void *wert, std::size_t groesse, int flags);
int fremovexattr(int fd, const char *name);
ssize_t readlinkat(int ordner, const char *pfad, char *puffer, std::size_t groesse);
int renameat(int von_ordner, const char *von, int nach_ordner, const char *nach);
// renameat2 with RENAME_NOREPLACE: fails with EEXIST where `nach` exists.
int renameat_ohne_ersetzen(int von_ordner, const char *von, int nach_ordner, const char *nach);
int linkat(int von_ordner, const char *von, int nach_ordner, const char *nach, int flags);
int unlinkat(int ordner, const char *pfad, int flags);
int mkdirat(int ordner, const char *pfad, mode_t modus);
int faccessat(int ordner, const char *pfad, int modus, int flags);
off_t lseek(int fd, off_t stelle, int woher);
// openat(ordner, ".", O_TMPFILE | flags, modus): an unnamed file in that folder. A
// call of its own, so that a test can refuse it as a file system without it does.
int open_tmpfile(int ordner, int flags, mode_t modus);
// The entries of an open folder, as getdents64 gives them.
ssize_t getdents64(int ordner, void *puffer, std::size_t groesse);
// An open file description lock (fcntl F_OFD_SETLK or F_OFD_SETLKW) on the whole
// file: `art` F_RDLCK, F_WRLCK or F_UNLCK. Waiting (F_OFD_SETLKW) ends after
// `frist_ms` milliseconds with EWOULDBLOCK; 0 asks without waiting.
int sperre(int fd, short art, int frist_ms);

}  // namespace sys
