// What the Win32 files of the customer file share besides fehler_win32.h.
#pragma once

#include <windows.h>

#include <string>

#include "storage/plattform.h"

namespace plattform {

// A random hidden name ".kunden-<16 hex digits><endung>" for a file a save creates.
std::wstring zufallsname(const wchar_t *endung);
// Whether a name is one of those, ending ".tmp" or ".alt": a save's own file.
bool ist_eigener_rest(const std::wstring &name);
// Creates a file that must not exist yet, hidden and without sharing: kein_griff
// (with the error code set) where it cannot be created.
Datei neu_erzeugen(const std::wstring &name, DWORD zugriff);

}  // namespace plattform
