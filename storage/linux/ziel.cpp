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

#include "storage/linux/fehler.h"
#include "storage/linux/intern.h"
#include "storage/linux/pfad.h"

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

// The most links one name may lead through, the kernel's own limit (MAXSYMLINKS).
constexpr int hoechstens_verweise = 40;

// The text of the link `verweis` (a descriptor of the link itself).
std::string verweis_lesen(int verweis) {
    std::string text(PATH_MAX, '\0');
    const ssize_t n = geprueft(sys::readlinkat(verweis, "", text.data(), text.size()));
    if (static_cast<std::size_t>(n) >= text.size()) throw aus_errno(ENAMETOOLONG);
    text.resize(static_cast<std::size_t>(n));
    return text;
}

// Opens the folder `ordner`, counted from `basis`, one name at a time, following its
// links by the program itself: the rule for shared folders must hold at every name of
// the path, not at the last one alone, and the kernel applies it only where the
// machine's setting asks. `verweise` counts the links of the whole name. A folder that
// is missing, or a name on the way that is no folder, makes the whole name invalid:
// that is where the message says so.
Datei ordner_oeffnen(int basis, const std::string &ordner, int &verweise) {
    std::vector<std::string> offen;  // the names still to go, the next one last
    const auto vormerken = [&offen](const std::string &pfad) {
        std::vector<std::string> teile;
        for (std::size_t anfang = 0; anfang <= pfad.size();) {
            const std::size_t ende = std::min(pfad.find('/', anfang), pfad.size());
            const std::string teil = pfad.substr(anfang, ende - anfang);
            if (!teil.empty() && teil != ".") teile.push_back(teil);
            anfang = ende + 1;
        }
        offen.insert(offen.end(), teile.rbegin(), teile.rend());
    };
    const auto anfangen = [](int von, const std::string &pfad) {
        const bool absolut = !pfad.empty() && pfad[0] == '/';
        return Datei(
            geprueft(sys::openat(absolut ? AT_FDCWD : von, absolut ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC)));
    };
    Datei hier = anfangen(basis, ordner);
    vormerken(ordner);
    while (!offen.empty()) {
        const std::string name = std::move(offen.back());
        offen.pop_back();
        const int teil_fd = sys::openat(fd(hier), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        if (teil_fd < 0 && (errno == ENOENT || errno == ENOTDIR)) throw EInOutError(ungueltiger_dateiname);
        Datei teil(geprueft(teil_fd));
        struct stat st {};
        geprueft(sys::fstat(fd(teil), &st));
        if (S_ISDIR(st.st_mode)) {
            hier = std::move(teil);
            continue;
        }
        if (!S_ISLNK(st.st_mode)) throw EInOutError(ungueltiger_dateiname);
        // Another user's link in a shared folder may lead anywhere the user may write.
        if (!vertraut(ordnerart(hier), st.st_uid)) throw EInOutError(zugriff_verweigert);
        if (++verweise > hoechstens_verweise) throw aus_errno(ELOOP);
        const std::string ziel = verweis_lesen(fd(teil));
        // A relative link counts from the link's own folder, which is open already.
        if (!ziel.empty() && ziel[0] == '/') hier = anfangen(AT_FDCWD, ziel);
        vormerken(ziel);
    }
    return hier;
}

// Opens the existing target by its name, a regular file. O_NONBLOCK first, so that a
// FIFO put in its place meanwhile cannot block; a file under a lease answers
// EWOULDBLOCK to that and is then opened as any reader does, waiting for the lease.
int oeffnen(const Ziel &z, int zugriff) {
    const int flags = zugriff | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC;
    int d = sys::openat(fd(z.ort->ordner), z.ort->name.c_str(), flags | O_NONBLOCK);
    if (d < 0 && errno == EWOULDBLOCK) d = sys::openat(fd(z.ort->ordner), z.ort->name.c_str(), flags);
    return d;
}

void regulaer_pruefen(const struct stat &st) {
    // Replacing a folder or a device would not write a file.
    if (!S_ISREG(st.st_mode)) throw EInOutError(zugriff_verweigert);
}

}  // namespace

Ziel::Ziel() : ort(new Ort) {}
void Ziel::OrtWeg::operator()(Ort *ort) const noexcept { delete ort; }

Ziel ziel_finden(const std::string &pfad, Zweck zweck) {
    Ziel z;
    z.pfad = pfad;
    int verweise = 0;
    z.ort->ordner = ordner_oeffnen(AT_FDCWD, ordner_von(pfad), verweise);
    z.ort->name = name_von(pfad);
    // The last link followed, in its folder: a link of /proc is opened through it.
    Datei letzter_ordner;
    std::string letzter_verweis;
    for (;;) {
        struct stat st {};
        if (sys::fstatat(fd(z.ort->ordner), z.ort->name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT) throw aus_errno(errno);
            // A link of /proc (/dev/stdin, /proc/self/fd/...) names an open file by a
            // text that is no path: the kernel can follow it, though the name leads
            // nowhere. Only a load goes there; the file is then its own "folder".
            if (zweck == Zweck::laden && letzter_ordner.offen()) {
                const int selbst = sys::openat(fd(letzter_ordner), letzter_verweis.c_str(), O_PATH | O_CLOEXEC);
                if (selbst >= 0) {
                    z.ort->ordner = Datei(selbst);
                    z.ort->name.clear();
                    z.vorhanden = true;
                }
            }
            return z;  // else a new file, to be made here
        }
        const Ordnerart art = ordnerart(z.ort->ordner);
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
        // The link itself, opened: the owner asked is that of the link that is read.
        const Datei verweis(
            geprueft(sys::openat(fd(z.ort->ordner), z.ort->name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC)));
        geprueft(sys::fstat(fd(verweis), &st));
        if (++verweise > hoechstens_verweise) throw aus_errno(ELOOP);
        if (!S_ISLNK(st.st_mode)) continue;  // replaced meanwhile: looked at again
        // Another user's link in a shared folder may point anywhere the user may write.
        if (!vertraut(art, st.st_uid)) throw EInOutError(zugriff_verweigert);
        const std::string ziel = verweis_lesen(fd(verweis));
        const bool absolut = !ziel.empty() && ziel[0] == '/';
        Datei naechster = ordner_oeffnen(absolut ? AT_FDCWD : fd(z.ort->ordner), ordner_von(ziel), verweise);
        letzter_ordner = std::move(z.ort->ordner);
        letzter_verweis = std::move(z.ort->name);
        z.ort->ordner = std::move(naechster);
        z.ort->name = name_von(ziel);
    }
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
    const Datei ort =
        z.ort->name.empty()
            ? Datei()
            : Datei(geprueft(sys::openat(fd(z.ort->ordner), z.ort->name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC)));
    const int ort_fd = z.ort->name.empty() ? fd(z.ort->ordner) : fd(ort);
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
    geprueft(sys::faccessat(fd(z.ort->ordner), z.ort->name.c_str(), W_OK, AT_EACCESS));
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

bool benennt_noch(const Ziel &z, const Datei &d) {
    if (z.ort->name.empty()) return true;  // a file of /proc reached through its link: no name to lose
    struct stat offen {
    }, benannt{};
    geprueft(sys::fstat(fd(d), &offen));
    if (sys::fstatat(fd(z.ort->ordner), z.ort->name.c_str(), &benannt, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) return false;
        throw aus_errno(errno);
    }
    return benannt.st_dev == offen.st_dev && benannt.st_ino == offen.st_ino;
}

}  // namespace plattform
