/*
 * Maps failure codes to German texts and builds the exceptions that carry a code together with its
 * text. The public constructor takes its text from the table in meldung_fuer_code, while the three
 * factories hand a text of their own to the private constructor. The text is therefore settled
 * when the exception is made, and what() can say more than a lookup of code() would.
 */
#include "storage/einouterror.h"

#include "customers/tkunde.h"

std::string meldung_fuer_code(int code) {
    switch (code) {
        case datei_nicht_gefunden: return "Datei nicht gefunden";
        case ungueltiger_dateiname: return "Ungültiger Dateiname";
        case zu_viele_dateien: return "Zu viele geöffnete Dateien";
        case zugriff_verweigert: return "Dateizugriff verweigert";
        // The wording is a constant declared outside this table, so a change to it there shows
        // here too.
        case zu_viele_kunden: return zu_viele_kunden_meldung;
        case datei_in_benutzung:
            return "Ein anderes Programm hält die Datei gesperrt und hat sie in einigen Sekunden nicht "
                   "freigegeben. Nichts wurde verändert. Solange jenes Programm die Datei gesperrt hält, kann "
                   "sie weder geladen noch gespeichert werden";
        case in_anderem_programm_offen:
            return "Die Datei ist in einem anderen Programm geöffnet, das sie nicht mit anderen teilt. Nichts "
                   "wurde verändert; bitte die Datei dort schließen und noch einmal versuchen";
        case unzulaessiger_name:
            return "Diesen Dateinamen lässt Windows nicht zu (etwa wegen eines der Zeichen \\ / : * ? \" < > |)";
        case hinter_dateiende: return "Versuch hinter dem Dateiende zu lesen";
        case zu_wenig_speicherplatz: return "Zu wenig Speicherplatz";
        case ungueltige_eingabe: return "Ungültige numerische Eingabe";
        case datei_ohne_ende:
            return "Die Datei enthält weit mehr, als ihre Größe angibt, und ist keine Kundendatei (etwa eine "
                   "Datei des Systems wie unter /proc); sie wird nicht geladen";
        case verweisschleife: return "Der Dateiname führt über zu viele symbolische Verknüpfungen, vermutlich im Kreis";
        case nicht_unterstuetzt:
            return "Das Dateisystem, auf dem die Datei liegt (etwa ein USB-Stick oder ein Netzlaufwerk), kann einen "
                   "dafür nötigen Schritt nicht ausführen";
        case verbindung_unterbrochen:
            return "Die Verbindung zu dem Laufwerk, auf dem die Datei liegt, ist unterbrochen; bitte die Verbindung "
                   "prüfen und noch einmal versuchen";
        case nicht_ersetzt: return "Die Datei konnte nicht durch die neue Fassung ersetzt werden";
        // Takes any number without a case, so the function has a text for every int: 28 gives
        // "E/A-Fehler 28".
        default: return "E/A-Fehler " + std::to_string(code);
    }
}

EInOutError::EInOutError(DateiFehler code) : EInOutError(code, meldung_fuer_code(code)) {}

// Goes past the table on purpose: systemfehler(5) reads "E/A-Fehler 5", where a lookup of 5 would
// give "Dateizugriff verweigert". Show such an error by what(), not by looking its code up again.
EInOutError EInOutError::systemfehler(int nummer) { return {nummer, "E/A-Fehler " + std::to_string(nummer)}; }

EInOutError EInOutError::kopie_unbrauchbar(const std::string &meldung) { return {zugriff_verweigert, meldung}; }

// Joins three parts in order: which file, why, and what state it is in now with the user's next
// step. `verborgen` is read only for Bestand::verborgen and must be filled there, or the message
// quotes an empty name.
EInOutError EInOutError::nicht_ersetzt(const std::string &name, const std::string &ursache, Bestand bestand,
                                       const std::string &verborgen) {
    // The full stop is added here, so `ursache` comes without one.
    const std::string grund = ursache.empty() ? "Die neue Fassung war im Ordner nicht mehr zu finden."
                                              : "Das Dateisystem meldet: " + ursache + ".";
    std::string text =
        "Die Datei „" + name + "“ konnte beim Speichern nicht durch die neue Fassung ersetzt werden. " + grund + " ";
    switch (bestand) {
        case Bestand::alt:
            text +=
                "Die Datei ist noch da; dieses Speichern hat sie nicht verändert, und die Liste im Fenster ist "
                "nicht gespeichert. Bitte noch einmal speichern.";
            break;
        case Bestand::verborgen:
            text +=
                "Das Dateisystem hat die bisherige Datei beiseitegelegt. Die neue Fassung liegt im selben Ordner "
                "unter dem verborgenen Namen „" +
                verborgen + "“. Bitte noch einmal speichern; gelingt das nicht, die verborgene Datei in „" + name +
                "“ umbenennen.";
            break;
        // The list in the window may now be the only copy within the user's reach, hence the
        // urgent wording.
        case Bestand::weg:
            text +=
                "Das Dateisystem hat die bisherige Datei beiseitegelegt, und sie konnte nicht an ihren Namen "
                "zurückgebracht werden. Bitte sofort noch einmal speichern, damit die Liste im Fenster nicht "
                "verloren geht.";
            break;
    }
    // The qualifier is needed: inside the class, plain nicht_ersetzt means this function, which
    // hides the enumerator.
    return {DateiFehler::nicht_ersetzt, text};
}
