// What the Windows files of the customer file share besides anlage.h, fehler.h and
// pfad.h: random names, and which names are a save's own.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace plattform {

// A new random part (dateinamen.h), drawn for this process alone.
std::uint64_t zufall();
// A random temporary name (dateinamen.h) with the ending `hinten`, for a file a save
// creates.
std::wstring zufallsname(std::string_view hinten);
// Whether a name is one of those, ending ".tmp" or ".alt": a save's own file.
bool ist_eigener_rest(std::wstring_view name);

}  // namespace plattform
