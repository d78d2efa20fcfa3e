#include "customers/tkunde.h"

ZuVieleKunden::ZuVieleKunden() : std::runtime_error(zu_viele_kunden_meldung) {
    static_assert(hoechstens_kunden == 89'478'485, "the message names the limit");
}

void anzahl_pruefen(std::size_t anzahl) {
    if (anzahl > hoechstens_kunden) throw ZuVieleKunden();
}

void KundenListe::ersetzen(KundenSpeicher &&neu) {
    anzahl_pruefen(neu.size());
    daten_ = std::move(neu);
}

TKunde &KundenListe::neues_element() {
    anzahl_pruefen(daten_.size() + 1);
    // push_back of a value-initialised record: the allocator would otherwise leave it
    // uninitialised, and a new customer must be all zero before its fields are set.
    daten_.push_back(TKunde{});
    return daten_.back();
}

TKunde &KundenListe::kunde_anhaengen(std::string_view vorname, std::string_view nachname, std::string_view strasse,
                                     std::string_view plz_ort) {
    const auto nummer = static_cast<std::int32_t>(daten_.size());
    TKunde &k = neues_element();
    k.vorname.setzen(vorname);
    k.nachname.setzen(nachname);
    k.strasse.setzen(strasse);
    k.plz_ort.setzen(plz_ort);
    k.kundennummer = nummer;
    return k;
}
