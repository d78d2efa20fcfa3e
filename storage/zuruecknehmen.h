// Putting right a save in place that was interrupted, for the load and the save, and
// what the user is told about it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "storage/kundendatei.h"
#include "storage/plattform.h"
#include "storage/texte.h"

// What puts the file right: a load, a save, or the look a save takes before it asks
// the user anything (kundendatei_vor_dem_speichern).
enum class Anlass { laden, speichern, vor_dem_speichern };

// Adds `text` to what the user is told (a paragraph of its own).
void melden(Hinweis *hinweis, const std::string &text);

// Copies `von`, from its start, over the content of `nach` and cuts and syncs it; the
// number of bytes. All of it, or its first `hoechstens` bytes (a copy's old content
// before its mark). Where there is no room for it, `nach` is left as it was.
std::uint64_t inhalt_kopieren(const plattform::Datei &von, const plattform::Datei &nach,
                              std::optional<std::uint64_t> hoechstens = std::nullopt);

// The bytes of old content at the start of a copy: all, or those before its mark.
inline std::optional<std::uint64_t> laenge_vor_der_marke(const plattform::Anlage &kopie) {
    if (kopie.marke) return kopie.marke->laenge;
    return std::nullopt;
}

// The copy of an interrupted save of the file, as kopie_finden gives it, but never a
// stale one: that is told in `hinweis` (once) and left alone.
std::optional<plattform::Anlage> kopie_suchen(const plattform::Ziel &z, const plattform::Datei &ziel, Hinweis *hinweis);

// Where a copy of an interrupted save lies beside the target: the old content is
// put back from it, under an exclusive lock, the copy is removed and the user told.
// True when done, or when there was no such copy (any more); false where the user may
// not write the target, which then stays as it is.
bool unterbrochenes_speichern_zuruecknehmen(const plattform::Ziel &z, Anlass anlass, Hinweis *hinweis);

// What the notices tell of the copy `kopie` of the file `ziel` (storage/texte.h).
Kopielage lage_der_kopie(const plattform::Ziel &z, const plattform::Datei &ziel, const plattform::Anlage &kopie);
