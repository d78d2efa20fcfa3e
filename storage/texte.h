// What the user reads of an interrupted save's copy, in German, in one place: the
// notices of a load or save that found one, and the messages where one stops them.
// Each names the file by its own name, whose save it was and when, how many
// customers the file or the list holds now and what to do; the whole path and the
// copy's name follow on a line of their own, for whoever looks after the files.
#pragma once

#include <cstdint>
#include <string>

// Whose a file is and when it was last written: the owner as the user reads the name
// (empty where the file system keeps no owner), whether that is the user, and the time
// in seconds since 1970.
struct Herkunft {
    std::string besitzer;
    bool eigene = false;
    std::int64_t zeit = 0;
};

// What a notice about a copy tells.
struct Kopielage {
    std::string datei;         // the file's own name
    std::string pfad;          // its whole path
    std::string kopie;         // the copy's name
    Herkunft von_kopie;        // whose save made the copy, and when
    Herkunft von_datei;        // the file's owner
    std::uint64_t kunden = 0;  // the customers of the old content, in the copy
};

namespace texte {

// The copy was put back into the file. `vor_dem_speichern`: by a save, before the
// user's list is written; else by a load, which then shows those customers.
// `entfernt`: the copy went afterwards.
std::string wiederhergestellt(const Kopielage &l, bool beim_laden, bool vor_dem_speichern, bool entfernt);
// What is added once the save that first put the file right has written the new list.
std::string danach_gespeichert();
// The copy was loaded instead of the file, which the user may not write, or where the
// disk had no room to put it back.
std::string kopie_geladen(const Kopielage &l);
std::string kopie_geladen_ohne_platz(const Kopielage &l);
// A copy made before the file was replaced by another save: left alone.
std::string kopie_veraltet(const Kopielage &l);
// A copy of a save that the file does not name as its own: that save wrote nothing in
// place, or the file is another one since; left alone.
std::string kopie_ungenannt(const Kopielage &l);
// A save in place refused: the copy could only be kept where its maker alone sees it,
// and others may write the file too.
std::string kopie_nur_fuer_sie(const std::string &datei, const std::string &pfad);
// Messages that stop a load or save: a copy the user may not read, and one whose
// owner cannot be shown to have been allowed to write the file.
std::string kopie_unlesbar(const Kopielage &l);
std::string kopie_nicht_bestaetigt(const Kopielage &l);

// A number of customers as a German sentence has it: "keine Kunden", "einen Kunden",
// "1.234 Kunden" (accusative, as "enthält" and "lädt" take it).
std::string kunden_anzahl(std::uint64_t anzahl);
// A time as "am 05.01.2027 um 10:32 Uhr", in the machine's local time.
std::string zeitpunkt(std::int64_t sekunden);

}  // namespace texte
