/*
 * Checks what a handle stands for and moves whole buffers through it in blocks, from the handle's
 * current position onward, with failed calls thrown as EInOutError.
 */
#include "storage/win32/griff_win32.h"

#include "storage/einouterror.h"
#include "storage/win32/fehler_win32.h"

void nur_datentraeger(HANDLE h) {
    ::SetLastError(NO_ERROR);
    // FILE_TYPE_UNKNOWN can be a valid answer too; only the error code, cleared beforehand, tells
    // a failed call from it.
    const DWORD art = win::GetFileType(h);
    if (art == FILE_TYPE_UNKNOWN && ::GetLastError() != NO_ERROR) throw win32_fehler(::GetLastError());
    if (art != FILE_TYPE_DISK) throw EInOutError(zugriff_verweigert);
}

void alles_schreiben(HANDLE h, const char *daten, std::size_t groesse) {
    while (groesse > 0) {
        DWORD n = 0;
        // Limited before the cast, so a size beyond a DWORD is not cut: 2.5 GiB asks for 1, 1 and
        // 0.5 GiB.
        const auto anzahl = static_cast<DWORD>(groesse < win32_block ? groesse : win32_block);
        if (!win::WriteFile(h, daten, anzahl, &n)) throw win32_fehler(::GetLastError());
        if (n == 0) throw EInOutError(zu_wenig_speicherplatz);
        daten += n;
        groesse -= n;
    }
}

std::size_t alles_lesen(HANDLE h, char *ziel, std::size_t groesse) {
    std::size_t gelesen = 0;
    while (gelesen < groesse) {
        const std::size_t rest = groesse - gelesen;
        DWORD n = 0;
        if (!win::ReadFile(h, ziel + gelesen, static_cast<DWORD>(rest < win32_block ? rest : win32_block), &n))
            throw win32_fehler(::GetLastError());
        // A successful read of nothing is the file's end; the caller sees it as a count below
        // `groesse`.
        if (n == 0) break;
        gelesen += n;
    }
    return gelesen;
}
