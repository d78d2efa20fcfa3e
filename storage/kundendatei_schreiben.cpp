// Saving the customer list: which way a save takes (replacement, or in place behind a
// copy of the old content), the order of its steps, and putting right what an
// interrupted save left. The steps are the same on every platform; the calls behind
// them are the platform's (storage/plattform.h). What a save keeps and why each way is
// taken: docs/kundendatei.md.
#include "storage/einouterror.h"
#include "storage/kundenbytes.h"
#include "storage/kundendatei.h"
#include "storage/plattform.h"
#include "storage/zuruecknehmen.h"

namespace {

// Way 2: the file stays the same file.
void an_ort_und_stelle_schreiben(const plattform::Ziel &z, std::span<const char> inhalt, Hinweis *hinweis) {
    const auto oeffnen = [&z] { return plattform::zum_schreiben_oeffnen(z); };
    auto d = plattform::gesperrt_oeffnen(z, plattform::Sperre::exklusiv, oeffnen);
    if (!d) throw EInOutError(zugriff_verweigert);
    // A save killed since the check before: put right under this lock.
    if (kopie_suchen(z, *d, hinweis)) {
        d.reset();
        unterbrochenes_speichern_zuruecknehmen(z, Anlass::speichern, hinweis);
        d = plattform::gesperrt_oeffnen(z, plattform::Sperre::exklusiv, oeffnen);
        if (!d) throw EInOutError(zugriff_verweigert);
    }

    plattform::Anlage kopie = plattform::kopie_anlegen(z, *d);
    inhalt_kopieren(*d, kopie.datei);
    // Named only now, complete and synced; the folder is synced too, so that a power
    // cut during the write in place cannot leave neither old nor new content; and the
    // file names its copy before a byte of it changes.
    try {
        plattform::kopie_benennen(z, *d, kopie);
    } catch (...) {
        plattform::marke_entfernen(*d);  // a mark set whose sync failed
        throw;
    }

    try {
        plattform::besondere_rechte_ablegen(*d);
        plattform::an_den_anfang(*d);
        plattform::schreiben(*d, inhalt);
        plattform::kuerzen(*d, inhalt.size());
        plattform::syncen(*d);
        plattform::kopie_entfernen(z, kopie);
    } catch (...) {
        // Put the old content back. Where even that fails, the copy stays, and the
        // next load or save puts it back.
        try {
            inhalt_kopieren(kopie.datei, *d, laenge_vor_der_marke(kopie));
            plattform::kopie_entfernen(z, kopie);
            plattform::marke_entfernen(*d);
        } catch (const EInOutError &) {
        }
        throw;
    }
    // The copy first: a mark whose copy is gone names none, while a copy the file no
    // longer named would be left beside it.
    plattform::marke_entfernen(*d);
}

}  // namespace

namespace {

// The stand of the file as this save left it. Taken by its name: a save by replacement
// holds no lock on the new file, and another save may come between (the window then
// takes that one's stand for its own and asks nothing next time).
void stand_merken(const plattform::Ziel &z, Dateistand *stand) {
    if (!stand) return;
    if (auto jetzt = plattform::stand(z)) *stand = *jetzt;
}

}  // namespace

std::optional<Dateistand> kundendatei_vor_dem_speichern(const std::string &pfad, Hinweis *hinweis) {
    const plattform::Ziel z = plattform::ziel_finden(pfad, plattform::Zweck::speichern);
    if (!z.vorhanden) return std::nullopt;
    const auto oeffnen = [&z] { return plattform::zum_speichern_oeffnen(z); };
    plattform::Datei d = plattform::gesperrt_oeffnen(z, plattform::Sperre::geteilt, oeffnen);
    if (kopie_suchen(z, d, hinweis)) {
        plattform::sperren(d, plattform::Sperre::keine);
        if (!unterbrochenes_speichern_zuruecknehmen(z, Anlass::vor_dem_speichern, hinweis))
            throw EInOutError(zugriff_verweigert);
        d = plattform::gesperrt_oeffnen(z, plattform::Sperre::geteilt, oeffnen);
    }
    return plattform::stand(d);
}

void kundendatei_schreiben(const std::string &pfad, const KundenListe &liste, Hinweis *hinweis, Dateistand *stand) {
    const plattform::Ziel z = plattform::ziel_finden(pfad, plattform::Zweck::speichern);
    const auto inhalt = bytes_der_liste(liste);
    if (!z.vorhanden) {
        plattform::neu_anlegen(z, inhalt);
        stand_merken(z, stand);
        plattform::reste_entfernen(z);
        return;
    }
    const auto oeffnen = [&z] { return plattform::zum_speichern_oeffnen(z); };
    // A save in place of this file that is running ends first; one that was
    // interrupted is put right before anything else is written.
    plattform::Datei alt = plattform::gesperrt_oeffnen(z, plattform::Sperre::geteilt, oeffnen);
    if (kopie_suchen(z, alt, hinweis)) {
        plattform::sperren(alt, plattform::Sperre::keine);
        if (!unterbrochenes_speichern_zuruecknehmen(z, Anlass::speichern, hinweis))
            throw EInOutError(zugriff_verweigert);
        alt = plattform::gesperrt_oeffnen(z, plattform::Sperre::geteilt, oeffnen);
    }
    if (plattform::ersetzen(z, alt, inhalt) == plattform::Weg::an_ort_und_stelle) {
        plattform::sperren(alt, plattform::Sperre::keine);
        an_ort_und_stelle_schreiben(z, inhalt, hinweis);
    }
    stand_merken(z, stand);
    plattform::reste_entfernen(z);
    if (hinweis && !hinweis->empty()) melden(hinweis, texte::danach_gespeichert());
}
