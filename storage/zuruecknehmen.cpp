#include "storage/zuruecknehmen.h"

#include <vector>

#include "storage/einouterror.h"

void melden(Hinweis *hinweis, const std::string &text) {
    if (!hinweis) return;
    if (!hinweis->empty()) *hinweis += "\n\n";
    *hinweis += text;
}

std::uint64_t inhalt_kopieren(const plattform::Datei &von, const plattform::Datei &nach,
                              std::optional<std::uint64_t> hoechstens) {
    // The room first: a full disk, or a file size limit short of the content, shows
    // before a byte of `nach` changes, so that putting back leaves the file as it was,
    // never cut off at a length of no whole records.
    const std::uint64_t vorher = plattform::groesse(nach);
    const std::uint64_t laenge = hoechstens ? *hoechstens : plattform::groesse(von);
    std::vector<char> puffer(std::size_t{1} << 20);
    std::uint64_t gesamt = 0;
    try {
        plattform::platz_schaffen(nach, laenge);
        plattform::an_den_anfang(von);
        plattform::an_den_anfang(nach);
        for (;;) {
            // Read to the end rather than trust a size asked before.
            std::size_t stueck = puffer.size();
            if (hoechstens && *hoechstens - gesamt < stueck) stueck = static_cast<std::size_t>(*hoechstens - gesamt);
            const std::size_t n = plattform::lesen(von, puffer.data(), stueck);
            plattform::schreiben(nach, {puffer.data(), n});
            gesamt += n;
            if (n < stueck || n == 0) break;
        }
        // A copy that ends before its mark says is no whole copy.
        if (hoechstens && gesamt != *hoechstens) throw EInOutError(hinter_dateiende);
        plattform::kuerzen(nach, gesamt);
        plattform::syncen(nach);
    } catch (const EInOutError &) {
        // Where not all the room could be had, or a write failed all the same (a
        // copy-on-write file system), at least the length is as it was.
        try {
            if (plattform::groesse(nach) > vorher) plattform::kuerzen(nach, vorher);
        } catch (const EInOutError &) {
        }
        throw;
    }
    return gesamt;
}

Kopielage lage_der_kopie(const plattform::Ziel &z, const plattform::Datei &ziel, const plattform::Anlage &kopie) {
    Kopielage l;
    l.datei = plattform::anzeigename(z);
    l.pfad = z.pfad;
    l.kopie = kopie.name;
    l.von_kopie = plattform::herkunft(kopie.datei);
    l.von_datei = plattform::herkunft(ziel);
    const auto laenge = laenge_vor_der_marke(kopie);
    l.kunden = (laenge ? *laenge : plattform::groesse(kopie.datei)) / sizeof(TKunde);
    return l;
}

std::optional<plattform::Anlage> kopie_suchen(const plattform::Ziel &z, const plattform::Datei &ziel,
                                              Hinweis *hinweis) {
    auto kopie = plattform::kopie_finden(z, ziel);
    if (!kopie || !kopie->veraltet) return kopie;
    const Kopielage lage = lage_der_kopie(z, ziel, *kopie);
    const std::string text = kopie->ungenannt ? texte::kopie_ungenannt(lage) : texte::kopie_veraltet(lage);
    if (hinweis && hinweis->find(text) == std::string::npos) melden(hinweis, text);
    return std::nullopt;
}

bool unterbrochenes_speichern_zuruecknehmen(const plattform::Ziel &z, Anlass anlass, Hinweis *hinweis) {
    auto d = plattform::gesperrt_oeffnen(z, plattform::Sperre::exklusiv,
                                         [&z] { return plattform::zum_schreiben_oeffnen(z); });
    if (!d) return false;
    auto kopie = kopie_suchen(z, *d, hinweis);
    if (!kopie) return true;  // put right meanwhile, by another copy of the program
    const Kopielage lage = lage_der_kopie(z, *d, *kopie);
    inhalt_kopieren(kopie->datei, *d, laenge_vor_der_marke(*kopie));
    bool entfernt = true;
    try {
        plattform::kopie_entfernen(z, *kopie);
        plattform::marke_entfernen(*d);
    } catch (const EInOutError &) {
        // A save must not go on beside a copy that would undo it the next time. A load
        // may: the file holds the copy's content now, whole.
        if (anlass != Anlass::laden) throw;
        entfernt = false;
    }
    melden(hinweis,
           texte::wiederhergestellt(lage, anlass == Anlass::laden, anlass == Anlass::vor_dem_speichern, entfernt));
    return true;
}
