// The message table and EInOutError for the Windows build. storage/einouterror.cpp
// holds the same table beside POSIX calls (the errno mapping), which do not build
// here; this file goes once the table stands in a file of its own that both use.
#include "storage/einouterror.h"

std::string meldung_fuer_code(int code) {
    switch (code) {
        case datei_nicht_gefunden: return "Datei nicht gefunden";
        case ungueltiger_dateiname: return "Ungültiger Dateiname";
        case zu_viele_dateien: return "Zu viele geöffnete Dateien";
        case zugriff_verweigert: return "Dateizugriff verweigert";
        case hinter_dateiende: return "Versuch hinter dem Dateiende zu lesen";
        case zu_wenig_speicherplatz: return "Zu wenig Speicherplatz";
        case ungueltige_eingabe: return "Ungültige numerische Eingabe";
        default: return "E/A-Fehler " + std::to_string(code);
    }
}

EInOutError::EInOutError(DateiFehler code) : EInOutError(code, meldung_fuer_code(code)) {}
