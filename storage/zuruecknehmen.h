// Putting right a save in place that was interrupted, for the load and the save, and
// what the user is told about it.
#pragma once

#include <string>

#include "storage/kundendatei.h"
#include "storage/plattform.h"

enum class Anlass { laden, speichern };

// Adds `text` to what the user is told (a paragraph of its own).
void melden(Hinweis *hinweis, const std::string &text);

// Copies all of `von`, from its start, over the content of `nach` and cuts and syncs
// it; the number of bytes.
std::uint64_t inhalt_kopieren(const plattform::Datei &von, const plattform::Datei &nach);

// Where a copy of an interrupted save lies beside the target: the old content is
// put back from it, under an exclusive lock, the copy is removed and the user told.
// True when done, or when there was no such copy (any more); false where the user may
// not write the target, which then stays as it is.
bool unterbrochenes_speichern_zuruecknehmen(const plattform::Ziel &z, Anlass anlass, Hinweis *hinweis);

// What the user is told where the copy was loaded instead of the file.
std::string text_kopie_geladen(const plattform::Ziel &z, const std::string &kopie);
// What the user is told where a copy beside the file no longer fits it.
std::string text_veraltete_kopie(const plattform::Ziel &z, const std::string &kopie);
// What is added once the save that first put the file right has written the new list.
std::string text_danach_gespeichert();
