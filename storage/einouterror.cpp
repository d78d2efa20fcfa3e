#include "storage/einouterror.h"

#include "customers/tkunde.h"

static_assert(hoechstens_kunden == 89'478'485, "the message of zu_viele_kunden names the limit");

std::string meldung_fuer_code(int code) {
    switch (code) {
        case datei_nicht_gefunden: return "Datei nicht gefunden";
        case ungueltiger_dateiname: return "Ungültiger Dateiname";
        case zu_viele_dateien: return "Zu viele geöffnete Dateien";
        case zugriff_verweigert: return "Dateizugriff verweigert";
        case zu_viele_kunden: return "Die Tabelle kann höchstens 89.478.485 Kunden zeigen";
        case datei_in_benutzung:
            return "Die Datei wird gerade von einem anderen Programm gespeichert oder geladen. Nichts wurde "
                   "verändert; bitte gleich noch einmal versuchen";
        case hinter_dateiende: return "Versuch hinter dem Dateiende zu lesen";
        case zu_wenig_speicherplatz: return "Zu wenig Speicherplatz";
        case ungueltige_eingabe: return "Ungültige numerische Eingabe";
        default: return "E/A-Fehler " + std::to_string(code);
    }
}

EInOutError::EInOutError(DateiFehler code) : EInOutError(code, meldung_fuer_code(code)) {}

EInOutError EInOutError::systemfehler(int nummer) { return {nummer, "E/A-Fehler " + std::to_string(nummer)}; }
