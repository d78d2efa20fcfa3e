// The customer file: nothing but 80-byte TKunde records, record i at byte 80 * i.
#pragma once

#include <cstdint>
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

// `pfad` is a name in the system's encoding; on Windows in UTF-8 (storage/win32/).

// Reads a whole customer file. Only regular files are read: what is not one (a
// folder, FIFO, socket or device) is refused with zugriff_verweigert before it is
// opened for reading, so nothing blocks and no FIFO writer is disturbed. A file
// under a lease is read once its holder has let it go. A file whose size is not a
// whole number of records is refused with hinter_dateiende before anything is read;
// otherwise it is read to its end, past the size it reported if it holds more (a
// pseudo-file, a file that grows), and what it held must be whole records (else
// hinter_dateiende; a file that shrank while read too). Throws EInOutError or
// std::bad_alloc; the caller's list is untouched until it takes the result.
KundenSpeicher kundendatei_lesen(const std::string &pfad);

// Writes every record of `liste`, in list order, as the file `pfad`. Atomic: a
// temporary file beside the target is written, synced and renamed over it, so the
// target holds either its old content or the new one, whole. A symbolic link is
// written through; an existing target keeps its owner, group, permission bits (less
// set-user-ID, set-group-ID and sticky), extended attributes and hard links, and is
// written in place behind a synced copy where a new file could not keep them (see
// kundendatei_schreiben.cpp). Throws EInOutError.
void kundendatei_schreiben(const std::string &pfad, const KundenListe &liste);
