/*
 * Moves a whole buffer through a descriptor in pieces of at most datei_block bytes, carrying on
 * after short transfers and turning failures into EInOutError.
 */
#include "storage/deskriptor.h"

#include <cerrno>

#include "storage/einouterror.h"

void alles_schreiben(int fd, const char *daten, std::size_t groesse, const std::string &pfad) {
    while (groesse > 0) {
        const ssize_t n =
            wiederholt([&] { return sys::write(fd, daten, groesse < datei_block ? groesse : datei_block); });
        if (n < 0) throw EInOutError::aus_errno(errno, pfad);
        // A zero return sets no errno, and simply trying again could loop forever.
        if (n == 0) throw EInOutError(zu_wenig_speicherplatz);
        daten += n;
        groesse -= static_cast<std::size_t>(n);
    }
}

std::size_t alles_lesen(int fd, char *ziel, std::size_t groesse, const std::string &pfad) {
    std::size_t gelesen = 0;
    while (gelesen < groesse) {
        const std::size_t rest = groesse - gelesen;
        const ssize_t n =
            wiederholt([&] { return sys::read(fd, ziel + gelesen, rest < datei_block ? rest : datei_block); });
        if (n < 0) throw EInOutError::aus_errno(errno, pfad);
        // End of file is no error here: the caller recognises it by the short count.
        if (n == 0) break;
        gelesen += static_cast<std::size_t>(n);
    }
    return gelesen;
}
