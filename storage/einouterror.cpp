#include "storage/einouterror.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <string_view>

#include "storage/pfad.h"
#include "storage/systemaufrufe.h"

namespace {

struct Zuordnung {
    int fehler;
    DateiFehler code;
};

// What the system's error numbers mean to the user. An error number not listed here
// is shown as "E/A-Fehler <n>", even where n happens to equal a code of the table
// (EIO is 5 on Linux and must not read "Dateizugriff verweigert").
// clang-format off
constexpr Zuordnung errno_bedeutung[] = {
    {ENOENT, datei_nicht_gefunden},  // or ungueltiger_dateiname, see aus_errno
    {ENOTDIR, ungueltiger_dateiname},
    {ENAMETOOLONG, ungueltiger_dateiname},
    {EMFILE, zu_viele_dateien},
    {ENFILE, zu_viele_dateien},
    {EACCES, zugriff_verweigert},
    {EPERM, zugriff_verweigert},
    {EROFS, zugriff_verweigert},
    {EISDIR, zugriff_verweigert},
    {ENOSPC, zu_wenig_speicherplatz},
    {EDQUOT, zu_wenig_speicherplatz},
    {EFBIG, zu_wenig_speicherplatz},
};
// clang-format on

bool ist_ordner(const std::string &pfad) {
    struct stat st {};
    return sys::fstatat(AT_FDCWD, pfad.c_str(), &st, 0) == 0 && S_ISDIR(st.st_mode);
}

// Where a chain of symbolic links ends: the name a missing file would have. A name
// that is no link (or cannot be read as one) is its own end.
std::string ende_der_verweise(std::string pfad) {
    for (int tiefe = 0; tiefe < 40; ++tiefe) {
        struct stat st {};
        if (sys::fstatat(AT_FDCWD, pfad.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(st.st_mode)) break;
        std::string ziel(PATH_MAX, '\0');
        const ssize_t n = sys::readlinkat(AT_FDCWD, pfad.c_str(), ziel.data(), ziel.size());
        if (n < 0) break;
        ziel.resize(static_cast<std::size_t>(n));
        pfad = (!ziel.empty() && ziel[0] == '/') ? ziel : ordner_von(pfad).append("/").append(ziel);
    }
    return pfad;
}

}  // namespace

std::string meldung_fuer_code(int code) {
    switch (code) {
        case datei_nicht_gefunden: return "Datei nicht gefunden";
        case ungueltiger_dateiname: return "Ungültiger Dateiname";
        case zu_viele_dateien: return "Zu viele geöffnete Dateien";
        case zugriff_verweigert: return "Dateizugriff verweigert";
        case hinter_dateiende: return "Versuch hinter dem Dateiende zu lesen";
        case zu_wenig_speicherplatz: return "Zu wenig Speicherplatz";
        case ungueltige_eingabe: return "Ungültige numerische Eingabe";
        default: return "E/A-Fehler " + std::to_string(code);
    }
}

EInOutError::EInOutError(DateiFehler code) : EInOutError(code, meldung_fuer_code(code)) {}

EInOutError EInOutError::aus_errno(int fehler, const std::string &pfad) {
    for (const auto &z : errno_bedeutung) {
        if (z.fehler != fehler) continue;
        // A dangling link into a folder that does not exist names a missing folder
        // too: it is the folder of the link's target that counts, for load and save.
        if (fehler == ENOENT && !ist_ordner(ordner_von(ende_der_verweise(pfad))))
            return EInOutError(ungueltiger_dateiname);
        return EInOutError(z.code);
    }
    return {fehler, "E/A-Fehler " + std::to_string(fehler)};
}
