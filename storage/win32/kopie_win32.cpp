// The copy a save in place keeps, on Windows: made under a hidden temporary name,
// named "<name>.sicherung-<random part>" only once it is complete and flushed, and
// hidden throughout; renamed to a hidden temporary name again before it is removed
// (the moment the save is done). Renames go through the open handle (FileRenameInfo),
// so that the save holds the copy open, without sharing, from its first byte to its
// removal: nobody else opens it meanwhile.
//
// The copy's mark is its random part: the first half the save's own draw, the second
// a hash of that draw and of the identity of the file it copies (the volume's serial
// number and the file's index). A file named so by hand, the copy of another file
// whose name was cut to the same stem, or a copy made before the file was replaced
// (ReplaceFileW puts a file of another index in its place) does not fit the file, and
// is never put back, never removed. The mark is in the name because the name is all
// that every file system and wine keep: neither FAT nor wine has alternate data
// streams, and the customer file's own bytes are not to be changed for it.
//
// And a copy is trusted only where its owner could have made it: the user, the file's
// owner, an administrator, or a user whom the file's ACL lets write it.
#include <windows.h>

#include <aclapi.h>
#include <authz.h>

#include <vector>

#include "storage/dateinamen.h"
#include "storage/einouterror.h"
#include "storage/plattform.h"
#include "storage/win32/fehler_win32.h"
#include "storage/win32/pfad_win32.h"
#include "storage/win32/systemaufrufe_win32.h"
#include "storage/win32/win32.h"

namespace plattform {

namespace {

// The second half of a copy's random part, from its first and the file's identity
// (FNV-1a: a mark against mix-ups, not a secret; the owner check keeps out copies
// that others plant).
std::uint32_t marke(std::uint32_t zug, const BY_HANDLE_FILE_INFORMATION &datei) {
    std::uint64_t h = 14695981039346656037ull;
    for (const std::uint32_t teil :
         {zug, static_cast<std::uint32_t>(datei.dwVolumeSerialNumber), static_cast<std::uint32_t>(datei.nFileIndexHigh),
          static_cast<std::uint32_t>(datei.nFileIndexLow)})
        for (int i = 0; i < 4; ++i) h = (h ^ ((teil >> (8 * i)) & 0xff)) * 1099511628211ull;
    return static_cast<std::uint32_t>(h ^ (h >> 32));
}

std::uint64_t gezeichnet(std::uint32_t zug, const BY_HANDLE_FILE_INFORMATION &datei) {
    return (std::uint64_t{zug} << 32) | marke(zug, datei);
}

// The number a random part was written from (dateinamen::zufallsteil writes the
// lowest digit first; the header has no way back, as POSIX needs none).
std::uint64_t zahl_von(std::wstring_view teil) {
    std::uint64_t zahl = 0;
    for (std::size_t i = teil.size(); i-- > 0;)
        zahl = (zahl << 4) | static_cast<std::uint64_t>(teil[i] <= L'9' ? teil[i] - L'0' : teil[i] - L'a' + 10);
    return zahl;
}

bool passt(std::wstring_view teil, const BY_HANDLE_FILE_INFORMATION &datei) {
    const std::uint64_t zahl = zahl_von(teil);
    return zahl == gezeichnet(static_cast<std::uint32_t>(zahl >> 32), datei);
}

BY_HANDLE_FILE_INFORMATION identitaet(HANDLE griff) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!win::GetFileInformationByHandle(griff, &info)) throw letzter_fehler();
    return info;
}

// The owner of a file; null where its file system keeps none (FAT), where every
// user may write every file. The descriptor it lies in is freed with the object.
struct Sicherheit {
    PSID besitzer = nullptr;
    PSECURITY_DESCRIPTOR sd = nullptr;
    Sicherheit(HANDLE griff, SECURITY_INFORMATION was) {
        const DWORD fehler = win::GetSecurityInfo(griff, was, &besitzer, &sd);
        if (fehler != ERROR_SUCCESS) throw win32_fehler(fehler);
    }
    Sicherheit(const Sicherheit &) = delete;
    Sicherheit &operator=(const Sicherheit &) = delete;
    ~Sicherheit() {
        if (sd) ::LocalFree(sd);
    }
};

