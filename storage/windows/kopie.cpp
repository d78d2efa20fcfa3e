// The copy a save in place keeps, on Windows: made under a hidden temporary name,
// named (storage/dateinamen.h) only once it is complete, marked and flushed, and
// hidden throughout; renamed to a hidden temporary name again before it is removed
// (the moment the save is done). Renames go through the open handle (FileRenameInfo),
// so that the save holds the copy open, without sharing, from its first byte to its
// removal: nobody else opens it meanwhile.
//
// The copy's mark (storage/kopiemarke.h) follows the old content in the copy, as on
// POSIX: the file's name as its folder spells it and its identity, the volume's serial
// number and the file's index. NTFS's index carries a sequence number, so no later
// file gets it again; the creation time adds nothing (ReplaceFileW carries it over to
// the new file), and is left out. A file without the mark (the user's own backup, one
// made by hand), the copy of another file whose name was cut to the same stem, and
// one made before the file was replaced (ReplaceFileW puts a file of another index in
// its place) are never put back, never removed.
//
// And a copy is trusted only where its owner could have made it: the user, the file's
// owner, an administrator, or a user whom the file's ACL lets write it. One of this very
// file that is not trusted stops the load or save with a message that says so.
#include <windows.h>

#include <aclapi.h>
#include <authz.h>

#include <vector>

#include "storage/dateinamen.h"
#include "storage/einouterror.h"
#include "storage/kopiemarke.h"
#include "storage/plattform.h"
#include "storage/windows/anlage.h"
#include "storage/windows/fehler.h"
#include "storage/windows/intern.h"
#include "storage/windows/pfad.h"
#include "storage/windows/systemaufrufe.h"
#include "storage/zuruecknehmen.h"

