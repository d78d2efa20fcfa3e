#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <random>

#include "storage/deskriptor.h"
#include "storage/einouterror.h"
#include "storage/kundenbytes.h"
#include "storage/kundendatei.h"
#include "storage/pfad.h"

namespace {

// Follows symbolic links to the file that saving is to replace, so that the link
// itself stays. A dangling link gives the path it points to (a new file there).
std::string ziel_aufloesen(const std::string &pfad) {
    std::string p = pfad;
    for (int tiefe = 0; tiefe < 40; ++tiefe) {
        struct stat st {};
        if (sys::fstatat(AT_FDCWD, p.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(st.st_mode)) return p;
        std::string ziel(PATH_MAX, '\0');
        const ssize_t n = sys::readlinkat(AT_FDCWD, p.c_str(), ziel.data(), ziel.size());
        if (n < 0) throw EInOutError::aus_errno(errno, p);
        ziel.resize(static_cast<std::size_t>(n));
        p = (!ziel.empty() && ziel[0] == '/') ? ziel : ordner_von(p).append("/").append(ziel);
    }
    throw EInOutError::aus_errno(ELOOP, pfad);
}

// Removes the temporary file unless the save got as far as renaming it.
struct TempDatei {
    std::string name;
    bool uebernommen = false;
    ~TempDatei() {
        if (!name.empty() && !uebernommen) sys::unlinkat(AT_FDCWD, name.c_str(), 0);
    }
};

// Creates a new file beside the target under a name nobody else uses. Mode 0666:
// the kernel takes the umask off, as for any new file.
int temp_anlegen(const std::string &ordner, const std::string &ziel, TempDatei &temp) {
    std::random_device quelle;
    std::mt19937_64 zufall((std::uint64_t{quelle()} << 32) ^ quelle() ^ static_cast<std::uint64_t>(::getpid()));
    static const char ziffern[] = "0123456789abcdef";
    for (int versuch = 0; versuch < 100; ++versuch) {
        std::string name = ordner + "/.kunden-";
        auto z = zufall();
        for (int i = 0; i < 16; ++i, z >>= 4) name += ziffern[z & 0xf];
        name += ".tmp";
        const int fd = sys::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd >= 0) {
            temp.name = std::move(name);
            return fd;
        }
        if (errno != EEXIST && errno != EINTR) throw EInOutError::aus_errno(errno, ziel);
    }
    throw EInOutError::aus_errno(EEXIST, ziel);
}

void ordner_syncen(const std::string &ordner) {
    Deskriptor d(sys::open(ordner.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (d.get() < 0) throw EInOutError::aus_errno(errno, ordner);
    // Some file systems cannot sync a folder (EINVAL); the rename is done all the same.
    if (sys::fsync(d.get()) != 0 && errno != EINVAL) throw EInOutError::aus_errno(errno, ordner);
}

}  // namespace

void kundendatei_schreiben(const std::string &pfad, const KundenListe &liste) {
    const std::string ziel = ziel_aufloesen(pfad);

    struct stat st {};
    const bool vorhanden = sys::fstatat(AT_FDCWD, ziel.c_str(), &st, 0) == 0;
    if (vorhanden) {
        // Renaming over a folder or a device would not write a file; and a file the
        // user may not write must not be replaced just because its folder allows it.
        if (S_ISDIR(st.st_mode)) throw EInOutError::aus_errno(EISDIR, ziel);
        if (!S_ISREG(st.st_mode)) throw EInOutError(zugriff_verweigert);
        if (sys::faccessat(AT_FDCWD, ziel.c_str(), W_OK, AT_EACCESS) != 0) throw EInOutError::aus_errno(errno, ziel);
    } else if (errno != ENOENT) {
        throw EInOutError::aus_errno(errno, ziel);
    }

    const std::string ordner = ordner_von(ziel);
    TempDatei temp;
    Deskriptor d(temp_anlegen(ordner, ziel, temp));
    if (vorhanden && sys::fchmod(d.get(), st.st_mode & 07777) != 0) throw EInOutError::aus_errno(errno, ziel);

    const auto inhalt = bytes_der_liste(liste);
    alles_schreiben(d.get(), inhalt.data(), inhalt.size(), ziel);
    if (sys::fsync(d.get()) != 0) throw EInOutError::aus_errno(errno, ziel);
    if (d.schliessen() != 0) throw EInOutError::aus_errno(errno, ziel);
    if (sys::renameat(AT_FDCWD, temp.name.c_str(), AT_FDCWD, ziel.c_str()) != 0)
        throw EInOutError::aus_errno(errno, ziel);
    temp.uebernommen = true;
    ordner_syncen(ordner);
}