bool ist_der_nutzer(PSID sid) {
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
    std::vector<unsigned char> puffer(256);
    DWORD n = 0;
    bool gleich = false;
    if (::GetTokenInformation(token, TokenUser, puffer.data(), static_cast<DWORD>(puffer.size()), &n) ||
        (::GetLastError() == ERROR_INSUFFICIENT_BUFFER && (puffer.resize(n), true) &&
         ::GetTokenInformation(token, TokenUser, puffer.data(), static_cast<DWORD>(puffer.size()), &n)))
        gleich = ::EqualSid(reinterpret_cast<TOKEN_USER *>(puffer.data())->User.Sid, sid) != FALSE;
    ::CloseHandle(token);
    return gleich;
}

// Whether the file's ACL lets `sid` write it, as Windows would judge it for that user
// (Authz: groups, deny entries, inheritance). Where that cannot be asked (wine has no
// Authz), the answer is no: a copy of that owner is then not trusted.
bool darf_schreiben(PSID sid, PSECURITY_DESCRIPTOR sd) {
    AUTHZ_RESOURCE_MANAGER_HANDLE verwalter = nullptr;
    if (!::AuthzInitializeResourceManager(AUTHZ_RM_FLAG_NO_AUDIT, nullptr, nullptr, nullptr, nullptr, &verwalter))
        return false;
    bool darf = false;
    AUTHZ_CLIENT_CONTEXT_HANDLE nutzer = nullptr;
    if (::AuthzInitializeContextFromSid(0, sid, verwalter, nullptr, LUID{}, nullptr, &nutzer)) {
        AUTHZ_ACCESS_REQUEST frage{};
        frage.DesiredAccess = FILE_WRITE_DATA;
        ACCESS_MASK gewaehrt = 0;
        DWORD fehler = ERROR_ACCESS_DENIED;
        AUTHZ_ACCESS_REPLY antwort{};
        antwort.ResultListLength = 1;
        antwort.GrantedAccessMask = &gewaehrt;
        antwort.Error = &fehler;
        darf = ::AuthzAccessCheck(0, nutzer, &frage, nullptr, sd, nullptr, 0, &antwort, nullptr) &&
               fehler == ERROR_SUCCESS && (gewaehrt & FILE_WRITE_DATA) != 0;
        ::AuthzFreeContext(nutzer);
    }
    ::AuthzFreeResourceManager(verwalter);
    return darf;
}

// Whether the owner of `kopie` could have made it: the user, the owner of `ziel`, an
// administrator, or one whom the ACL of `ziel` lets write it.
bool besitzer_vertraut(HANDLE kopie, HANDLE ziel) {
    const Sicherheit k(kopie, OWNER_SECURITY_INFORMATION);
    if (!k.besitzer || ist_der_nutzer(k.besitzer) || ::IsWellKnownSid(k.besitzer, WinBuiltinAdministratorsSid) ||
        ::IsWellKnownSid(k.besitzer, WinLocalSystemSid))
        return true;
    const Sicherheit z(ziel, OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION);
    return (z.besitzer && ::EqualSid(k.besitzer, z.besitzer)) || darf_schreiben(k.besitzer, z.sd);
}

// The target's name as its folder spells it: Windows takes "KUNDEN.DAT" for
// "kunden.dat", and a copy's name must begin with the same letters whichever the user
// typed.
std::wstring name_im_ordner(const std::wstring &voll) {
    WIN32_FIND_DATAW eintrag{};
    const HANDLE suche = win::FindFirstFileW(voll.c_str(), &eintrag);
    if (suche == INVALID_HANDLE_VALUE) throw letzter_fehler();
    ::FindClose(suche);
    return eintrag.cFileName;
}

// A file beside the target named as its copy, opened, whose owner could have made it;
// `passt`: it carries the mark of this file.
struct Kandidat {
    std::wstring name;
    Datei datei;
    bool passt = false;
};

