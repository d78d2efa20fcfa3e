// Files on Windows: the handle of a Datei, the target found, opened, read, written,
// locked. Names are full wide paths in the "\\?\" form (pfad.h); a Ziel's name
// is that whole path, in UTF-8, since Win32 opens nothing relative to a folder.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "storage/dateinamen.h"
#include "storage/einouterror.h"
#include "storage/plattform.h"
#include "storage/windows/fehler.h"
#include "storage/windows/pfad.h"
#include "storage/windows/systemaufrufe.h"

namespace plattform {

namespace {

// One ReadFile or WriteFile moves at most this much; a call's count is a DWORD.
constexpr std::size_t block = std::size_t{1} << 30;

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

void Datei::freigeben() noexcept {
    if (offen()) win::CloseHandle(h(*this));
}

void Datei::schliessen() {
    if (!offen()) return;
    const HANDLE griff = h(*this);
    griff_ = kein_griff;
    if (!win::CloseHandle(griff)) throw letzter_fehler();
}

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
    z.name = utf8(name);
    return z;
}

// Others may go on reading and writing, as they asked (a program that shares nothing
// keeps the load out with its sharing violation, 32): what keeps a writer out while the
// file is read is the shared byte-range lock the load takes next, which Windows
// enforces on every handle. Read sharing alone would also keep this program's own
// putting right of an interrupted save out, which opens the file for writing while the
// load still holds it.
Datei zum_lesen_oeffnen(const Ziel &z) {
    return oeffnen(breit(z.name), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                   FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN);
}

// Opened for writing too, so that the file's ACL is asked whether this user may write
// it; a read-only file is not written, whatever its folder allows. Others keep every
// sharing, ReplaceFileW's own open among them; a program that shares no writing keeps
// the save out with its sharing violation (32).
Datei zum_speichern_oeffnen(const Ziel &z) {
    const std::wstring name = breit(z.name);
    const DWORD attribute = win::GetFileAttributesW(name.c_str());
    if (attribute == INVALID_FILE_ATTRIBUTES) throw letzter_fehler();
    if ((attribute & FILE_ATTRIBUTE_READONLY) != 0) throw EInOutError(zugriff_verweigert);
    return oeffnen(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
}

std::optional<Datei> zum_schreiben_oeffnen(const Ziel &z) {
    const std::wstring name = breit(z.name);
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

std::size_t lesen(const Datei &d, char *ziel, std::size_t anzahl) {
    std::size_t gelesen = 0;
    while (gelesen < anzahl) {
        DWORD n = 0;
        const std::size_t rest = anzahl - gelesen;
        if (!win::ReadFile(h(d), ziel + gelesen, static_cast<DWORD>(std::min(rest, block)), &n)) {
            // A pipe's writer that has gone: the end, as on POSIX.
            if (::GetLastError() == ERROR_BROKEN_PIPE) break;
            throw letzter_fehler();
        }
        if (n == 0) break;
        gelesen += n;
    }
    return gelesen;
}

void schreiben(const Datei &d, std::span<const char> daten) {
    while (!daten.empty()) {
        DWORD n = 0;
        if (!win::WriteFile(h(d), daten.data(), static_cast<DWORD>(std::min(daten.size(), block)), &n))
            throw letzter_fehler();
        if (n == 0) throw EInOutError(zu_wenig_speicherplatz);
        daten = daten.subspan(n);
    }
}

void an_den_anfang(const Datei &d) {
    if (!win::SetFilePointerEx(h(d), 0)) throw letzter_fehler();
}

void kuerzen(const Datei &d, std::uint64_t laenge) {
    if (!win::SetFilePointerEx(h(d), static_cast<LONGLONG>(laenge)) || !win::SetEndOfFile(h(d))) throw letzter_fehler();
}

void syncen(const Datei &d) {
    if (!win::FlushFileBuffers(h(d))) throw letzter_fehler();
}

std::uint64_t groesse(const Datei &d) {
    LARGE_INTEGER g{};
    if (!win::GetFileSizeEx(h(d), &g)) throw letzter_fehler();
    return static_cast<std::uint64_t>(g.QuadPart);
}

std::optional<std::uint64_t> freier_speicher() {
    MEMORYSTATUSEX stand{};
    stand.dwLength = sizeof stand;
    if (!::GlobalMemoryStatusEx(&stand)) return std::nullopt;
    return std::min<std::uint64_t>(stand.ullAvailPhys + stand.ullAvailPageFile, stand.ullAvailVirtual);
}

// Byte-range locks over the whole file (Windows enforces them: a locked range cannot be
// read or written by another handle meanwhile). Tried for the lock's wait.
void sperren(const Datei &d, Sperre art) {
    OVERLAPPED ab_anfang{};
    ::UnlockFileEx(h(d), 0, MAXDWORD, MAXDWORD, &ab_anfang);
    if (art == Sperre::keine) return;
    const DWORD flags = LOCKFILE_FAIL_IMMEDIATELY | (art == Sperre::exklusiv ? LOCKFILE_EXCLUSIVE_LOCK : 0);
    const auto ende = std::chrono::steady_clock::now() + std::chrono::milliseconds(dateinamen::sperre_frist_ms);
    for (;;) {
        if (win::LockFileEx(h(d), flags)) return;
        const DWORD fehler = ::GetLastError();
        if (fehler != ERROR_LOCK_VIOLATION && fehler != ERROR_IO_PENDING) {
            // A file system without byte-range locks (some network shares): the sharing
            // the file was opened with is all there is.
            if (fehler == ERROR_NOT_SUPPORTED || fehler == ERROR_INVALID_FUNCTION) return;
            throw win32_fehler(fehler);
        }
        if (std::chrono::steady_clock::now() >= ende) throw EInOutError(datei_in_benutzung);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

void platz_schaffen(const Datei &d, std::uint64_t laenge) {
    // Growing a file (SetEndOfFile) gives it its clusters on NTFS.
    if (laenge > groesse(d)) kuerzen(d, laenge);
}

bool benennt_noch(const Ziel &z, const Datei &d) {
    const Datei benannt =
        als_datei(win::CreateFileW(breit(z.name).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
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

void besondere_rechte_ablegen(const Datei &) {
    // Windows files have no set-user-ID or set-group-ID bits.
}

}  // namespace plattform

// Windows stops no process for a file that grows too large: nothing to prepare.
void kundendatei_vorbereiten() {}
