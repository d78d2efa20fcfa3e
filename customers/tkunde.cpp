#include "customers/tkunde.h"

TKunde &KundenListe::neues_element() {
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
