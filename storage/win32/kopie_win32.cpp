// The copy a save in place keeps, on Windows: made under a hidden temporary name,
// named "<name>.sicherung" only once it is complete and flushed, renamed to a hidden
// name again before it is removed (the moment the save is done). Renames go through
// the open handle (FileRenameInfo), so that the save holds the copy open, without
// sharing, from its first byte to its removal: nobody else opens it meanwhile.
#include <windows.h>

#include <vector>

#include "storage/einouterror.h"
#include "storage/plattform.h"
#include "storage/win32/fehler_win32.h"
#include "storage/win32/pfad_win32.h"
#include "storage/win32/systemaufrufe_win32.h"
#include "storage/win32/win32.h"

namespace plattform {

namespace {

constexpr const wchar_t *endung = L".sicherung";
// A part of a path holds at most 255 characters.
constexpr std::size_t name_hoechstens = 255;

std::wstring kopiename(const std::wstring &ziel, const std::wstring &zusatz = {}) {
    const std::wstring ende = endung + zusatz;
    return name_von(ziel).substr(0, name_hoechstens - ende.size()) + ende;
}

// Renames the open file to `name` in the folder `ordner`; false with the error code
// set where that name is taken.
bool umbenennen(const Datei &d, const std::wstring &ordner, const std::wstring &name) {
    // The system call takes the native form of a full name: "\??\C:\..." for "\\?\C:\...".
    const std::wstring voll = L"\\??\\" + (ordner + L"\\" + name).substr(4);
    std::vector<unsigned char> puffer(sizeof(FILE_RENAME_INFO) + voll.size() * sizeof(wchar_t));
    auto *angaben = reinterpret_cast<FILE_RENAME_INFO *>(puffer.data());
    angaben->ReplaceIfExists = FALSE;
    angaben->RootDirectory = nullptr;
    angaben->FileNameLength = static_cast<DWORD>(voll.size() * sizeof(wchar_t));
    voll.copy(angaben->FileName, voll.size());
    return win::SetFileInformationByHandle(h(d), FileRenameInfo, angaben, static_cast<DWORD>(puffer.size()));
}

void loeschen_beim_schliessen(const Datei &d) {
    FILE_DISPOSITION_INFO weg{};
    weg.DeleteFile = TRUE;
    win::SetFileInformationByHandle(h(d), FileDispositionInfo, &weg, sizeof weg);
}

}  // namespace

void Anlage::aufgeben() noexcept {
    if (datei.offen() && !behalten) loeschen_beim_schliessen(datei);
}

std::optional<Anlage> kopie_finden(const Ziel &z, const Datei &ziel) {
    const std::wstring voll = breit(z.name);
    const std::wstring ordner = ordner_von(voll);
    BY_HANDLE_FILE_INFORMATION zinfo{};
    if (!win::GetFileInformationByHandle(h(ziel), &zinfo)) throw letzter_fehler();
    WIN32_FIND_DATAW eintrag{};
    const HANDLE suche = win::FindFirstFileW((ordner + L"\\" + kopiename(voll) + L"*").c_str(), &eintrag);
    if (suche == INVALID_HANDLE_VALUE) {
        const DWORD fehler = ::GetLastError();
        if (fehler == ERROR_FILE_NOT_FOUND || fehler == ERROR_PATH_NOT_FOUND || fehler == ERROR_ACCESS_DENIED)
            return std::nullopt;
        throw win32_fehler(fehler);
    }
    std::vector<std::wstring> kandidaten;
    do {
        const std::wstring name = eintrag.cFileName;
        const std::wstring plain = kopiename(voll);
        const bool mit_zusatz =
            name.size() == plain.size() + 17 && name.compare(0, plain.size(), plain) == 0 && name[plain.size()] == L'-';
        if ((name == plain || mit_zusatz) && (eintrag.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
            kandidaten.push_back(name);
    } while (::FindNextFileW(suche, &eintrag));
    ::FindClose(suche);
    for (const std::wstring &name : kandidaten) {
        Datei d = als_datei(win::CreateFileW((ordner + L"\\" + name).c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0,
                                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL));
        if (!d.offen()) {
            const DWORD fehler = ::GetLastError();
            // Gone meanwhile, someone else's, or held by a save that is running.
            if (fehler == ERROR_FILE_NOT_FOUND || fehler == ERROR_ACCESS_DENIED || fehler == ERROR_SHARING_VIOLATION)
                continue;
            throw win32_fehler(fehler);
        }
        BY_HANDLE_FILE_INFORMATION info{};
        // The program's copy lies on the target's volume and is a file of one name.
        if (!win::GetFileInformationByHandle(h(d), &info)) throw letzter_fehler();
        if (info.dwVolumeSerialNumber != zinfo.dwVolumeSerialNumber || info.nNumberOfLinks != 1 ||
            win::GetFileType(h(d)) != FILE_TYPE_DISK)
            continue;
        Anlage k;
        k.datei = std::move(d);
        k.name = utf8(name);
        k.behalten = true;
        return k;
    }
    return std::nullopt;
}

// Under a hidden temporary name until it is complete; it gets the folder's inherited
// ACL, as the target once did.
Anlage kopie_anlegen(const Ziel &z, const Datei &) {
    const std::wstring ordner = ordner_von(breit(z.name));
    for (int versuch = 0;; ++versuch) {
        const std::wstring name = zufallsname(L".tmp");
        Datei d = neu_erzeugen(ordner + L"\\" + name, GENERIC_READ | GENERIC_WRITE | DELETE);
        if (d.offen()) {
            Anlage k;
            k.datei = std::move(d);
            k.name = utf8(name);
            return k;
        }
        const DWORD fehler = ::GetLastError();
        if ((fehler == ERROR_FILE_EXISTS || fehler == ERROR_ALREADY_EXISTS) && versuch < 100) continue;
        throw win32_fehler(fehler);
    }
}

// Flushed before it is named: a copy that is there is whole. Windows has no sync of a
// folder's names; NTFS logs the rename in its journal.
void kopie_benennen(const Ziel &z, Anlage &k) {
    syncen(k.datei);
    const std::wstring voll = breit(z.name);
    const std::wstring ordner = ordner_von(voll);
    for (int versuch = 0;; ++versuch) {
        // The plain name first; one with a random part where that is taken.
        const std::wstring name = versuch == 0 ? kopiename(voll) : kopiename(voll, L"-" + zufallsname(L"").substr(8));
        if (umbenennen(k.datei, ordner, name)) {
            k.name = utf8(name);
            k.behalten = true;
            return;
        }
        const DWORD fehler = ::GetLastError();
        if ((fehler == ERROR_FILE_EXISTS || fehler == ERROR_ALREADY_EXISTS) && versuch < 100) continue;
        throw win32_fehler(fehler);
    }
}

void kopie_entfernen(const Ziel &z, Anlage &k) {
    // The hidden name first: from here no load takes it for a copy, and the save is done.
    const std::wstring verborgen = zufallsname(L".tmp");
    if (!umbenennen(k.datei, ordner_von(breit(z.name)), verborgen)) throw letzter_fehler();
    // The save is done now: what follows cannot fail it. A copy that does not go stays
    // under its hidden name, which the next save removes.
    k.behalten = false;
    loeschen_beim_schliessen(k.datei);
    k.datei = Datei();
    k.name.clear();
}

}  // namespace plattform
