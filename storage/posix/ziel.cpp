// Finding the target on POSIX: the folder opened once, the links followed by the
// program itself (so that a link stays a link when saved through), with the rules the
// kernel applies in folders every user may write to, whatever the machine's
// fs.protected_symlinks and fs.protected_regular say.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <vector>

#include "storage/posix/posix.h"

namespace plattform {
namespace {

// A folder every user may write to and none may remove another's files from (/tmp):
// there, a name can have been planted by anyone.
struct Ordnerart {
    bool geteilt = false;
    uid_t besitzer = 0;
};
Ordnerart ordnerart(const Datei &ordner) {
    struct stat st {};
    geprueft(sys::fstat(fd(ordner), &st));
    return {(st.st_mode & S_ISVTX) != 0 && (st.st_mode & S_IWOTH) != 0, st.st_uid};
}

// Whom the program trusts in a shared folder: the user who saves or loads, and the
// folder's owner.
bool vertraut(const Ordnerart &o, uid_t besitzer) {
    return !o.geteilt || besitzer == ::geteuid() || besitzer == o.besitzer;
}

// The parts of a path between its slashes, in order; "." and empty ones left out.
void teile_vorn_anfuegen(std::vector<std::string> &rest, const std::string &pfad) {
    std::vector<std::string> teile;
    for (std::size_t anfang = 0; anfang <= pfad.size();) {
        const std::size_t ende = std::min(pfad.find('/', anfang), pfad.size());
        std::string teil = pfad.substr(anfang, ende - anfang);
        if (!teil.empty() && teil != ".") teile.push_back(std::move(teil));
        anfang = ende + 1;
    }
    // `rest` holds the parts still to go backwards, the next one last.
    rest.insert(rest.end(), teile.rbegin(), teile.rend());
}

Datei wurzel_oder(int basis, bool absolut) {
    return Datei(
        geprueft(sys::openat(absolut ? AT_FDCWD : basis, absolut ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC)));
}

// Opens a folder of the path, one part at a time: a link on the way is followed as the
// kernel follows it, but only where the rule for shared folders allows, at every part
// (the kernel's own rule is the machine's setting, and only for the last part). A
// folder that is missing, or a name on the way that is no folder, makes the whole name
// invalid: that is where the message says so.
Datei ordner_oeffnen(int basis, const std::string &ordner) {
    const auto ungueltig = [](int fehler) {
        if (fehler == ENOENT || fehler == ENOTDIR) throw EInOutError(ungueltiger_dateiname);
        throw aus_errno(fehler);
    };
    Datei aktuell = wurzel_oder(basis, !ordner.empty() && ordner[0] == '/');
    std::vector<std::string> rest;
    teile_vorn_anfuegen(rest, ordner);
    for (int verweise = 0; !rest.empty();) {
        const std::string teil = std::move(rest.back());
        rest.pop_back();
        struct stat st {};
        if (sys::fstatat(fd(aktuell), teil.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) ungueltig(errno);
        if (S_ISLNK(st.st_mode)) {
            if (++verweise > 40) throw aus_errno(ELOOP);
            // Another user's link in a shared folder may lead anywhere the user may go.
            if (!vertraut(ordnerart(aktuell), st.st_uid)) throw EInOutError(zugriff_verweigert);
            std::string verweis(PATH_MAX, '\0');
            const ssize_t n = geprueft(sys::readlinkat(fd(aktuell), teil.c_str(), verweis.data(), verweis.size()));
            if (static_cast<std::size_t>(n) >= verweis.size()) throw aus_errno(ENAMETOOLONG);
            verweis.resize(static_cast<std::size_t>(n));
            if (!verweis.empty() && verweis[0] == '/') aktuell = wurzel_oder(AT_FDCWD, true);
            teile_vorn_anfuegen(rest, verweis);
            continue;
        }
        const int naechster = sys::openat(fd(aktuell), teil.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (naechster < 0) ungueltig(errno);
        aktuell = Datei(naechster);
    }
    return aktuell;
}

// Opens the existing target by its name, a regular file. O_NONBLOCK first, so that a
// FIFO put in its place meanwhile cannot block; a file under a lease answers
// EWOULDBLOCK to that and is then opened as any reader does, waiting for the lease.
int oeffnen(const Ziel &z, int zugriff) {
    const int flags = zugriff | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC;
    int d = sys::openat(fd(z.ordner), z.name.c_str(), flags | O_NONBLOCK);
    if (d < 0 && errno == EWOULDBLOCK) d = sys::openat(fd(z.ordner), z.name.c_str(), flags);
    return d;
}

void regulaer_pruefen(const struct stat &st) {
    // Replacing a folder or a device would not write a file.
    if (!S_ISREG(st.st_mode)) throw EInOutError(zugriff_verweigert);
}

}  // namespace

Ziel ziel_finden(const std::string &pfad, Zweck zweck) {
    Ziel z;
    z.pfad = pfad;
    z.ordner = ordner_oeffnen(AT_FDCWD, ordner_von(pfad));
    z.name = name_von(pfad);
    for (int tiefe = 0; tiefe < 40; ++tiefe) {
        struct stat st {};
        if (sys::fstatat(fd(z.ordner), z.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT) throw aus_errno(errno);
            // A link of /proc (/dev/stdin, /proc/self/fd/...) names an open file by a
            // text that is no path: the kernel can follow it, though the name leads
            // nowhere. Only a load goes there; the file is then its own "folder".
            if (zweck == Zweck::laden && tiefe > 0) {
                const int selbst = sys::open(pfad.c_str(), O_PATH | O_CLOEXEC);
                if (selbst >= 0) {
                    z.ordner = Datei(selbst);
                    z.name.clear();
                    z.vorhanden = true;
                }
            }
            return z;  // else a new file, to be made here
        }
        const Ordnerart art = ordnerart(z.ordner);
        if (!S_ISLNK(st.st_mode)) {
            z.vorhanden = true;
            if (zweck == Zweck::speichern) {
                regulaer_pruefen(st);
                // Another user's file in a shared folder may be there to catch the
                // customers: it is not written.
                if (!vertraut(art, st.st_uid)) throw EInOutError(zugriff_verweigert);
            }
            return z;
        }
        // Another user's link in a shared folder may point anywhere the user may write.
        if (!vertraut(art, st.st_uid)) throw EInOutError(zugriff_verweigert);
        std::string verweis(PATH_MAX, '\0');
        const ssize_t n = geprueft(sys::readlinkat(fd(z.ordner), z.name.c_str(), verweis.data(), verweis.size()));
        if (static_cast<std::size_t>(n) >= verweis.size()) throw aus_errno(ENAMETOOLONG);
        verweis.resize(static_cast<std::size_t>(n));
        const bool absolut = !verweis.empty() && verweis[0] == '/';
        // A relative link counts from the link's own folder, which is open already.
        Datei naechster = ordner_oeffnen(absolut ? AT_FDCWD : fd(z.ordner), ordner_von(verweis));
        z.ordner = std::move(naechster);
        z.name = name_von(verweis);
    }
    throw aus_errno(ELOOP);
}

// The kind of file is asked through an O_PATH descriptor, which opens nothing: a
// FIFO's writer is not released, no device driver is called, no lease is broken. The
// file that was checked is then opened for reading through that descriptor's name in
// /proc/self/fd, which the kernel resolves to the open file itself, not to the name
// again: a name that has been renamed or replaced in between cannot slip another file
// in. open() has no other way to make a readable descriptor from an O_PATH one. The
// device and inode are compared all the same, and whatever differs is refused.
//
// The open for reading blocks as any reader's does: a lease holder (a file server) is
// given the time to release the file, instead of "E/A-Fehler 11" at once.
Datei zum_lesen_oeffnen(const Ziel &z) {
    if (!z.vorhanden) throw EInOutError(datei_nicht_gefunden);
    const Datei ort = z.name.empty()
                          ? Datei()
                          : Datei(geprueft(sys::openat(fd(z.ordner), z.name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC)));
    const int ort_fd = z.name.empty() ? fd(z.ordner) : fd(ort);
    struct stat art {};
    geprueft(sys::fstat(ort_fd, &art));
    if (!S_ISREG(art.st_mode)) throw EInOutError(zugriff_verweigert);

    const std::string selbst = "/proc/self/fd/" + std::to_string(ort_fd);
    Datei d(geprueft(sys::open(selbst.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC)));
    struct stat st {};
    geprueft(sys::fstat(fd(d), &st));
    if (st.st_dev != art.st_dev || st.st_ino != art.st_ino) throw EInOutError(zugriff_verweigert);
    return d;
}

Datei zum_speichern_oeffnen(const Ziel &z) {
    // A file the user may not write must not be replaced just because its folder allows.
    geprueft(sys::faccessat(fd(z.ordner), z.name.c_str(), W_OK, AT_EACCESS));
    // Opened for its extended attributes. A file the user may write but not read
    // yields them all the same through a descriptor opened for writing.
    int d = oeffnen(z, O_RDONLY);
    if (d < 0 && errno == EACCES) d = oeffnen(z, O_WRONLY);
    Datei alt(geprueft(d));
    struct stat st {};
    geprueft(sys::fstat(fd(alt), &st));
    regulaer_pruefen(st);
    return alt;
}

std::optional<Datei> zum_schreiben_oeffnen(const Ziel &z) {
    const int d = oeffnen(z, O_RDWR);
    if (d < 0 && (errno == EACCES || errno == EPERM || errno == EROFS || errno == ETXTBSY)) return std::nullopt;
    Datei datei(geprueft(d));
    struct stat st {};
    geprueft(sys::fstat(fd(datei), &st));
    regulaer_pruefen(st);
    return datei;
}

}  // namespace plattform
