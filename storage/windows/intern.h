// What the Windows files of the customer file share besides anlage.h, fehler.h and
// pfad.h: the platform's parts of a Ziel and an Anlage, random names, and which names
// are a save's own.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "storage/plattform.h"

namespace plattform {

// A target on Windows: its whole path, in the "\\?\" form (pfad.h) and in UTF-8, since
// Win32 opens nothing relative to a folder.
struct Ziel::Ort {
    std::string name;
};

// A file a save creates on Windows: whether its name is its lasting one (it stays when
// the object goes); a file that is not kept is removed through its handle.
struct Anlage::Verbleib {
    bool behalten = false;
};

// A new random part (dateinamen.h), drawn for this process alone.
std::uint64_t zufall();
// A random temporary name with this machine and process (dateinamen.h's restname) and
// the ending `hinten`, for a file a save creates.
std::wstring zufallsname(std::string_view hinten);
// This machine, and whether the process `prozess` that began at `start` still runs
// (true also where it cannot be asked): what tells another save's file from a leftover.
std::uint64_t dieser_rechner();
bool laeuft_noch(std::uint32_t prozess, std::uint32_t start);
// Whether a name is a save's own file that no running save holds: a plain temporary
// name, ending ".tmp" or ".alt", or one of this machine's whose process has ended.
bool ist_eigener_rest(std::wstring_view name);

}  // namespace plattform
