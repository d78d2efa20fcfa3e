#include "storage/deskriptor.h"

#include <cerrno>

#include "storage/einouterror.h"

void alles_schreiben(int fd, const char *daten, std::size_t groesse, const std::string &pfad) {
    while (groesse > 0) {
        const ssize_t n = sys::write(fd, daten, groesse < datei_block ? groesse : datei_block);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw EInOutError::aus_errno(errno, pfad);
        }
        if (n == 0) throw EInOutError(zu_wenig_speicherplatz);
        daten += n;
        groesse -= static_cast<std::size_t>(n);
    }
}
