// What the Win32 files of the customer file share besides fehler.h.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "storage/plattform.h"

namespace plattform {

// A new random part (dateinamen.h), drawn for this process alone.
std::uint64_t zufall();
// A random temporary name (dateinamen.h) with the ending `hinten`, for a file a save
// creates.
std::wstring zufallsname(std::string_view hinten);
// Whether a name is one of those, ending ".tmp" or ".alt": a save's own file.
bool ist_eigener_rest(std::wstring_view name);
// Creates a file that must not exist yet, hidden and without sharing: kein_griff
// (with the error code set) where it cannot be created.
Datei neu_erzeugen(const std::wstring &name, DWORD zugriff);

}  // namespace plattform