namespace plattform {

namespace {

BY_HANDLE_FILE_INFORMATION angaben(HANDLE griff) {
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

// Renames the open file to `name` in the folder `ordner`; false with the error code
// set where that name is taken.
bool umbenennen(const Datei &d, const std::wstring &ordner, const std::wstring &name) {
    // The system call takes the native form of a full name: "\??\C:\..." for "\\?\C:\...".
    const std::wstring voll = L"\\??\\" + (ordner + L"\\" + name).substr(4);
    std::vector<unsigned char> puffer(sizeof(FILE_RENAME_INFO) + voll.size() * sizeof(wchar_t));
    auto *umbenennung = reinterpret_cast<FILE_RENAME_INFO *>(puffer.data());
    umbenennung->ReplaceIfExists = FALSE;
    umbenennung->RootDirectory = nullptr;
    umbenennung->FileNameLength = static_cast<DWORD>(voll.size() * sizeof(wchar_t));
    voll.copy(umbenennung->FileName, voll.size());
    return win::SetFileInformationByHandle(h(d), FileRenameInfo, umbenennung, static_cast<DWORD>(puffer.size()));
}

// The mark the copy of the file `ziel` (named `voll`) carries.
Kopiemarke identitaet(const std::wstring &voll, HANDLE ziel) {
    const BY_HANDLE_FILE_INFORMATION info = angaben(ziel);
    Kopiemarke m;
    m.name = utf8(name_im_ordner(voll));
    m.geraet = info.dwVolumeSerialNumber;
    m.nummer = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
    return m;
}

// Reads `anzahl` bytes from `ab` on.
std::string lesen_ab(const Datei &d, std::uint64_t ab, std::size_t anzahl) {
    std::string bytes(anzahl, '\0');
    if (!win::SetFilePointerEx(h(d), static_cast<LONGLONG>(ab))) throw letzter_fehler();
    if (lesen(d, bytes.data(), anzahl) != anzahl) return {};
    return bytes;
}

// The mark at the end of a file, or nullopt where it carries none; the file is left
// at its start.
std::optional<Kopiemarke> marke_lesen(const Datei &d) {
    const std::uint64_t laenge = groesse(d);
    std::optional<Kopiemarke> marke;
    if (laenge >= markenblock_groesse) {
        if (auto block = markenblock_lesen(lesen_ab(d, laenge - markenblock_groesse, markenblock_groesse), laenge)) {
            block->marke.name = lesen_ab(d, block->marke.laenge, block->namenslaenge);
            if (block->marke.name.size() == block->namenslaenge) marke = std::move(block->marke);
        }
    }
    an_den_anfang(d);
    return marke;
}

}  // namespace

// The name of the file's identity first, then, where the folder can be listed, the
// names a copy got where that one was taken, and those of copies made before the file
// was replaced.
std::optional<Anlage> kopie_finden(const Ziel &z, const Datei &ziel) {
    const std::wstring voll = breit(z.ort->name);
    const std::wstring ordner = ordner_von(voll);
    const Kopiemarke soll = identitaet(voll, h(ziel));
    const std::wstring name = breit(soll.name);
    std::vector<std::wstring> namen{dateinamen::kopiename<wchar_t>(name, kennung(soll))};
    WIN32_FIND_DATAW eintrag{};
    const HANDLE suche =
        win::FindFirstFileW((ordner + L"\\" + dateinamen::kopie_stamm<wchar_t>(name) + L"*").c_str(), &eintrag);
    if (suche != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring_view kandidat = eintrag.cFileName;
            if ((eintrag.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 && kandidat != namen.front() &&
                !dateinamen::zufallsteil_der_kopie<wchar_t>(name, kandidat).empty())
                namen.emplace_back(kandidat);
        } while (::FindNextFileW(suche, &eintrag));
        ::FindClose(suche);
    } else if (const DWORD fehler = ::GetLastError();
               fehler != ERROR_FILE_NOT_FOUND && fehler != ERROR_PATH_NOT_FOUND && fehler != ERROR_ACCESS_DENIED) {
        throw win32_fehler(fehler);
    }
    std::optional<Anlage> veraltet;
    for (const std::wstring &n : namen) {
        Datei d = als_datei(win::CreateFileW((ordner + L"\\" + n).c_str(),
                                             GENERIC_READ | GENERIC_WRITE | DELETE | READ_CONTROL, 0, OPEN_EXISTING,
                                             FILE_ATTRIBUTE_NORMAL));
        if (!d.offen()) {
            const DWORD fehler = ::GetLastError();
            // Not there, someone else's, or held by a save that is running.
            if (fehler == ERROR_FILE_NOT_FOUND || fehler == ERROR_ACCESS_DENIED || fehler == ERROR_SHARING_VIOLATION)
                continue;
            throw win32_fehler(fehler);
        }
        // The program's copy lies on the target's volume, is a file of one name, and
        // was made by one who could have written the file.
        const BY_HANDLE_FILE_INFORMATION info = angaben(h(d));
        if (info.dwVolumeSerialNumber != soll.geraet || info.nNumberOfLinks != 1 ||
            win::GetFileType(h(d)) != FILE_TYPE_DISK)
            continue;
        const bool bestaetigt = besitzer_vertraut(h(d), h(ziel));
        auto marke = marke_lesen(d);
        if (!marke || marke->name != soll.name) continue;  // no copy, or another file's of a name cut alike
        if (!bestaetigt) {
            // Not put back, as anyone who may read the file could have made it; but a
            // copy of this very file means the file may be torn, and that is said.
            if (!marke->gleiche_datei(soll)) continue;
            Anlage fremd;
            fremd.datei = std::move(d);
            fremd.name = utf8(n);
            fremd.verbleib->behalten = true;
            fremd.marke = std::move(marke);
            throw EInOutError::kopie_unbrauchbar(texte::kopie_nicht_bestaetigt(lage_der_kopie(z, ziel, fremd)));
        }
        Anlage k;
        k.datei = std::move(d);
        k.name = utf8(n);
        k.verbleib->behalten = true;
        k.veraltet = !marke->gleiche_datei(soll);
        k.marke = std::move(marke);
        if (!k.veraltet) return k;
        if (!veraltet) veraltet = std::move(k);
    }
    return veraltet;
}

// Under a hidden temporary name until it is complete; it gets the folder's inherited
// ACL, as the target once did.
Anlage kopie_anlegen(const Ziel &z, const Datei &vorlage) {
    const std::wstring ordner = ordner_von(breit(z.ort->name));
    const Kopiemarke marke = identitaet(breit(z.ort->name), h(vorlage));
    for (int versuch = 0;; ++versuch) {
        const std::wstring name = zufallsname(dateinamen::temp_hinten);
        Datei d = neu_erzeugen(ordner + L"\\" + name, GENERIC_READ | GENERIC_WRITE | DELETE);
        if (d.offen()) {
            Anlage k;
            k.datei = std::move(d);
            k.name = utf8(name);
            k.marke = marke;
            return k;
        }
        const DWORD fehler = ::GetLastError();
        if ((fehler == ERROR_FILE_EXISTS || fehler == ERROR_ALREADY_EXISTS) && versuch < 100) continue;
        throw win32_fehler(fehler);
    }
}

// Marked and flushed before it is named: a copy that is there is whole. Windows has no
// sync of a folder's names; NTFS logs the rename in its journal.
void kopie_benennen(const Ziel &z, const Datei &, Anlage &k) {
    k.marke->laenge = groesse(k.datei);
    if (!win::SetFilePointerEx(h(k.datei), static_cast<LONGLONG>(k.marke->laenge))) throw letzter_fehler();
    schreiben(k.datei, marke_bytes(*k.marke));
    syncen(k.datei);
    const std::wstring ordner = ordner_von(breit(z.ort->name));
    const std::wstring name = breit(k.marke->name);
    for (int versuch = 0;; ++versuch) {
        // The name of the file's identity first; a random one where that is taken.
        const std::wstring neu = dateinamen::kopiename<wchar_t>(name, versuch == 0 ? kennung(*k.marke) : zufall());
        if (umbenennen(k.datei, ordner, neu)) {
            k.name = utf8(neu);
            k.verbleib->behalten = true;
            return;
        }
        const DWORD fehler = ::GetLastError();
        if ((fehler == ERROR_FILE_EXISTS || fehler == ERROR_ALREADY_EXISTS) && versuch < 100) continue;
        throw win32_fehler(fehler);
    }
}

void kopie_entfernen(const Ziel &z, Anlage &k) {
    // The hidden name first: from here no load takes it for a copy, and the save is done.
    const std::wstring verborgen = dateinamen::tempname<wchar_t>(zufall());
    if (!umbenennen(k.datei, ordner_von(breit(z.ort->name)), verborgen)) throw letzter_fehler();
    // The save is done now: what follows cannot fail it. A copy that does not go stays
    // under its hidden name, which the next save removes.
    k.verbleib->behalten = false;
    loeschen_beim_schliessen(k.datei);
    k.datei = Datei();
    k.name.clear();
}

// The copy is found by its own mark alone on Windows: a mark on the file (an alternate
// data stream on NTFS would be the twin of the POSIX attribute) is not made yet, so the
// file's other names and a volume given another serial number still find no copy.
void marke_entfernen(const Datei &) noexcept {}

}  // namespace plattform
