// A failed Windows file call as the user is told of it.
#pragma once

#include <windows.h>

#include "storage/einouterror.h"

// The Win32 error code, passed on unchanged: 2, 3, 4 and 5 carry the table's messages,
// every other code reads "E/A-Fehler <n>" (a sharing violation "E/A-Fehler 32"). A full
// disk (ERROR_DISK_FULL, ERROR_HANDLE_DISK_FULL) and a file too large for its file
// system read "Zu wenig Speicherplatz", as ENOSPC and EFBIG do on Linux.
EInOutError win32_fehler(DWORD code);