std::vector<Kandidat> kandidaten(const Ziel &z, const Datei &ziel) {
    const std::wstring voll = breit(z.name);
    const std::wstring ordner = ordner_von(voll);
    const std::wstring name = name_im_ordner(voll);
    const BY_HANDLE_FILE_INFORMATION zinfo = identitaet(h(ziel));
    WIN32_FIND_DATAW eintrag{};
    const HANDLE suche =
        win::FindFirstFileW((ordner + L"\\" + dateinamen::kopie_stamm<wchar_t>(name) + L"*").c_str(), &eintrag);
    if (suche == INVALID_HANDLE_VALUE) {
        const DWORD fehler = ::GetLastError();
        if (fehler == ERROR_FILE_NOT_FOUND || fehler == ERROR_PATH_NOT_FOUND || fehler == ERROR_ACCESS_DENIED)
            return {};
        throw win32_fehler(fehler);
    }
    std::vector<std::wstring> namen;
    do {
        const std::wstring_view kandidat = eintrag.cFileName;
        if ((eintrag.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
            !dateinamen::zufallsteil_der_kopie<wchar_t>(name, kandidat).empty())
            namen.emplace_back(kandidat);
    } while (::FindNextFileW(suche, &eintrag));
    ::FindClose(suche);
    std::vector<Kandidat> gefunden;
    for (std::wstring &n : namen) {
        Datei d = als_datei(win::CreateFileW((ordner + L"\\" + n).c_str(),
                                             GENERIC_READ | GENERIC_WRITE | DELETE | READ_CONTROL, 0, OPEN_EXISTING,
                                             FILE_ATTRIBUTE_NORMAL));
        if (!d.offen()) {
            const DWORD fehler = ::GetLastError();
            // Gone meanwhile, someone else's, or held by a save that is running.
            if (fehler == ERROR_FILE_NOT_FOUND || fehler == ERROR_ACCESS_DENIED || fehler == ERROR_SHARING_VIOLATION)
                continue;
            throw win32_fehler(fehler);
        }
        // The program's copy lies on the target's volume and is a file of one name.
        const BY_HANDLE_FILE_INFORMATION info = identitaet(h(d));
        if (info.dwVolumeSerialNumber != zinfo.dwVolumeSerialNumber || info.nNumberOfLinks != 1 ||
            win::GetFileType(h(d)) != FILE_TYPE_DISK || !besitzer_vertraut(h(d), h(ziel)))
            continue;
        const bool mit_marke = passt(dateinamen::zufallsteil_der_kopie<wchar_t>(name, n), zinfo);
        gefunden.push_back({std::move(n), std::move(d), mit_marke});
    }
    return gefunden;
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
    for (Kandidat &k : kandidaten(z, ziel)) {
        if (!k.passt) continue;
        Anlage a;
        a.datei = std::move(k.datei);
        a.name = utf8(k.name);
        a.behalten = true;
        return a;
    }
    return std::nullopt;
}

std::optional<std::string> veraltete_kopie(const Ziel &z, const Datei &ziel) {
    // Where the name was cut to make room for the ending, a copy that does not fit may
    // be another file's of the same stem: nothing to tell of this one.
    const std::wstring name = name_von(breit(z.name));
    if (name.size() + dateinamen::kopie_endung.size() + dateinamen::zufall_laenge > dateinamen::name_hoechstens)
        return std::nullopt;
    for (const Kandidat &k : kandidaten(z, ziel))
        if (!k.passt) return utf8(k.name);
    return std::nullopt;
}

// Under a hidden temporary name until it is complete; it gets the folder's inherited
// ACL, as the target once did.
Anlage kopie_anlegen(const Ziel &z, const Datei &) {
    const std::wstring ordner = ordner_von(breit(z.name));
    for (int versuch = 0;; ++versuch) {
        const std::wstring name = zufallsname(dateinamen::temp_hinten);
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
// folder's names; NTFS logs the rename in its journal. The mark is of the file the
// name names now, which the save holds locked.
void kopie_benennen(const Ziel &z, Anlage &k) {
    syncen(k.datei);
    const std::wstring voll = breit(z.name);
    const std::wstring ordner = ordner_von(voll);
    const Datei ziel = als_datei(win::CreateFileW(
        voll.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL));
    if (!ziel.offen()) throw letzter_fehler();
    const BY_HANDLE_FILE_INFORMATION zinfo = identitaet(h(ziel));
    for (int versuch = 0;; ++versuch) {
        const std::wstring name = dateinamen::kopiename<wchar_t>(
            name_im_ordner(voll), gezeichnet(static_cast<std::uint32_t>(zufall() >> 32), zinfo));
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
    const std::wstring verborgen = zufallsname(dateinamen::temp_hinten);
    if (!umbenennen(k.datei, ordner_von(breit(z.name)), verborgen)) throw letzter_fehler();
    // The save is done now: what follows cannot fail it. A copy that does not go stays
    // under its hidden name, which the next save removes.
    k.behalten = false;
    loeschen_beim_schliessen(k.datei);
    k.datei = Datei();
    k.name.clear();
}

}  // namespace plattform
