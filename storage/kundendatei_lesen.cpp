#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <new>
#include <stdexcept>
#include <string>

#include "storage/deskriptor.h"
#include "storage/einouterror.h"
#include "storage/kundendatei.h"

std::size_t anzahl_datensaetze(std::uint64_t groesse) {
    if (groesse % sizeof(TKunde) != 0) throw EInOutError(hinter_dateiende);
    return static_cast<std::size_t>(groesse / sizeof(TKunde));
}

namespace {

// Opens `pfad` for reading, but only once it is known to be a regular file.
//
// The kind of file is asked through an O_PATH descriptor, which opens nothing: a
// FIFO's writer is not released, no device driver is called, no lease is broken.
// (Links are followed, as by any open.) The file that was checked is then opened for
// reading through that descriptor's name in /proc/self/fd, which the kernel resolves
// to the open file itself, not to `pfad` again: a name that has been renamed or
// replaced in between cannot slip another file in. open() has no other way to make
// a readable descriptor from an O_PATH one (openat with an empty name and
// AT_EMPTY_PATH is not accepted). The device and inode are compared all the same,
// and whatever differs is refused as a file that is not the one asked about.
//
// The open for reading blocks as any reader's does: a lease holder (a file server)
// is given the time to release the file, instead of "E/A-Fehler 11" at once.
Deskriptor regulaere_datei_oeffnen(const std::string &pfad, struct stat &st) {
    const Deskriptor ort(sys::open(pfad.c_str(), O_PATH | O_CLOEXEC));
    if (ort.get() < 0) throw EInOutError::aus_errno(errno, pfad);
    struct stat art {};
    if (sys::fstat(ort.get(), &art) != 0) throw EInOutError::aus_errno(errno, pfad);
    if (!S_ISREG(art.st_mode)) throw EInOutError(zugriff_verweigert);

    const std::string selbst = "/proc/self/fd/" + std::to_string(ort.get());
    Deskriptor d(sys::open(selbst.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC));
    if (d.get() < 0) throw EInOutError::aus_errno(errno, pfad);
    if (sys::fstat(d.get(), &st) != 0) throw EInOutError::aus_errno(errno, pfad);
    if (st.st_dev != art.st_dev || st.st_ino != art.st_ino) throw EInOutError(zugriff_verweigert);
    return d;
}

}  // namespace

KundenSpeicher kundendatei_lesen(const std::string &pfad) {
    struct stat st {};
    const Deskriptor d = regulaere_datei_oeffnen(pfad, st);

    // A size that is not whole records is refused before memory is asked for it.
    const std::size_t anzahl = anzahl_datensaetze(static_cast<std::uint64_t>(st.st_size));

    // Room for customers entered after loading (see kapazitaet_nach_laden); the
    // records themselves are not zeroed before they are read over (see
    // OhneNullenAllocator).
    KundenSpeicher neu;
    try {
        neu.reserve(kapazitaet_nach_laden(anzahl));
    } catch (const std::bad_alloc &) {
        // Without the room, the records alone may still fit.
    } catch (const std::length_error &) {
    }
    neu.resize(anzahl);

    // The size the file reported, read piece by piece into pages got just before
    // (see stueckweise_lesen): for a file of records, that is all.
    const std::size_t groesse = anzahl * sizeof(TKunde);
    std::size_t gelesen = stueckweise_lesen(
        neu.data(), groesse, [&](char *ziel, std::size_t bytes) { return alles_lesen(d.get(), ziel, bytes, pfad); });
    if (gelesen < groesse) throw EInOutError(hinter_dateiende);  // the file shrank while read

    // But a size is not always all a file holds: a pseudo-file (/proc) reports 0, and
    // a file may grow while it is read. So read on, into the room, until the end of
    // the file; for a file that holds what it reported this is one read that finds
    // the end. Whatever came must be whole records, or the file is refused.
    for (;;) {
        const std::size_t raum = neu.capacity() * sizeof(TKunde) - gelesen;
        if (raum == 0) {
            // No room left (or none could be had): the next record, if there is one,
            // makes the list grow in the vector's own steps, and reading goes on
            // into the room that gives.
            TKunde weiterer{};
            const std::size_t n = alles_lesen(d.get(), reinterpret_cast<char *>(&weiterer), sizeof weiterer, pfad);
            if (n == 0) break;
            neu.push_back(weiterer);
            gelesen += n;
            if (n < sizeof weiterer) break;
            continue;
        }
        neu.resize(neu.capacity());  // within the capacity: no new block, nothing zeroed
        const std::size_t n = alles_lesen(d.get(), reinterpret_cast<char *>(neu.data()) + gelesen, raum, pfad);
        gelesen += n;
        neu.resize((gelesen + sizeof(TKunde) - 1) / sizeof(TKunde));
        if (n < raum) break;
    }
    if (gelesen % sizeof(TKunde) != 0) throw EInOutError(hinter_dateiende);
    return neu;
}
