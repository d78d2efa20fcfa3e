#include "storage/kundendatei.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <climits>
#include <new>
#include <random>
#include <stdexcept>

#include "storage/einouterror.h"
#include "storage/kundenbytes.h"
#include "storage/pfad.h"

namespace {

// One read() or write() moves at most this much; Linux caps a call near 2 GiB.
constexpr std::size_t block = std::size_t{1} << 30;

class Deskriptor {
public:
    explicit Deskriptor(int fd = -1) noexcept : fd_(fd) {}
    Deskriptor(const Deskriptor &) = delete;
    Deskriptor &operator=(const Deskriptor &) = delete;
    ~Deskriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const noexcept { return fd_; }
    // Closes now and reports the result; close can be the first to see a write fail.
    int schliessen() noexcept {
        const int r = ::close(fd_);
        fd_ = -1;
        return r;
    }

private:
    int fd_;
};

// Follows symbolic links to the file that saving is to replace, so that the link
// itself stays. A dangling link gives the path it points to (a new file there).
std::string ziel_aufloesen(const std::string &pfad) {
    std::string p = pfad;
    for (int tiefe = 0; tiefe < 40; ++tiefe) {
        struct stat st {};
        if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return p;
        std::string ziel(PATH_MAX, '\0');
        const ssize_t n = ::readlink(p.c_str(), ziel.data(), ziel.size());
        if (n < 0) throw EInOutError::aus_errno(errno, p);
        ziel.resize(static_cast<std::size_t>(n));
        p = (!ziel.empty() && ziel[0] == '/') ? ziel : ordner_von(p) + "/" + ziel;
    }
    throw EInOutError::aus_errno(ELOOP, pfad);
}

void alles_schreiben(int fd, const char *daten, std::size_t groesse, const std::string &pfad) {
    while (groesse > 0) {
        const ssize_t n = ::write(fd, daten, groesse < block ? groesse : block);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw EInOutError::aus_errno(errno, pfad);
        }
        if (n == 0) throw EInOutError(zu_wenig_speicherplatz);
        daten += n;
        groesse -= static_cast<std::size_t>(n);
    }
}

// Removes the temporary file unless the save got as far as renaming it.
struct TempDatei {
    std::string name;
    bool uebernommen = false;
    ~TempDatei() {
        if (!name.empty() && !uebernommen) ::unlink(name.c_str());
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
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd >= 0) {
            temp.name = std::move(name);
            return fd;
        }
        if (errno != EEXIST && errno != EINTR) throw EInOutError::aus_errno(errno, ziel);
    }
    throw EInOutError::aus_errno(EEXIST, ziel);
}

void ordner_syncen(const std::string &ordner) {
    Deskriptor d(::open(ordner.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (d.get() < 0) throw EInOutError::aus_errno(errno, ordner);
    // Some file systems cannot sync a folder (EINVAL); the rename is done all the same.
    if (::fsync(d.get()) != 0 && errno != EINVAL) throw EInOutError::aus_errno(errno, ordner);
}

}  // namespace

std::size_t anzahl_datensaetze(std::uint64_t groesse) {
    if (groesse % sizeof(TKunde) != 0) throw EInOutError(hinter_dateiende);
    return static_cast<std::size_t>(groesse / sizeof(TKunde));
}

KundenSpeicher kundendatei_lesen(const std::string &pfad) {
    // O_NONBLOCK: opening a FIFO without a writer must not hang; it is refused below.
    Deskriptor d(::open(pfad.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (d.get() < 0) throw EInOutError::aus_errno(errno, pfad);
    struct stat st {};
    if (::fstat(d.get(), &st) != 0) throw EInOutError::aus_errno(errno, pfad);
    if (!S_ISREG(st.st_mode)) throw EInOutError(zugriff_verweigert);

    // Room for customers entered after loading, so that the first of them does not
    // copy the whole list to a larger block. The room is only reserved: pages that
    // are never written take no memory, and the records themselves are not zeroed
    // before they are read over (see OhneNullenAllocator).
    const std::size_t anzahl = anzahl_datensaetze(static_cast<std::uint64_t>(st.st_size));
    KundenSpeicher neu;
    try {
        neu.reserve(anzahl + anzahl / 8 + 64);
    } catch (const std::bad_alloc &) {
        // Without the room, the records alone may still fit.
    } catch (const std::length_error &) {
    }
    neu.resize(anzahl);
    auto *ziel = reinterpret_cast<char *>(neu.data());
    std::size_t rest = neu.size() * sizeof(TKunde);
    while (rest > 0) {
        const ssize_t n = ::read(d.get(), ziel, rest < block ? rest : block);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw EInOutError::aus_errno(errno, pfad);
        }
        if (n == 0) throw EInOutError(hinter_dateiende);  // the file shrank while read
        ziel += n;
        rest -= static_cast<std::size_t>(n);
    }
    return neu;
}

void kundendatei_schreiben(const std::string &pfad, const KundenListe &liste) {
    const std::string ziel = ziel_aufloesen(pfad);

    struct stat st {};
    const bool vorhanden = ::stat(ziel.c_str(), &st) == 0;
    if (vorhanden) {
        // Renaming over a folder or a device would not write a file; and a file the
        // user may not write must not be replaced just because its folder allows it.
        if (S_ISDIR(st.st_mode)) throw EInOutError::aus_errno(EISDIR, ziel);
        if (!S_ISREG(st.st_mode)) throw EInOutError(zugriff_verweigert);
        if (::faccessat(AT_FDCWD, ziel.c_str(), W_OK, AT_EACCESS) != 0) throw EInOutError::aus_errno(errno, ziel);
    } else if (errno != ENOENT) {
        throw EInOutError::aus_errno(errno, ziel);
    }

    const std::string ordner = ordner_von(ziel);
    TempDatei temp;
    Deskriptor d(temp_anlegen(ordner, ziel, temp));
    if (vorhanden && ::fchmod(d.get(), st.st_mode & 07777) != 0) throw EInOutError::aus_errno(errno, ziel);

    const auto inhalt = bytes_der_liste(liste);
    alles_schreiben(d.get(), inhalt.data(), inhalt.size(), ziel);
    if (::fsync(d.get()) != 0) throw EInOutError::aus_errno(errno, ziel);
    if (d.schliessen() != 0) throw EInOutError::aus_errno(errno, ziel);
    if (::rename(temp.name.c_str(), ziel.c_str()) != 0) throw EInOutError::aus_errno(errno, ziel);
    temp.uebernommen = true;
    ordner_syncen(ordner);
}
