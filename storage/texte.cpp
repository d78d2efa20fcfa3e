/*
 * Builds the German notices shown when an interrupted save has left a backup copy beside a
 * customer file. The notices read what they say from a Kopielage: its names and paths, the
 * customer count, and one Herkunft each for the copy and the file. Most are glued from shared
 * pieces, which bring their own leading space or blank line, so the order of the pieces matters.
 * Nothing here touches a file or decides what happens to one; a caller picks the notice that
 * matches what was done. The texts keep no state, but times are put in the machine's local time
 * zone.
 */
#include "storage/texte.h"

#include <ctime>

namespace texte {
namespace {

std::string in_anfuehrung(const std::string &text) { return "„" + text + "“"; }

// Whose save it was, as the subject of a sentence.
std::string wessen_speichern(const Herkunft &h) {
    // The reader's own save wins over a known name, so a user is addressed as "Ihr" even when
    // besitzer is filled in too. An empty besitzer means the name is not known.
    if (h.eigene) return "Ihr Speichern";
    if (!h.besitzer.empty()) return "Das Speichern von " + in_anfuehrung(h.besitzer);
    return "Ein Speichern";
}

// Who made it, after "angelegt am …": " von „…“", " von Ihnen", or nothing known.
std::string von_wem(const Herkunft &h) {
    // The leading space belongs to the result, so that an unknown maker adds nothing at all and
    // the caller's full stop or comma follows directly.
    if (h.eigene) return " von Ihnen";
    if (!h.besitzer.empty()) return " von " + in_anfuehrung(h.besitzer);
    return {};
}

// Opening sentence for the notices where the interrupted save concerns the file's present content.
// It ends with a full stop and no space, so whatever is appended must start with a space.
std::string anfang(const Kopielage &l) {
    return wessen_speichern(l.von_kopie) + " " + zeitpunkt(l.von_kopie.zeit) + " in die Datei " +
           in_anfuehrung(l.datei) +
           " wurde unterbrochen, bevor es fertig war (etwa weil das Programm beendet oder der Rechner "
           "ausgeschaltet wurde).";
}

// What that save wanted to write is not in the file; who should look.
std::string was_fehlt(const Herkunft &h) {
    if (h.eigene)
        return " Was Sie damals speichern wollten, fehlt darin: Bitte prüfen Sie die Liste und geben Sie "
               "fehlende Kunden noch einmal ein.";
    // The name stands twice because the second clause needs its own subject; a pronoun would have
    // to guess the person's gender.
    if (!h.besitzer.empty())
        return " Was " + in_anfuehrung(h.besitzer) + " damals speichern wollte, fehlt darin; " +
               in_anfuehrung(h.besitzer) + " sollte prüfen, was fehlt, und es noch einmal eingeben.";
    // With nobody known to ask, the text states the loss and gives no instruction.
    return " Was jenes Speichern schreiben sollte, fehlt darin.";
}

// Where the file and the copy lie, for whoever looks after the files.
std::string fundort(const Kopielage &l) {
    // Shows the full paths, where the sentences before use the short l.datei. The blank line in
    // front makes it a paragraph of its own, so it has to be the last piece.
    return "\n\n(Datei: " + in_anfuehrung(l.pfad) + "; Sicherungskopie: " + in_anfuehrung(l.kopie) + ")";
}

// Who can put the file back from the copy, where the user may not: its owner.
std::string wer_wiederherstellt(const Herkunft &datei) {
    // An owner who is the reader gets the general sentence too: this piece is used where the
    // reader may not change the file, so sending them to themselves would not help.
    if (!datei.besitzer.empty() && !datei.eigene) {
        // Appended piece by piece: GCC 12 at -O3 takes " " + std::string&& for an
        // overlapping copy (-Wrestrict) and the release build treats warnings as errors.
        std::string text = " ";
        text += in_anfuehrung(datei.besitzer);
        text += ", dem die Datei gehört, kann sie wiederherstellen, indem er sie einmal lädt.";
        return text;
    }
    return " Wer die Datei ändern darf, kann sie wiederherstellen, indem er sie einmal lädt.";
}

}  // namespace

// The wording is in the accusative, to serve as the object of "Geladen hat das Programm ...". Zero
// and one need words of their own; from two on the digits are used.
std::string kunden_anzahl(std::uint64_t anzahl) {
    if (anzahl == 0) return "keine Kunden";
    if (anzahl == 1) return "einen Kunden";
    std::string ziffern = std::to_string(anzahl);
    // Sets the thousands dots from the right, so that an insertion never shifts a position still
    // to come. 1234567 has 7 digits: a dot at 4 gives 1234.567, then one at 1 gives 1.234.567, and
    // stelle = 1 ends the loop. 999 gets none.
    for (std::size_t stelle = ziffern.size(); stelle > 3; stelle -= 3) ziffern.insert(stelle - 3, 1, '.');
    return ziffern + " Kunden";
}

std::string zeitpunkt(std::int64_t sekunden) {
    const auto zeit = static_cast<std::time_t>(sekunden);
    // localtime returns a pointer to storage that a later call may overwrite, so the result is
    // formatted at once and not kept. It is null for a time it cannot represent, and the answer is
    // then empty.
    const std::tm *ortszeit = std::localtime(&zeit);
    if (!ortszeit) return {};
    char text[64];
    // Gives for example "am 05.03.2024 um 14:07 Uhr", 26 characters, well within the buffer. On 0
    // the buffer's content is unspecified and must not be returned.
    if (std::strftime(text, sizeof text, "am %d.%m.%Y um %H:%M Uhr", ortszeit) == 0) return {};
    return text;
}

// The three flags are independent, and each adds or leaves out one sentence. was_fehlt comes right
// after the statement of what the file now holds, because its "darin" refers to that.
std::string wiederhergestellt(const Kopielage &l, bool beim_laden, bool vor_dem_speichern, bool entfernt) {
    std::string text = anfang(l) +
                       " Die Datei ist aus der Sicherungskopie wiederhergestellt worden, die jenes Speichern angelegt "
                       "hatte, und enthält wieder den Stand von davor: " +
                       kunden_anzahl(l.kunden) + "." +
                       (beim_laden ? " Die Liste zeigt jetzt genau diesen Stand." : "") + was_fehlt(l.von_kopie);
    if (vor_dem_speichern)
        text += " Ihre eigene Liste ist noch nicht gespeichert; das Speichern geht nach dieser Meldung weiter.";
    if (!entfernt)
        text +=
            " Die Sicherungskopie konnte nicht entfernt werden, weil Sie im Ordner nichts löschen dürfen; sie "
            "enthält dasselbe wie die Datei und kann gelöscht werden.";
    return text + fundort(l);
}

// "Danach" leans on a notice shown before it. It has neither a leading space nor a paths
// paragraph, so the caller supplies the separation.
std::string danach_gespeichert() { return "Danach ist Ihre Liste wie gewünscht vollständig gespeichert worden."; }

std::string kopie_geladen(const Kopielage &l) {
    return anfang(l) +
           " Die Datei selbst kann deshalb zum Teil neue, zum Teil alte Kunden enthalten. Geladen hat das Programm "
           "stattdessen " +
           kunden_anzahl(l.kunden) +
           " aus der Sicherungskopie, den Stand vor jenem Speichern. Sie dürfen die Datei nicht ändern, deshalb sind "
           "die Datei und die Kopie geblieben, wie sie sind." +
           wer_wiederherstellt(l.von_datei) + fundort(l);
}

// Unlike kopie_geladen, the obstacle here is disk space and not permission, so the reader is told
// how to finish the restoring and nobody else is named.
std::string kopie_geladen_ohne_platz(const Kopielage &l) {
    return anfang(l) +
           " Die Datei konnte nicht aus der Sicherungskopie wiederhergestellt werden, weil auf dem Datenträger zu "
           "wenig Speicherplatz ist; sie ist unverändert geblieben und kann zum Teil neue Kunden enthalten. Geladen "
           "hat das Programm deshalb " +
           kunden_anzahl(l.kunden) +
           " aus der Sicherungskopie, den Stand vor jenem Speichern. Schaffen Sie Platz auf dem Datenträger (etwa "
           "indem Sie nicht mehr benötigte Dateien löschen) und laden Sie die Datei dann noch einmal: Dann wird sie "
           "wiederhergestellt." +
           fundort(l);
}

// How a notice ends where a copy was left alone as no longer this file's.
constexpr const char *kopie_bleibt =
    " Die Datei ist geblieben, wie sie ist, und die Kopie unverändert; sie wird nicht mehr gebraucht und kann "
    "gelöscht werden.";

// Does not open with anfang: the file has been replaced since, so a warning that it may be half
// written would be wrong. The customer count is left out as well, since nothing was loaded from
// the copy.
std::string kopie_veraltet(const Kopielage &l) {
    return "Neben der Datei " + in_anfuehrung(l.datei) +
           " liegt die Sicherungskopie eines früheren, unterbrochenen Speicherns, angelegt " +
           zeitpunkt(l.von_kopie.zeit) + von_wem(l.von_kopie) +
           ". Die Datei ist seither durch ein anderes Speichern ersetzt worden, deshalb ist die Kopie nicht "
           "zurückgespielt worden: Sie enthält einen älteren Stand." +
           kopie_bleibt + fundort(l);
}

std::string kopie_ungenannt(const Kopielage &l) {
    return "Neben der Datei " + in_anfuehrung(l.datei) +
           " liegt die Sicherungskopie eines früheren Speicherns, angelegt " + zeitpunkt(l.von_kopie.zeit) +
           von_wem(l.von_kopie) +
           ". Die Datei selbst nennt diese Kopie nicht als die ihre: Jenes Speichern hat die Datei nicht mehr "
           "verändert, oder an ihrer Stelle liegt seither eine andere Datei. Deshalb ist die Kopie nicht "
           "zurückgespielt worden." +
           kopie_bleibt + fundort(l);
}

// Takes two plain strings instead of a Kopielage because no copy exists here; for the same reason
// it writes its own closing paragraph, with the file's path alone.
std::string kopie_nur_fuer_sie(const std::string &datei, const std::string &pfad) {
    return "Die Datei " + in_anfuehrung(datei) +
           " ist nicht gespeichert worden. Im Ordner der Datei dürfen Sie keine Sicherungskopie anlegen, und eine "
           "Kopie an einem Ort, den nur Sie sehen, fänden andere nicht, die die Datei ebenfalls ändern dürfen: Würde "
           "das Speichern unterbrochen, könnten sie die halb geschriebene Datei laden und speichern, und ihre "
           "Änderungen gingen später verloren. Die Datei ist unverändert. Was zu tun ist: Speichern Sie die Liste "
           "unter einem anderen Namen in einem Ordner, in dem Sie Dateien anlegen dürfen, oder bitten Sie den "
           "Besitzer des Ordners, Ihnen das Anlegen von Dateien darin zu erlauben.\n\n(Datei: " +
           in_anfuehrung(pfad) + ")";
}

std::string kopie_unlesbar(const Kopielage &l) {
    // Both forms must fit as the subject before " lädt die Datei einmal". The general one is a
    // relative clause, so it carries the comma that closes it; a name needs none.
    const std::string wer =
        l.von_kopie.besitzer.empty() ? std::string("Wer die Kopie lesen darf,") : in_anfuehrung(l.von_kopie.besitzer);
    return "Neben der Datei " + in_anfuehrung(l.datei) +
           " liegt die Sicherungskopie eines unterbrochenen Speicherns, angelegt " + zeitpunkt(l.von_kopie.zeit) +
           von_wem(l.von_kopie) +
           ". Sie dürfen diese Kopie nicht lesen. Die Datei selbst kann deshalb zum Teil neue, zum Teil alte Kunden "
           "enthalten; sie ist weder geladen noch verändert worden. Was zu tun ist: " +
           wer +
           " lädt die Datei einmal; dabei stellt das Programm sie aus der Kopie wieder her, und danach können auch "
           "Sie sie wieder laden und speichern." +
           fundort(l);
}

std::string kopie_nicht_bestaetigt(const Kopielage &l) {
    const std::string ersteller =
        l.von_kopie.besitzer.empty() ? std::string("ihr Ersteller") : in_anfuehrung(l.von_kopie.besitzer);
    // Who may delete the copy if its maker does not load the file. Each variant ends in a
    // semicolon, because the sentence goes on with " danach lässt sich ..."; a new variant has to
    // do the same. The file's owner is added where known, with the reader's own ownership tested
    // first.
    std::string sonst = " Sonst löscht die Systemverwaltung die Kopie;";
    if (l.von_datei.eigene)
        sonst = " Sonst löschen Sie (die Datei gehört Ihnen) oder die Systemverwaltung die Kopie;";
    else if (!l.von_datei.besitzer.empty())
        sonst = " Sonst löscht " + in_anfuehrung(l.von_datei.besitzer) +
                ", dem die Datei gehört, oder die Systemverwaltung die Kopie;";
    return "Neben der Datei " + in_anfuehrung(l.datei) +
           " liegt die Sicherungskopie eines unterbrochenen Speicherns dieser Datei, angelegt " +
           zeitpunkt(l.von_kopie.zeit) + " von " + ersteller +
           ". Die Datei selbst kann deshalb zum Teil neue, zum Teil alte Kunden enthalten; sie ist weder geladen "
           "noch verändert worden. Das Programm kann nicht bestätigen, dass " +
           ersteller +
           " die Datei ändern darf, und spielt eine solche Kopie nicht zurück, weil sie sonst jeder anlegen "
           "könnte. Was zu tun ist: " +
           ersteller + " lädt die Datei einmal; darf " + ersteller +
           " sie ändern, stellt das Programm sie dabei aus der Kopie wieder her." + sonst +
           " danach lässt sich die Datei wieder laden, wie sie ist." + fundort(l);
}

}  // namespace texte
