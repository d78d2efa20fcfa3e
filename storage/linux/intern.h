// What the Linux files of the customer file share besides anlage.h, fehler.h and
// pfad.h: the descriptor of a Datei, random names, a folder's entries.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "storage/linux/systemaufrufe.h"
#include "storage/plattform.h"

namespace plattform {

inline int fd(const Datei &d) noexcept { return static_cast<int>(d.griff()); }

// A fresh random number for the random part of a name a save gives (storage/dateinamen.h).
std::uint64_t zufall();
// The names in an open folder, or nullopt when it cannot be read (a drop box).
std::optional<std::vector<std::string>> namen_im_ordner(int ordner);

}  // namespace plattform
