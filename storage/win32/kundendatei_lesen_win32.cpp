// Loading a customer file on Windows.
//
// Only files on a disk are read: a device ("CON", "NUL", "COM1", anything under
// "\\.\") is refused with "Dateizugriff verweigert" before it is opened, and whatever
// else opens but is no disk file (a pipe, a console) after GetFileType has said so,
// before a byte is read. The file is opened with read sharing alone: while it is read
// nobody can write it, and a file another program holds open for writing is refused
// with that program's sharing violation ("E/A-Fehler 32").
#include <windows.h>

#include <new>
#include <stdexcept>

#include "storage/einouterror.h"
#include "storage/kundendatei.h"
#include "storage/win32/fehler_win32.h"
#include "storage/win32/griff_win32.h"
#include "storage/win32/pfad_win32.h"

std::size_t anzahl_datensaetze(std::uint64_t groesse) {
    if (groesse % sizeof(TKunde) != 0) throw EInOutError(hinter_dateiende);
    return static_cast<std::size_t>(groesse / sizeof(TKunde));
}

KundenSpeicher kundendatei_lesen(const std::string &pfad) {
    const std::wstring name = voller_pfad(pfad);
    if (ist_geraetename(name)) throw EInOutError(zugriff_verweigert);
    const Griff d(win::CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN));
    if (!d.offen()) throw win32_fehler(::GetLastError());
    nur_datentraeger(d.get());

    LARGE_INTEGER groesse{};
    if (!win::GetFileSizeEx(d.get(), &groesse)) throw win32_fehler(::GetLastError());
    // A size that is not whole records is refused before memory is asked for it.
    const std::size_t anzahl = anzahl_datensaetze(static_cast<std::uint64_t>(groesse.QuadPart));

    // Room for customers entered after loading, reserved but not touched, as on Linux.
    KundenSpeicher neu;
    try {
        neu.reserve(anzahl + anzahl / 8 + 64);
    } catch (const std::bad_alloc &) {
        // Without the room, the records alone may still fit.
    } catch (const std::length_error &) {
    }
    datensaetze_vorbereiten(neu, anzahl);
    neu.resize(anzahl);
    const std::size_t bytes = anzahl * sizeof(TKunde);
    if (alles_lesen(d.get(), reinterpret_cast<char *>(neu.data()), bytes) < bytes)
        throw EInOutError(hinter_dateiende);  // the file shrank while read

    // Nobody can write the file while it is open without write sharing, so the size
    // holds; a file system that reports less than it gives (a network redirector
    // caching an old size) is read on to its end all the same, a record at a time.
    for (;;) {
        TKunde weiterer{};
        const std::size_t n = alles_lesen(d.get(), reinterpret_cast<char *>(&weiterer), sizeof weiterer);
        if (n == 0) break;
        if (n < sizeof weiterer) throw EInOutError(hinter_dateiende);
        neu.push_back(weiterer);
    }
    return neu;
}
