// Finding the target on Windows and opening it. Names are full wide paths in the
// "\\?\" form (pfad.h); a Ziel's name is that whole path, in UTF-8, since Win32 opens
// nothing relative to a folder.
#include <windows.h>

#include <algorithm>
#include <vector>

#include "storage/einouterror.h"
#include "storage/plattform.h"
#include "storage/windows/fehler.h"
#include "storage/windows/intern.h"
#include "storage/windows/pfad.h"
#include "storage/windows/systemaufrufe.h"

namespace plattform {

namespace {

// Refuses what is not a file on a disk (a device, a pipe, a console) with
// zugriff_verweigert, and passes on the error code where the type cannot be asked.
void nur_datentraeger(HANDLE griff) {
    ::SetLastError(NO_ERROR);
    const DWORD art = win::GetFileType(griff);
    if (art == FILE_TYPE_UNKNOWN && ::GetLastError() != NO_ERROR) throw letzter_fehler();
    if (art != FILE_TYPE_DISK) throw EInOutError(zugriff_verweigert);
}

Datei oeffnen(const std::wstring &name, DWORD zugriff, DWORD teilen, DWORD flags = FILE_ATTRIBUTE_NORMAL) {
    Datei d = als_datei(win::CreateFileW(name.c_str(), zugriff, teilen, OPEN_EXISTING, flags));
    if (!d.offen()) throw letzter_fehler();
    nur_datentraeger(h(d));
    return d;
}

// A symbolic link or junction: the name of the file it ends at, in the long form, so
// that a save replaces that file and the link stays a link.
std::wstring ende_des_verweises(const std::wstring &name) {
    const Datei d = als_datei(win::CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL));
    if (!d.offen()) throw letzter_fehler();
    std::vector<wchar_t> puffer(MAX_PATH);
    for (;;) {
        const DWORD n = win::GetFinalPathNameByHandleW(h(d), puffer.data(), static_cast<DWORD>(puffer.size()));
        if (n == 0) throw letzter_fehler();
        if (n < puffer.size()) return {puffer.data(), n};
        puffer.resize(n + 1);
    }
}

}  // namespace

Ziel::Ziel() : ort(new Ort) {}
void Ziel::OrtWeg::operator()(Ort *ort) const noexcept { delete ort; }

// The folder is not opened: Win32 takes whole names, and the name is checked where the
// file itself is opened, which tells a missing folder (ERROR_PATH_NOT_FOUND) from a
// missing file. Devices and pipes ("CON", "NUL", "COM1", "\\.\...") are refused here,
// for load and save alike, before anything is opened.
Ziel ziel_finden(const std::string &pfad, Zweck) {
    Ziel z;
    // Shown in messages: with the separator Windows users read.
    z.pfad = pfad;
    std::replace(z.pfad.begin(), z.pfad.end(), '/', '\\');
    std::wstring name = voller_pfad(pfad);
    if (ist_geraetename(name)) throw EInOutError(zugriff_verweigert);
    DWORD attribute = win::GetFileAttributesW(name.c_str());
    if (attribute != INVALID_FILE_ATTRIBUTES && (attribute & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        name = ende_des_verweises(name);
        attribute = win::GetFileAttributesW(name.c_str());
    }
    if (attribute == INVALID_FILE_ATTRIBUTES) {
        const DWORD fehler = ::GetLastError();
        if (fehler != ERROR_FILE_NOT_FOUND) throw win32_fehler(fehler);
    } else {
        // A folder is no customer file.
        if ((attribute & FILE_ATTRIBUTE_DIRECTORY) != 0) throw EInOutError(zugriff_verweigert);
        z.vorhanden = true;
    }
    z.ort->name = utf8(name);
    return z;
}

// Others may go on reading and writing, as they asked (a program that shares nothing
// keeps the load out with its sharing violation, 32): what keeps a writer out while the
// file is read is the shared byte-range lock the load takes next, which Windows
// enforces on every handle. Read sharing alone would also keep this program's own
// putting right of an interrupted save out, which opens the file for writing while the
// load still holds it.
Datei zum_lesen_oeffnen(const Ziel &z) {
    return oeffnen(breit(z.ort->name), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                   FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN);
}

// Opened for writing too, so that the file's ACL is asked whether this user may write
// it; a read-only file is not written, whatever its folder allows. Others keep every
// sharing, ReplaceFileW's own open among them; a program that shares no writing keeps
// the save out with its sharing violation (32).
Datei zum_speichern_oeffnen(const Ziel &z) {
    const std::wstring name = breit(z.ort->name);
    const DWORD attribute = win::GetFileAttributesW(name.c_str());
    if (attribute == INVALID_FILE_ATTRIBUTES) throw letzter_fehler();
    if ((attribute & FILE_ATTRIBUTE_READONLY) != 0) throw EInOutError(zugriff_verweigert);
    return oeffnen(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
}

std::optional<Datei> zum_schreiben_oeffnen(const Ziel &z) {
    const std::wstring name = breit(z.ort->name);
    const DWORD attribute = win::GetFileAttributesW(name.c_str());
    if (attribute != INVALID_FILE_ATTRIBUTES && (attribute & FILE_ATTRIBUTE_READONLY) != 0) return std::nullopt;
    Datei d = als_datei(win::CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING,
                                         FILE_ATTRIBUTE_NORMAL));
    if (!d.offen()) {
        if (::GetLastError() == ERROR_ACCESS_DENIED) return std::nullopt;
        throw letzter_fehler();
    }
    nur_datentraeger(h(d));
    return d;
}

bool benennt_noch(const Ziel &z, const Datei &d) {
    const Datei benannt = als_datei(win::CreateFileW(breit(z.ort->name).c_str(), 0,
                                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL));
    if (!benannt.offen()) {
        const DWORD fehler = ::GetLastError();
        if (fehler == ERROR_FILE_NOT_FOUND) return false;
        throw win32_fehler(fehler);
    }
    BY_HANDLE_FILE_INFORMATION offen{}, unter_dem_namen{};
    if (!win::GetFileInformationByHandle(h(d), &offen) ||
        !win::GetFileInformationByHandle(h(benannt), &unter_dem_namen))
        throw letzter_fehler();
    return offen.dwVolumeSerialNumber == unter_dem_namen.dwVolumeSerialNumber &&
           offen.nFileIndexHigh == unter_dem_namen.nFileIndexHigh &&
           offen.nFileIndexLow == unter_dem_namen.nFileIndexLow;
}

}  // namespace plattform
