// The customer file's content as bytes in memory: which bytes a save writes.
#pragma once

#include <span>

#include "customers/tkunde.h"

// The bytes a file of `liste` holds: every record as it is in memory, in list order.
inline std::span<const char> bytes_der_liste(const KundenListe &liste) noexcept {
    return {reinterpret_cast<const char *>(liste.begin()), liste.anzahl() * sizeof(TKunde)};
}
