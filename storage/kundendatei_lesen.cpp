#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <new>
#include <stdexcept>

#include "storage/deskriptor.h"
#include "storage/einouterror.h"
#include "storage/kundendatei.h"

std::size_t anzahl_datensaetze(std::uint64_t groesse) {
    if (groesse % sizeof(TKunde) != 0) throw EInOutError(hinter_dateiende);
    return static_cast<std::size_t>(groesse / sizeof(TKunde));
}

KundenSpeicher kundendatei_lesen(const std::string &pfad) {
    // O_NONBLOCK: opening a FIFO without a writer must not hang; it is refused below.
    Deskriptor d(sys::open(pfad.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (d.get() < 0) throw EInOutError::aus_errno(errno, pfad);
    struct stat st {};
    if (sys::fstat(d.get(), &st) != 0) throw EInOutError::aus_errno(errno, pfad);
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
    datensaetze_vorbereiten(neu, anzahl);  // the read below writes them whole
    neu.resize(anzahl);
    auto *ziel = reinterpret_cast<char *>(neu.data());
    std::size_t rest = neu.size() * sizeof(TKunde);
    while (rest > 0) {
        const ssize_t n = sys::read(d.get(), ziel, rest < datei_block ? rest : datei_block);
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
