// Names as the Windows file services take them: wide characters, whole, and in the
// form that lifts the 260-character limit.
#pragma once

#include <string>

namespace plattform {

// The UTF-8 name the window passes, as a full wide path: "/" read as "\", a relative
// name taken from the current folder, and "\\?\" put in front (for a share
// "\\?\UNC\server\..."), so that names longer than MAX_PATH work, as Windows allows
// them only in that form. A device name ("CON", "NUL", "COM1", "C:\folder\nul.txt")
// comes back in the device namespace, "\\.\CON", and so does a name given there.
// Throws EInOutError: ERROR_FILE_NOT_FOUND for an empty name (as the POSIX layer says
// for it), ERROR_INVALID_NAME for bytes that are no UTF-8.
std::wstring voller_pfad(const std::string &name);

// Whether a full path from voller_pfad names a device or a pipe ("\\.\..."), which the
// customer file never opens.
bool ist_geraetename(const std::wstring &voll);

// The folder a full path lies in ("\\?\C:\a" for "\\?\C:\a\b"), and its last part.
std::wstring ordner_von(const std::wstring &voll);
std::wstring name_von(const std::wstring &voll);

}  // namespace plattform
