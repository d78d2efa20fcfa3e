/*
 * Maps Win32 error codes to EInOutError in a single switch and converts names between UTF-8 and
 * UTF-16 by measuring first and filling second, with undecodable input going through that same
 * switch.
 */
#include "storage/windows/fehler.h"

namespace plattform {

EInOutError win32_fehler(DWORD code) {
    switch (code) {
        case ERROR_FILE_NOT_FOUND: return EInOutError(datei_nicht_gefunden);
        case ERROR_PATH_NOT_FOUND: return EInOutError(ungueltiger_dateiname);
        case ERROR_TOO_MANY_OPEN_FILES: return EInOutError(zu_viele_dateien);
        case ERROR_ACCESS_DENIED: return EInOutError(zugriff_verweigert);
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION: return EInOutError(in_anderem_programm_offen);
        case ERROR_INVALID_NAME: return EInOutError(unzulaessiger_name);
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
        case ERROR_FILE_TOO_LARGE: return EInOutError(zu_wenig_speicherplatz);
        case ERROR_NOT_SUPPORTED: return EInOutError(nicht_unterstuetzt);
        case ERROR_NETNAME_DELETED:
        case ERROR_BAD_NETPATH:
        case ERROR_UNEXP_NET_ERR:
        case ERROR_NETWORK_UNREACHABLE:
        case ERROR_SEM_TIMEOUT: return EInOutError(verbindung_unterbrochen);
        // ERROR_FILE_EXISTS (80), for instance, has no case above, so it arrives here once a
        // caller's retries for a free name run out.
        default: return EInOutError::systemfehler(static_cast<int>(code));
    }
}

// Call it directly after the failed call, since another Win32 call may overwrite the thread's
// code; callers that clean up first save the code and use win32_fehler.
EInOutError letzter_fehler() { return win32_fehler(::GetLastError()); }

std::wstring breit(const std::string &text) {
    // MultiByteToWideChar fails for a length of 0, so without this an empty name would throw.
    if (text.empty()) return {};
    const int laenge =
        ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), nullptr, 0);
    // The system's own code here, ERROR_NO_UNICODE_TRANSLATION, would fall to the default case and
    // show only a number.
    if (laenge <= 0) throw win32_fehler(ERROR_INVALID_NAME);
    std::wstring w(static_cast<std::size_t>(laenge), L'\0');
    ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), w.data(), laenge);
    return w;
}

std::string utf8(const std::wstring &text) {
    if (text.empty()) return {};
    // With flags 0 an unpaired surrogate becomes U+FFFD instead of failing, so such a name does
    // not survive the way back through breit.
    const int laenge =
        ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string u(static_cast<std::size_t>(laenge > 0 ? laenge : 0), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), u.data(), laenge, nullptr, nullptr);
    return u;
}

}  // namespace plattform
