#include "storage/win32/fehler_win32.h"

EInOutError win32_fehler(DWORD code) {
    switch (code) {
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
        case ERROR_FILE_TOO_LARGE: return EInOutError(zu_wenig_speicherplatz);
        // The codes are the table's own (DateiFehler's underlying type is int, so every
        // code is a value of it), and the message is the table's for the code.
        default: return EInOutError(static_cast<DateiFehler>(code));
    }
}
