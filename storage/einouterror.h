// Failures of the customer file: a numeric code and the German message the user reads.
#pragma once

#include <stdexcept>
#include <string>

// Codes with a fixed meaning. Every other code is an operating-system error number
// passed on unchanged and shown as "E/A-Fehler <n>".
enum DateiFehler : int {
    datei_nicht_gefunden = 2,
    ungueltiger_dateiname = 3,
    zu_viele_dateien = 4,
    zugriff_verweigert = 5,
    zu_viele_kunden = 8,      // more records than the program can hold
    datei_in_benutzung = 32,  // another program holds the file locked too long
    // Windows: another program holds the file open without sharing it, or holds part
    // of it locked (ERROR_SHARING_VIOLATION, 32, whose number the line above has, and
    // ERROR_LOCK_VIOLATION, 33: both read the same to the user).
    in_anderem_programm_offen = 33,
    unzulaessiger_name = 123,  // Windows refuses the name (ERROR_INVALID_NAME)
    hinter_dateiende = 100,
    zu_wenig_speicherplatz = 101,
    datei_nicht_offen = 103,
    ungueltige_eingabe = 106,
    // Causes the user can be told, where the system's own number would read
    // "E/A-Fehler <n>"; the numbers are Windows' nearest ones.
    datei_ohne_ende = 1920,        // holds far more than its size says (a pseudo-file)
    verweisschleife = 1921,        // too many symbolic links on the way, most likely a loop
    nicht_unterstuetzt = 50,       // the file system cannot do what was asked (FAT, a share)
    verbindung_unterbrochen = 64,  // the link to a network file system is gone
    nicht_ersetzt = 1176,          // the new content could not take the file's place
};

// What became of a file whose replacement failed at its last step.
enum class Bestand {
    alt,        // it holds what it held before the save
    verborgen,  // the name is empty; the new content lies under a hidden name
    weg,        // the name is empty and nothing could be put there
};

class EInOutError : public std::runtime_error {
public:
    // A failure with one of the fixed codes and its message.
    explicit EInOutError(DateiFehler code);

    // An operating system's error number that has no meaning of the table:
    // "E/A-Fehler <n>", also where n happens to equal a code of the table.
    static EInOutError systemfehler(int nummer);

    // A copy of an interrupted save that the user cannot use stops the load or save
    // (zugriff_verweigert), with a message that names it, its owner and what to do
    // (storage/texte.h).
    static EInOutError kopie_unbrauchbar(const std::string &meldung);

    // The new content could not take the place of the file `name` (its name alone): the
    // rename failed for `ursache` (the system's message; empty where the new content had
    // gone from the folder), and the file is now as `bestand` says; `verborgen` is the
    // hidden name of the new content where it lies there.
    static EInOutError nicht_ersetzt(const std::string &name, const std::string &ursache, Bestand bestand,
                                     const std::string &verborgen = {});

    int code() const noexcept { return code_; }

private:
    EInOutError(int code, const std::string &meldung) : std::runtime_error(meldung), code_(code) {}
    int code_;
};

// The message for a code (UTF-8): the table's text, or "E/A-Fehler <n>".
std::string meldung_fuer_code(int code);
