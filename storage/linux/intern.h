// What the POSIX files of the customer file share: the descriptor of a Datei, and the
// one way a failed call becomes the EInOutError the user reads.
#pragma once

#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "storage/einouterror.h"
#include "storage/linux/systemaufrufe.h"
#include "storage/plattform.h"

namespace plattform {

inline int fd(const Datei &d) noexcept { return static_cast<int>(d.griff()); }

// What an error number means to the user: the table's code, or "E/A-Fehler <n>". A
// plain lookup; a missing folder is told where the folder fails to open.
EInOutError aus_errno(int fehler);

// The result of a call that reports failure as a negative number; thrown as the
// message for errno when it failed.
template <class R>
R geprueft(R ergebnis) {
    if (ergebnis < 0) throw aus_errno(errno);
    return ergebnis;
}

// The last part of a path ("." for "folder/", which names the folder itself).
std::string name_von(const std::string &pfad);
// The folder part of a path: "." for a bare name, "/" for a name in the root.
std::string ordner_von(const std::string &pfad);

// A fresh random number for the random part of a name a save gives (storage/dateinamen.h).
std::uint64_t zufall();
// The names in an open folder, or nullopt when it cannot be read (a drop box).
std::optional<std::vector<std::string>> namen_im_ordner(int ordner);

}  // namespace plattform
