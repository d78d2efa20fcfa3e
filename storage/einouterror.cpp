#include "storage/einouterror.h"

#include <sys/stat.h>
#include <cerrno>
#include <string_view>

#include "storage/pfad.h"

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
    return ::stat(pfad.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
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
        if (fehler == ENOENT && !ist_ordner(ordner_von(pfad))) return EInOutError(ungueltiger_dateiname);
        return EInOutError(z.code);
    }
    return {fehler, "E/A-Fehler " + std::to_string(fehler)};
}
