// What the Linux files of the customer file share besides anlage.h, fehler.h and
// pfad.h: the descriptor of a Datei, the platform's parts of a Ziel and an Anlage,
// random names, a folder's entries.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "storage/linux/systemaufrufe.h"
#include "storage/plattform.h"

namespace plattform {

inline int fd(const Datei &d) noexcept { return static_cast<int>(d.griff()); }

// A target on Linux: the folder it lies in, opened once, and its name there.
struct Ziel::Ort {
    Datei ordner;
    // The name in `ordner` after the links. Empty for a load of a file that a link
    // names without a path (a /proc link to an open file): `ordner` is then the file.
    std::string name;
};

// A file a save creates on Linux: the folder it lies in, and whether its name is its
// lasting one.
struct Anlage::Verbleib {
    std::intptr_t ordner = Datei::kein_griff;  // the folder's handle (the Ziel's)
    bool behalten = false;                     // the name is its lasting one: it stays when the object goes
    // The folder the copy lies in where that is not the target's (the user's own
    // state folder), held open as long as the copy: `ordner` is its handle then.
    Datei ablage;
};

// Whose a file is, from its status (stand.cpp), for a file that cannot be opened.
Herkunft herkunft_von(const struct stat &st);

// A fresh random number for the random part of a name a save gives (storage/dateinamen.h).
std::uint64_t zufall();
// The names in an open folder, or nullopt when it cannot be read (a drop box).
std::optional<std::vector<std::string>> namen_im_ordner(int ordner);

}  // namespace plattform
