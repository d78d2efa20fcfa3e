// Files a save creates beside the target, on POSIX.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

#include "storage/plattform.h"

namespace plattform {

// Creates a file in the target's folder for `zugriff` (O_WRONLY or O_RDWR) and locks
// it: unnamed (O_TMPFILE, mode `modus`) where the file system allows, else under a
// new random hidden name, mode 0600 (others could open it by its name meanwhile).
// The one loop that creates a file of the save by name, exclusively.
Anlage anlegen(const Ziel &z, int zugriff, mode_t modus);
// The same, always under a name.
Anlage anlegen_benannt(const Ziel &z, int zugriff);

// The hidden name of a file this save holds while it runs: with this machine and process
// (storage/dateinamen.h), so that no other save, on this machine or another, takes it
// for a leftover.
std::string eigener_restname();
// This machine as its processes see it, the field of restname's names a cleanup compares.
std::uint64_t dieser_rechner();
// Whether the process `prozess` that began at `start` (restname's fields) still runs;
// true also where the system cannot tell.
bool laeuft_noch(std::uint32_t prozess, std::uint32_t start);

// Gives the file the name `name`, which must not exist: linked where it is unnamed,
// renamed from its temporary name otherwise. False with errno set when it failed;
// EEXIST when the name is taken.
bool benennen(const Ziel &z, Anlage &a, const std::string &name);

// Syncs the target's folder so that a rename or a new name survives a power cut. A
// folder the user may write but not read (a drop box) cannot be opened for it; that is
// no fault. Returns 0, or the errno of a sync that failed (EINVAL: the file system
// cannot sync a folder, which counts as done).
int ordner_syncen(const Ziel &z);

}  // namespace plattform
