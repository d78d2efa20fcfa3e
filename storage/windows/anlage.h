// Files a save creates beside the target, on Windows.
#pragma once

#include <windows.h>

#include <string>

#include "storage/plattform.h"

namespace plattform {

// Creates a file that must not exist yet, hidden and without sharing: kein_griff
// (with the error code set) where it cannot be created.
Datei neu_erzeugen(const std::wstring &name, DWORD zugriff);
// Marks the open file to go when its last handle is closed.
void loeschen_beim_schliessen(const Datei &d);

}  // namespace plattform
