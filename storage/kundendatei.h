// The customer file: nothing but 80-byte TKunde records, record i at byte 80 * i.
// Its format, and what a load and a save do with it: docs/kundendatei.md.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "customers/tkunde.h"

// The number of records in `groesse` bytes; EInOutError(hinter_dateiende) when the
// size is not a whole number of records.
std::size_t anzahl_datensaetze(std::uint64_t groesse);

// What the customer file needs of the process, to be called once at start, before
// the first save (the program's main does, and so does every test that saves): a
// file size limit (RLIMIT_FSIZE) must make a write fail with EFBIG, which the user
// reads as "Zu wenig Speicherplatz", instead of killing the process with SIGXFSZ and
// taking the unsaved list with it. This sets SIGXFSZ to be ignored, process-wide.
void kundendatei_vorbereiten();

// What a load or save found that the user must be told besides its result: that an
// earlier save of the file was interrupted, and what the program did about it. German,
// for a box of its own; empty when there was nothing to tell. It is filled as soon as
// it is known, also when the operation then fails.
using Hinweis = std::string;

// What a window remembers of a customer file when it has loaded or saved it, so that a
// later save can tell whether someone else has saved the file since (another window,
// another user). Which file it is (POSIX: device and inode; Windows: volume serial and
// file index), since a save by replacement puts a new file under the old name; and
// its size and modification time to the nanosecond, since a save in place keeps the
// file and changes only those. Not the change time (ctime): a backup program or a
// share that sets attributes changes it without changing a customer.
struct Dateistand {
    std::uint64_t geraet = 0;
    std::uint64_t nummer = 0;
    std::uint64_t groesse = 0;
    std::int64_t geaendert_ns = 0;  // since 1970-01-01 UTC
    bool operator==(const Dateistand &) const = default;
};

// `pfad` is a name in the system's encoding; on Windows in UTF-8 (storage/windows/).

// Reads a whole customer file. Only regular files are read: what is not one (a
// folder, FIFO, socket or device) is refused with zugriff_verweigert before it is
// opened for reading, so nothing blocks and no FIFO writer is disturbed. A file
// under a lease is read once its holder has let it go. A file whose size is not a
// whole number of records is refused with hinter_dateiende before anything is read;
// otherwise it is read to its end, past the size it reported if it holds more (a
// pseudo-file, a file that grows), though not far past it (datei_ohne_ende: a
// pseudo-file such as /proc/self/pagemap holds more than any memory), and what it
// held must be whole records (else hinter_dateiende; a file that shrank while read too). A file of more records than a
// list may hold (hoechstens_kunden) is refused with zu_viele_kunden, by its size
// before anything is read, or as soon as that many have come; reading stops as well
// where memory would run out. A load waits for a save in place of the same file to
// end; a file whose save was interrupted is put back from the copy that save kept (or,
// where the user may not write it, the copy is read), and `hinweis` says so. Throws
// EInOutError or std::bad_alloc; the caller's list is untouched until it takes the
// result.
// `stand`, where given, gets the file's stand as it was read.
KundenSpeicher kundendatei_lesen(const std::string &pfad, Hinweis *hinweis = nullptr, Dateistand *stand = nullptr);

// Writes every record of `liste`, in list order, as the file `pfad`. Atomic: a
// temporary file beside the target is written, synced and renamed over it, so the
// target holds either its old content or the new one, whole. A symbolic link is
// written through; an existing target keeps its owner, group, permission bits (less
// set-user-ID, set-group-ID and sticky), extended attributes and hard links, and is
// written in place behind a synced copy where a new file could not keep them (see
// kundendatei_schreiben.cpp). In a folder every user may write to (sticky, as /tmp)
// it follows no other user's link and writes no other user's file. An earlier save of
// the file that was interrupted is put right first, and `hinweis` says so. `stand`,
// where given, gets the stand of the file as saved. Throws EInOutError.
void kundendatei_schreiben(const std::string &pfad, const KundenListe &liste, Hinweis *hinweis = nullptr,
                           Dateistand *stand = nullptr);

// What a save asks before anything else, so that the user learns it before being
// asked whether to replace the file: an interrupted save of the file is put right, as
// the save itself would (`hinweis` says so), or the save stops where a copy of one
// cannot be used. Returns the file's stand then; nullopt where no file has that name.
// Throws EInOutError.
std::optional<Dateistand> kundendatei_vor_dem_speichern(const std::string &pfad, Hinweis *hinweis);
