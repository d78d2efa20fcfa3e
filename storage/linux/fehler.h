// How a failed call on Linux becomes the EInOutError the user reads.
#pragma once

#include <cerrno>

#include "storage/einouterror.h"

namespace plattform {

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

}  // namespace plattform
