// The customer file: nothing but 80-byte TKunde records, record i at byte 80 * i.
#pragma once

#include <cstdint>
#include <string>

#include "customers/tkunde.h"

// The number of records in `groesse` bytes; EInOutError(hinter_dateiende) when the
// size is not a whole number of records.
std::size_t anzahl_datensaetze(std::uint64_t groesse);

// Reads a whole customer file. Only regular files are read (a folder, FIFO or device
// is refused with zugriff_verweigert, without blocking). Throws EInOutError or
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
