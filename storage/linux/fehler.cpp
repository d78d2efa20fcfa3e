#include "storage/linux/fehler.h"

namespace plattform {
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
    {ENOENT, datei_nicht_gefunden},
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
    {ELOOP, verweisschleife},
    {ENOSYS, nicht_unterstuetzt},
    {EOPNOTSUPP, nicht_unterstuetzt},
    {ENOTCONN, verbindung_unterbrochen},
    {ECONNABORTED, verbindung_unterbrochen},
    {ECONNRESET, verbindung_unterbrochen},
    {ETIMEDOUT, verbindung_unterbrochen},
    {EHOSTUNREACH, verbindung_unterbrochen},
    {EHOSTDOWN, verbindung_unterbrochen},
    {ENETUNREACH, verbindung_unterbrochen},
    {ENETDOWN, verbindung_unterbrochen},
};
// clang-format on

}  // namespace

EInOutError aus_errno(int fehler) {
    for (const auto &z : errno_bedeutung)
        if (z.fehler == fehler) return EInOutError(z.code);
    return EInOutError::systemfehler(fehler);
}

}  // namespace plattform
