// The benchmark's own data: random customers in four orders, and the folder that
// holds the files made from them.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <utility>

#include "customers/tkunde.h"

enum class Ordnung { zufall, sortiert, umgekehrt, gleich, ein_prozent_getauscht };

const char *name_von(Ordnung o);

// `n` customers with random texts of random length and, by `ordnung`, random
// numbers over the whole int32 range, the same numbers ascending or descending,
// one number for all, or ascending with 1% of the records swapped in pairs at
// random places (a list saved in order, then changed). The same `n` and `ordnung`
// give the same bytes every run.
KundenSpeicher kunden_erzeugen(std::size_t n, Ordnung ordnung);

// A fresh folder under the system's temporary folder, removed with everything in
// it when the object goes.
class Arbeitsordner {
public:
    Arbeitsordner();
    ~Arbeitsordner();
    Arbeitsordner(const Arbeitsordner &) = delete;
    Arbeitsordner &operator=(const Arbeitsordner &) = delete;

    const std::string &pfad() const noexcept { return pfad_; }

    // The file of `n` customers in `ordnung` (kunden_erzeugen), written on first use
    // and synced, so that writing it back does not run into what is measured later.
    const std::string &kundendatei(std::size_t n, Ordnung ordnung = Ordnung::zufall);

private:
    std::string pfad_;
    std::map<std::pair<std::size_t, Ordnung>, std::string> dateien_;
};
