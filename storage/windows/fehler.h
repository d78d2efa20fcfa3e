// What the Win32 files of the customer file share: the HANDLE of a Datei, names in the
// forms the system takes, and the one way a failed call becomes the EInOutError the
// user reads.
#pragma once

#include <windows.h>

#include <string>

#include "storage/einouterror.h"
#include "storage/plattform.h"

namespace plattform {

inline HANDLE h(const Datei &d) noexcept { return reinterpret_cast<HANDLE>(d.griff()); }
inline Datei als_datei(HANDLE griff) noexcept { return Datei(reinterpret_cast<std::intptr_t>(griff)); }

// The Win32 error code as the user reads it: 2, 3, 4 and 5 carry the table's messages,
// and so do a file another program keeps to itself (a sharing or lock violation) and
// a name Windows refuses; a full disk (ERROR_DISK_FULL, ERROR_HANDLE_DISK_FULL) and a
// file too large for its file system read "Zu wenig Speicherplatz", as ENOSPC and
// EFBIG do on POSIX; every other code is passed on as "E/A-Fehler <n>".
EInOutError win32_fehler(DWORD code);
// The same for the code GetLastError holds now.
EInOutError letzter_fehler();

// UTF-8 and wide names, both ways (ERROR_INVALID_NAME for bytes that are no UTF-8).
std::wstring breit(const std::string &utf8);
std::string utf8(const std::wstring &breit);

}  // namespace plattform
