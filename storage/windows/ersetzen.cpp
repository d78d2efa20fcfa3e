// Saving by replacement on Windows (a hidden temporary file beside the target put in
// its place with ReplaceFileW, or moved to a new target's name), and the removal of
// what killed saves left. What the replacement keeps and when a save writes in
// place instead: docs/kundendatei.md.
#include <windows.h>

#include <vector>

#include "storage/dateinamen.h"
#include "storage/einouterror.h"
#include "storage/plattform.h"
#include "storage/windows/anlage.h"
#include "storage/windows/fehler.h"
#include "storage/windows/intern.h"
#include "storage/windows/pfad.h"
#include "storage/windows/systemaufrufe.h"

namespace plattform {

namespace {

// The new content, complete and flushed, in a new file of the target's folder, closed
// (ReplaceFileW and MoveFileExW take it by its name). Removed unless taken over.
struct NeueDatei {
    std::wstring name;
    NeueDatei(const NeueDatei &) = delete;
    NeueDatei &operator=(const NeueDatei &) = delete;
    NeueDatei(const std::wstring &ziel, std::span<const char> inhalt) {
        const std::wstring ordner = ordner_von(ziel);
        for (int versuch = 0;; ++versuch) {
            std::wstring kandidat = ordner + L"\\" + zufallsname(dateinamen::temp_hinten);
            Datei d = neu_erzeugen(kandidat, GENERIC_WRITE);
            if (!d.offen()) {
                const DWORD fehler = ::GetLastError();
                if ((fehler == ERROR_FILE_EXISTS || fehler == ERROR_ALREADY_EXISTS) && versuch < 100) continue;
                throw win32_fehler(fehler);
            }
            try {
                schreiben(d, inhalt);
                syncen(d);
                d.schliessen();
            } catch (...) {
                d = Datei();  // closed before it can be removed
                win::DeleteFileW(kandidat.c_str());
                throw;
            }
            name = std::move(kandidat);
            return;
        }
    }
    ~NeueDatei() {
        if (!name.empty()) win::DeleteFileW(name.c_str());
    }
};

bool vorhanden(const std::wstring &name) { return win::GetFileAttributesW(name.c_str()) != INVALID_FILE_ATTRIBUTES; }

// The error codes with which replacing is refused but both files keep their names:
// then the save writes in place. Every other failure is a failure of the save.
bool ersetzen_verweigert(DWORD fehler) {
    switch (fehler) {
        case ERROR_UNABLE_TO_REMOVE_REPLACED:   // held open without delete sharing
        case ERROR_UNABLE_TO_MOVE_REPLACEMENT:  // with a backup name, both keep theirs
        case ERROR_SHARING_VIOLATION:
        case ERROR_ACCESS_DENIED:  // the folder lets the file be written, not deleted
        case ERROR_NOT_SUPPORTED:
        case ERROR_INVALID_PARAMETER:
        case ERROR_INVALID_FUNCTION: return true;
        default: return false;
    }
}

// The attributes a file keeps through a save (read-only is never among them: such a
// file is not written).
constexpr DWORD bleibende_attribute =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

Weg ersetzen_durch(const std::wstring &ziel, NeueDatei &neu) {
    const DWORD attribute = win::GetFileAttributesW(ziel.c_str());
    const std::wstring alt = ordner_von(ziel) + L"\\" + zufallsname(dateinamen::alt_hinten);
    if (win::ReplaceFileW(ziel.c_str(), neu.name.c_str(), alt.c_str(), 0)) {
        neu.name.clear();  // it is the target now
        // Windows carries the attributes over itself; wine's ReplaceFileW does not.
        const DWORD jetzt = win::GetFileAttributesW(ziel.c_str());
        if (attribute != INVALID_FILE_ATTRIBUTES && jetzt != INVALID_FILE_ATTRIBUTES &&
            (jetzt & bleibende_attribute) != (attribute & bleibende_attribute))
            win::SetFileAttributesW(ziel.c_str(), (jetzt & ~bleibende_attribute) | (attribute & bleibende_attribute));
        // The old file under its hidden name; should it not go now (a handle on it is
        // still open), it is hidden and the next save's reste_entfernen takes it.
        if (!win::DeleteFileW(alt.c_str())) {
            const DWORD alt_attribute = win::GetFileAttributesW(alt.c_str());
            if (alt_attribute != INVALID_FILE_ATTRIBUTES)
                win::SetFileAttributesW(alt.c_str(), alt_attribute | FILE_ATTRIBUTE_HIDDEN);
        }
        return Weg::fertig;
    }
    const DWORD fehler = ::GetLastError();
    // Where ReplaceFileW has moved the old file away but not the new one into its place
    // (ERROR_UNABLE_TO_MOVE_REPLACEMENT_2, or anything unforeseen), the old one goes back.
    if (!vorhanden(ziel) && vorhanden(alt)) {
        if (!win::MoveFileExW(alt.c_str(), ziel.c_str(), MOVEFILE_WRITE_THROUGH)) throw letzter_fehler();
        return Weg::an_ort_und_stelle;
    }
    if (ersetzen_verweigert(fehler)) return Weg::an_ort_und_stelle;
    throw win32_fehler(fehler);
}

}  // namespace

void neu_anlegen(const Ziel &z, std::span<const char> inhalt) {
    const std::wstring ziel = breit(z.ort->name);
    NeueDatei neu(ziel, inhalt);
    // Shown before it gets the user's name: a kill in between leaves a leftover in
    // view, never a customer file out of sight.
    const DWORD attribute = win::GetFileAttributesW(neu.name.c_str());
    if (attribute == INVALID_FILE_ATTRIBUTES) throw letzter_fehler();
    // A drive that keeps no attributes (wine on a FAT or FUSE mount) refuses the change;
    // whether the file ended hidden all the same is looked at once it has its name.
    const bool gezeigt =
        win::SetFileAttributesW(neu.name.c_str(), (attribute & ~FILE_ATTRIBUTE_HIDDEN) | FILE_ATTRIBUTE_ARCHIVE);
    const DWORD zeigen_fehler = gezeigt ? 0 : ::GetLastError();
    if (win::MoveFileExW(neu.name.c_str(), ziel.c_str(), MOVEFILE_WRITE_THROUGH)) {
        neu.name.clear();
        const DWORD jetzt = gezeigt ? 0 : win::GetFileAttributesW(ziel.c_str());
        if (!gezeigt && jetzt != INVALID_FILE_ATTRIBUTES && (jetzt & FILE_ATTRIBUTE_HIDDEN) != 0 &&
            !win::SetFileAttributesW(ziel.c_str(), jetzt & ~FILE_ATTRIBUTE_HIDDEN))
            throw win32_fehler(zeigen_fehler);
        return;
    }
    const DWORD fehler = ::GetLastError();
    // Created by someone else meanwhile: replaced as any other; where it cannot be, the
    // other one's file stays and the save says so.
    if ((fehler == ERROR_ALREADY_EXISTS || fehler == ERROR_FILE_EXISTS) && ersetzen_durch(ziel, neu) == Weg::fertig)
        return;
    throw win32_fehler(fehler);
}

Weg ersetzen(const Ziel &z, const Datei &, std::span<const char> inhalt) {
    const std::wstring ziel = breit(z.ort->name);
    NeueDatei neu(ziel, inhalt);
    return ersetzen_durch(ziel, neu);
}

// Files of killed saves: temporary names ending ".tmp" or ".alt". One that a running
// save holds open (without sharing) cannot be removed and stays, as does one the user
// may not remove.
void reste_entfernen(const Ziel &z) {
    const std::wstring ordner = ordner_von(breit(z.ort->name));
    WIN32_FIND_DATAW eintrag{};
    const HANDLE suche = win::FindFirstFileW((ordner + L"\\.kunden-*").c_str(), &eintrag);
    if (suche == INVALID_HANDLE_VALUE) return;
    do {
        const std::wstring_view name = eintrag.cFileName;
        if (ist_eigener_rest(name) && (eintrag.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
            win::DeleteFileW((ordner + L"\\" + std::wstring(name)).c_str());
    } while (::FindNextFileW(suche, &eintrag));
    ::FindClose(suche);
}

bool ist_eigener_rest(std::wstring_view name) {
    for (const std::string_view hinten : {dateinamen::temp_hinten, dateinamen::alt_hinten}) {
        if (dateinamen::ist_tempname(name, hinten)) return true;
        // A share need not keep another machine's file from being removed while open.
        if (const auto herkunft = dateinamen::herkunft_von(name, hinten))
            return dateinamen::ist_verlassen(*herkunft, dieser_rechner(), laeuft_noch);
    }
    return false;
}

}  // namespace plattform
