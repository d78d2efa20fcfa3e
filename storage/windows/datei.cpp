// An open file on Windows: its handle's reads, writes, flushes and byte-range locks.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "storage/dateinamen.h"
#include "storage/einouterror.h"
#include "storage/plattform.h"
#include "storage/windows/fehler.h"
#include "storage/windows/systemaufrufe.h"

namespace plattform {

namespace {

// One ReadFile or WriteFile moves at most this much; a call's count is a DWORD.
constexpr std::size_t block = std::size_t{1} << 30;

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

void besondere_rechte_ablegen(const Datei &) {
    // Windows files have no set-user-ID or set-group-ID bits.
}

}  // namespace plattform
